/*
 * Replaces chosen entries of an ExtendedHost's call-out table with TN20 versions for as long as
 * one object lives. Chip IDs 0x9610 to 0x9617 are reported as family 75. Config access for targets
 * 2 and 3 goes through the platform service to bus 0, device 0, functions 0 and 1. Display,
 * memory-release and ACPI entries answer from the object's public fields or record into them, and
 * debug lines are kept for Logged. The static callbacks reach the object through a file-level
 * pointer, so only one can be installed at a time.
 */
#include "Tn20HostEntries.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "devlib/core/CPlatformService.h"
#include "devlib/powerhost/KECI_DevlibHost.h"

namespace power_test {
namespace {

constexpr uint32_t kTN20Family = 75;
constexpr uint32_t kNorthBridgeTarget = 2;
constexpr uint32_t kHiddenFunctionTarget = 3;

// Set by the constructor and cleared by the destructor. The callbacks dereference it without a
// check, so they must only run while an object exists.
Tn20HostEntries* current = nullptr;

bool NorthBridge(uint32_t target) { return target == kNorthBridgeTarget || target == kHiddenFunctionTarget; }
// Target 2 maps to function 0 and target 3 to function 1.
uint32_t Function(uint32_t target) { return target == kNorthBridgeTarget ? 0 : 1; }

KT_Result GetAsicInfo(KECI_Handle handle, KHM_InitInfo* info) {
  const KT_Result result = KECI_DevlibHost()->GetAsicInfo(handle, info);
  // Only a successful answer is relabelled; other chip IDs keep the family the devlib host gave.
  if (result == KT_Result_OK && info->chipId >= 0x9610 && info->chipId <= 0x9617) info->chipFamily = kTN20Family;
  return result;
}

KT_Result ReadConfig(KECI_Handle handle, uint32_t target, uint32_t offset, uint32_t* data) {
  if (!NorthBridge(target)) return KECI_DevlibHost()->ReadPCIeConfigDword(handle, target, offset, data);
  *data = 0;
  const bool read = devlib::GetPlatformService()->ReadPCIConfigDword(0, 0, Function(target), offset, data);
  return read ? KT_Result_OK : KT_Result_Failed;
}

KT_Result WriteConfig(KECI_Handle handle, uint32_t target, uint32_t offset, const uint32_t* values, uint32_t count) {
  if (!NorthBridge(target)) return KECI_DevlibHost()->WritePCIeConfigDwords(handle, target, offset, values, count);
  // Writes one dword at a time at offset + 4 * i and stops at the first failure, leaving earlier
  // dwords written.
  for (uint32_t i = 0; i < count; ++i) {
    if (!devlib::GetPlatformService()->WritePCIConfigDword(0, 0, Function(target), offset + 4 * i, values[i])) {
      return KT_Result_Failed;
    }
  }
  return KT_Result_OK;
}

KT_Result GetRefreshRate(KECI_Handle, uint32_t* rate) {
  *rate = current->refreshRate;
  // A rate of zero is still stored but reported as a failure.
  return current->refreshRate != 0 ? KT_Result_OK : KT_Result_Failed;
}

KT_Result GetNumberOfActiveDisplays(KECI_Handle, uint32_t* count) {
  *count = current->displays;
  return KT_Result_OK;
}

KT_Result GetActiveDisplayControllerBitmap(KECI_Handle, uint32_t* bitmap) {
  // When no bitmap is set, the call fails and leaves the output untouched.
  if (!current->displayControllers) return KT_Result_Failed;
  *bitmap = *current->displayControllers;
  return KT_Result_OK;
}

KT_Result ReleaseMemory(KECI_Handle handle, void* block) {
  // The block is released through the devlib host even when it is listed as refused; only the
  // reported result changes.
  const bool refused = current->refusedReleases.count(block) != 0;
  const KT_Result result = KECI_DevlibHost()->ReleaseMemory(handle, block);
  return refused ? KT_Result{KT_Result_Failed} : result;
}

KT_Result BlankDisplays(KECI_Handle) {
  ++current->blanked;
  return KT_Result_OK;
}

KT_Result UnblankDisplays(KECI_Handle) {
  ++current->unblanked;
  return KT_Result_OK;
}

uint32_t IsPlatformOptionEnabled(KECI_Handle, uint32_t option) { return current->platformOptions.count(option); }

KT_Result ACPIUpdateHTLinkSettings(KECI_Handle, uint32_t word0, uint32_t word1, uint32_t word2) {
  // Recorded before answering, so failed calls are counted too.
  current->acpiCalls.push_back({word0, word1, word2});
  return current->acpiFails ? KT_Result_Failed : KT_Result_OK;
}

void DebugPrint(const char* format, va_list arguments) {
  va_list copy;
  // The argument list is used twice, here and by the devlib host, so formatting works on a copy.
  // Lines longer than 511 characters are cut.
  va_copy(copy, arguments);
  char text[512];
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  current->lines.emplace_back(text);
  KECI_DevlibHost()->DebugPrint(format, arguments);
}

}  // namespace

// saved_ is taken before any entry is replaced, and the destructor assigns it back. The throw
// comes before current is set, so a second object never takes over.
Tn20HostEntries::Tn20HostEntries(ExtendedHost& host) : host_(host), saved_(host.Table()) {
  if (current != nullptr) throw std::logic_error("TN20 host entries installed twice");
  current = this;
  KECI_Host& table = host.Table();
  table.GetAsicInfo = GetAsicInfo;
  table.ReadPCIeConfigDword = ReadConfig;
  table.WritePCIeConfigDwords = WriteConfig;
  table.GetRefreshRate = GetRefreshRate;
  table.GetNumberOfActiveDisplays = GetNumberOfActiveDisplays;
  table.GetActiveDisplayControllerBitmap = GetActiveDisplayControllerBitmap;
  table.ReleaseMemory = ReleaseMemory;
  table.BlankDisplays = BlankDisplays;
  table.UnblankDisplays = UnblankDisplays;
  table.IsPlatformOptionEnabled = IsPlatformOptionEnabled;
  table.ACPIUpdateHTLinkSettings = ACPIUpdateHTLinkSettings;
  table.DebugPrint = DebugPrint;
}

Tn20HostEntries::~Tn20HostEntries() {
  host_.Table() = saved_;
  current = nullptr;
}

bool Tn20HostEntries::Logged(const std::string& text) const {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace power_test
