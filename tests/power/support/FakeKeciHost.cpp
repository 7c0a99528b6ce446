/*
 * Implements the fake host as free functions over one active FakeKeciHost, reached through a
 * global pointer and gathered into a single static KECI_Host table. Constructing a FakeKeciHost
 * installs that table and points every call at the new object; destroying it puts the earlier host
 * back and clears the pointer, so only one can be live at a time. Each call-out reads or records
 * the public fields, so a test seeds state before the library runs and inspects the logs
 * afterwards.
 */
#include "power/support/FakeKeciHost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "power/core/KHM_AsicIdentity.h"

namespace power_test {
namespace {

FakeKeciHost* g_host = nullptr;

FakeKeciHost& H() { return *g_host; }

uint32_t ReadRegister(KECI_Handle, uint32_t index) {
  // operator[] inserts zero for an index never written, so an unseeded register reads 0 before the
  // hook sees it.
  const uint32_t stored = H().registers[index];
  return H().onRead ? H().onRead(index, stored) : stored;
}

void WriteRegister(KECI_Handle, uint32_t index, uint32_t value) {
  // Logged and stored before the hook runs, so the hook sees the write already in place.
  H().writes.emplace_back(index, value);
  H().registers[index] = value;
  if (H().onWrite) H().onWrite(index, value);
}

KT_Result Wait(uint32_t index, uint32_t mask, uint32_t value, bool equal) {
  // Up to 1001 reads, each through onRead, so a hook can make the awaited value appear after some
  // number of polls; no time passes between them.
  for (int poll = 0; poll <= 1000; ++poll) {
    if (((ReadRegister(nullptr, index) & mask) == (value & mask)) == equal) return KT_Result_OK;
  }
  return KT_Result_Failed;
}

KT_Result WaitOnRegister(KECI_Handle, uint32_t index, uint32_t mask, uint32_t value) {
  return Wait(index, mask, value, true);
}

KT_Result WaitForRegisterUnequal(KECI_Handle, uint32_t index, uint32_t mask, uint32_t value) {
  return Wait(index, mask, value, false);
}

// Serves both Sleep and Delay, and lets no time pass.
void Delay(KECI_Handle, uint32_t) {}

KT_Result WaitForGuiIdle(KECI_Handle) { return H().guiIdle ? KT_Result_OK : KT_Result_Failed; }
KT_Result WaitForMCIdle(KECI_Handle) { return H().mcIdle ? KT_Result_OK : KT_Result_Failed; }

KT_Result SyncExecution(KECI_Handle, KECI_SyncFunction function, void* context, uint32_t mode) {
  H().syncModes.push_back(mode);
  // The function runs inline on the caller's thread; only the mode is recorded.
  function(context);
  return KT_Result_OK;
}

void* AllocateMemory(KECI_Handle, uint32_t size, uint32_t) {
  // A count of 0 fails the call; a negative count is never decremented, so -1 never runs out.
  if (H().allocationsLeft == 0) return nullptr;
  if (H().allocationsLeft > 0) --H().allocationsLeft;
  ++H().allocations;
  // Garbage in every fresh block, as the heap may give.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) std::memset(block, 0xA5, size);
  return block;
}

KT_Result ReleaseMemory(KECI_Handle, void* block) {
  // Only non-null blocks are counted, so releases can be compared with allocations.
  if (block != nullptr) ++H().releases;
  std::free(block);
  return KT_Result_OK;
}

KT_Result ZeroMemory(KECI_Handle, void* block, uint32_t size) {
  std::memset(block, 0, size);
  return KT_Result_OK;
}

KT_Result CopyMemory(KECI_Handle, const void* source, void* destination, uint32_t size) {
  if (source == nullptr || destination == nullptr) return KT_Result_Failed;
  std::memcpy(destination, source, size);
  return KT_Result_OK;
}

KT_Result ReadRegistry(KECI_Handle, const char* key, uint32_t* value, uint32_t defaultValue) {
  *value = H().keys.try_emplace(key, defaultValue).first->second;
  return KT_Result_OK;
}

KT_Result WriteRegistry(KECI_Handle, const char* key, uint32_t value) {
  H().keys[key] = value;
  return KT_Result_OK;
}

KT_Result GetRegistrySize(KECI_Handle, const char* key, uint32_t* size) {
  const auto found = H().byteKeys.find(key);
  if (found == H().byteKeys.end()) return KT_Result_Failed;
  *size = static_cast<uint32_t>(found->second.size());
  return KT_Result_OK;
}

KT_Result ReadRegistryBytes(KECI_Handle, const char* key, void* buffer, uint32_t* size) {
  const auto found = H().byteKeys.find(key);
  // Fails when the caller's buffer is smaller than the stored bytes; on success the reported size
  // is cut by byteKeyShortfall to mimic a short read.
  if (found == H().byteKeys.end() || found->second.size() > *size) return KT_Result_Failed;
  std::memcpy(buffer, found->second.data(), found->second.size());
  *size = static_cast<uint32_t>(found->second.size()) - H().byteKeyShortfall;
  return KT_Result_OK;
}

KT_Result ExecuteBiosCmdTable(KECI_Handle, uint32_t tableIndex, void*) {
  // Records the index only; the parameter block is left as it was.
  H().commandTables.push_back(tableIndex);
  return KT_Result_OK;
}

KT_Result ReadRomImage(KECI_Handle, void* destination, uint32_t offset, uint32_t length, uint32_t* bytesRead) {
  // Summed in 64 bits so offset 0xFFFFFFF0 with length 0x20 is refused instead of wrapping to
  // 0x10.
  if (uint64_t{offset} + length > H().rom.size()) return KT_Result_Failed;
  std::memcpy(destination, H().rom.data() + offset, length);
  if (bytesRead != nullptr) *bytesRead = length;
  return KT_Result_OK;
}

KT_Result ReadPCIeConfigDword(KECI_Handle, uint32_t target, uint32_t offset, uint32_t* data) {
  // Only targets 0 and 1 and dword-aligned offsets below 0x100 are accepted, which are the 64
  // dwords each config array holds.
  if (target > 1 || offset % 4 != 0 || offset >= 0x100) return KT_Result_Failed;
  *data = H().config[target][offset / 4];
  return KT_Result_OK;
}

KT_Result WritePCIeConfigDwords(KECI_Handle, uint32_t target, uint32_t offset, const uint32_t* values,
                                uint32_t count) {
  // The whole run must fit: offset 0xF8 with 2 dwords ends at 0x100 and passes, while 3 dwords
  // fail.
  if (target > 1 || offset % 4 != 0 || offset + 4 * count > 0x100) return KT_Result_Failed;
  for (uint32_t i = 0; i < count; ++i) H().config[target][offset / 4 + i] = values[i];
  return KT_Result_OK;
}

KT_Result UnInitialize(KECI_Handle) { return KT_Result_OK; }

uint32_t IsVGAEnabledAdapter(KECI_Handle) { return H().vgaEnabled ? 1 : 0; }

uint32_t IsAsicCapEnabled(KECI_Handle, uint32_t capability) {
  return H().asicCaps.count(capability) != 0 ? 1 : 0;
}

KT_Result GetAsicInfo(KECI_Handle, KHM_InitInfo* info) {
  KHM_FillInitInfo(H().vendorId, H().deviceId, info);
  return KT_Result_OK;
}

void DebugPrint(const char* format, va_list arguments) {
  char buffer[256];
  // Truncated to 255 characters, and unlike LogLine no newline is added.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  H().traces.emplace_back(buffer);
}

KT_Result LogLine(KECI_Handle, const char* text) {
  H().traces.emplace_back(std::string(text) + "\n");
  return KT_Result_OK;
}

KT_Result ExecuteI2C(KECI_Handle, const void* input, void* output) {
  return H().i2c ? H().i2c(input, output) : KT_Result{KT_Result_Failed};
}

}  // namespace

const KECI_Host& FakeKeciHost::Table() {
  // Built once on the first call; entries not set stay null.
  static const KECI_Host table = [] {
    KECI_Host t{};
    t.ReadRegister = ReadRegister;
    t.WriteRegister = WriteRegister;
    t.WaitOnRegister = WaitOnRegister;
    t.WaitForRegisterUnequal = WaitForRegisterUnequal;
    t.Sleep = Delay;
    t.Delay = Delay;
    t.WaitForGuiIdle = WaitForGuiIdle;
    t.WaitForMCIdle = WaitForMCIdle;
    t.SyncExecution = SyncExecution;
    t.AllocateMemory = AllocateMemory;
    t.ReleaseMemory = ReleaseMemory;
    t.ZeroMemory = ZeroMemory;
    t.CopyMemory = CopyMemory;
    t.ReadRegistry = ReadRegistry;
    t.WriteRegistry = WriteRegistry;
    t.GetRegistrySize = GetRegistrySize;
    t.ReadRegistryBytes = ReadRegistryBytes;
    t.ExecuteBiosCmdTable = ExecuteBiosCmdTable;
    t.ReadRomImage = ReadRomImage;
    t.ReadPCIeConfigDword = ReadPCIeConfigDword;
    t.WritePCIeConfigDwords = WritePCIeConfigDwords;
    t.GetAsicInfo = GetAsicInfo;
    t.UnInitialize = UnInitialize;
    t.IsVGAEnabledAdapter = IsVGAEnabledAdapter;
    t.IsAsicCapEnabled = IsAsicCapEnabled;
    t.DebugPrint = DebugPrint;
    t.LogLine = LogLine;
    t.ExecuteI2C = ExecuteI2C;
    return t;
  }();
  return table;
}

FakeKeciHost::FakeKeciHost() : previous_(KECI_SetHost(&Table())) { g_host = this; }

FakeKeciHost::~FakeKeciHost() {
  KECI_SetHost(previous_);
  g_host = nullptr;
}

std::string FakeKeciHost::Traces() const {
  std::string all;
  for (const std::string& trace : traces) all += trace;
  return all;
}

}  // namespace power_test
