/*
 * Implements the KECI host table over the library's current graphics device: register reads,
 * writes and polls, delays, heap memory, a registry store, BIOS command tables, the ROM image, and
 * the PCI configuration space of the adapter or its parent. Most entries run their body inside
 * Guarded with their call name and a failure value. Traces go to the tool log only while its Debug
 * stream writes, and every trace is counted. Call-outs this host lacks trace a warning and answer
 * a fixed result. The table becomes the default host during static initialization, and
 * KECI_DevlibHost hands it out.
 */
#include "devlib/powerhost/KECI_DevlibHost.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/CPCIDevice.h"
#include "devlib/core/CPCIDeviceManager.h"
#include "devlib/core/CToolLog.h"
#include "devlib/core/QupaCommandTables.h"
#include "power/core/CRegistryStore.h"
#include "power/core/KHM_AsicIdentity.h"
#include "power/core/KT_Debug.h"

namespace {

using devlib::CGraphicsDevice;
using devlib::CPCIDevice;
using keci_host::Guarded;

// Both idle waits poll this many times with kPollDelayUs between polls, about one second at 1000 ×
// 1000 µs. Wait passes the same count to WaitForRegister.
constexpr uint32_t kWaitPolls = 1000;
constexpr uint32_t kPollDelayUs = 1000;
// Configuration accesses must end within the first 0x100 bytes, the standard configuration header.
constexpr uint32_t kConfigHeaderBytes = 0x100;
// The number of dwords of parameter space handed to the command-table parser. It becomes 0 when
// the caller gives no parameter space.
constexpr uint32_t kParameterBlockDwords = 4;
// The table index whose clock parameters are traced both before and after it runs.
constexpr uint32_t kComputeMemoryEnginePLL = 60;
// The size of both static format buffers, so longer texts are cut to 255 characters.
constexpr size_t kTraceBuffer = 256;
constexpr const char* kNotImplemented = "FERRUN_ERROR : KECI call not implemented !!!";

// Counts trace outputs. It is incremented only while tracing is on and is read through
// KECI_DevlibHostTraceCount.
uint64_t g_traces = 0;

// The environment's log stream reaches the tool log's Debug stream, which
// writes only from level 3 on.
bool Tracing() { return devlib::GetEnvironment() != nullptr && devlib::CToolLog::Instance()->buffer(0).enabled(); }

template <typename Write>
void Trace(Write&& write) {
  // The write callback runs only while tracing is on, so no formatting is done below level 3. Each
  // finished trace ends its own line.
  if (!Tracing()) return;
  ++g_traces;
  std::ostream& log = devlib::LogStream();
  write(log);
  log << std::endl;
}

void TraceText(const char* text) {
  Trace([&](std::ostream& log) { log << text; });
}

void TraceNoDevice(const char* call) {
  Trace([&](std::ostream& log) { log << call << " - Error: Cannot find active device in CTool"; });
}

void TraceNotProvided(const char* call) {
  Trace([&](std::ostream& log) { log << call << " - WARNING - not implemented!!!"; });
}

CGraphicsDevice* Device() { return devlib::GetCurrentDevice(); }

// Unlike Trace, the formatted text gets no line end of its own, so format must supply it. The log
// is flushed after each text.
void DebugPrintText(const char* format, ...) {
  if (!Tracing()) return;
  ++g_traces;
  static char buffer[kTraceBuffer];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  devlib::LogStream() << buffer;
  devlib::FlushLog();
}

// Keeps only the low 32 bits of an address for the %08X traces. For example, 0x00007FF612345678
// prints as 12345678.
uint32_t Low32(const void* address) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)); }

// ---- registers and waits

uint32_t ReadRegister(KECI_Handle, uint32_t index) noexcept {
  return Guarded("KECI_ReadRegister", 0u, [&] {
    uint32_t value = 0;
    if (CGraphicsDevice* device = Device()) {
      // index counts dwords, so the byte offset is index × 4; index 0x10 reads offset 0x40.
      // Without a current device the answer stays 0, and the trace still shows it.
      value = device->ReadReg32(index * 4);
    } else {
      TraceNoDevice("KECI_ReadRegister");
    }
    Trace([&](std::ostream& log) {
      log << "KECI_ReadRegister - " << KT_GetRegisterName(nullptr, index) << " [0x" << KECI_Hex8 << index
          << "] = 0x" << KECI_Hex8 << value;
    });
    return value;
  });
}

void WriteRegister(KECI_Handle, uint32_t index, uint32_t value) noexcept {
  Guarded("KECI_WriteRegister", 0, [&] {
    Trace([&](std::ostream& log) {
      log << "KECI_WriteRegister - " << KT_GetRegisterName(nullptr, index) << " [0x" << KECI_Hex8 << index
          << "] = 0x" << KECI_Hex8 << value;
    });
    // Flushed before the write, so the trace line is in the log before the device is touched.
    if (Tracing()) devlib::FlushLog();
    if (CGraphicsDevice* device = Device()) {
      device->WriteReg32(index * 4, value);
    } else {
      TraceNoDevice("KECI_WriteRegister");
    }
    return 0;
  });
}

// call names the first trace and name the later ones, so the unequal wait's later traces say
// KECI_WaitOnRegisterUnequal. The register is read before and after the poll only for the traces;
// the answer comes from WaitForRegister alone.
KT_Result Wait(const char* call, const char* name, uint32_t index, uint32_t mask, uint32_t value,
               devlib::WaitMode mode) {
  Trace([&](std::ostream& log) {
    log << call << " - " << KT_GetRegisterName(nullptr, index) << ", mask = 0x" << KECI_Hex8 << mask
        << ", value = 0x" << KECI_Hex8 << value;
  });
  CGraphicsDevice* device = Device();
  if (device == nullptr) {
    TraceNoDevice(name);
    return KT_Result_Failed;
  }
  const uint32_t before = device->ReadReg32(index * 4);
  Trace([&](std::ostream& log) { log << name << " - current value = 0x" << KECI_Hex8 << before; });
  const bool met = device->WaitForRegister(index * 4, value, mask, kWaitPolls, mode);
  const uint32_t after = device->ReadReg32(index * 4);
  Trace([&](std::ostream& log) { log << name << " - after polling = 0x" << KECI_Hex8 << after; });
  Trace([&](std::ostream& log) { log << name << " - Status = " << (met ? 1 : 0); });
  return met ? KT_Result_OK : KT_Result_Failed;
}

KT_Result WaitOnRegister(KECI_Handle, uint32_t index, uint32_t mask, uint32_t value) noexcept {
  return Guarded("KECI_WaitOnRegister", KT_Result{KT_Result_Failed}, [&] {
    return Wait("KECI_WaitOnRegister", "KECI_WaitOnRegister", index, mask, value, devlib::kWaitEqual);
  });
}

KT_Result WaitForRegisterUnequal(KECI_Handle, uint32_t index, uint32_t mask, uint32_t value) noexcept {
  return Guarded("KECI_WaitForRegisterUnequal", KT_Result{KT_Result_Failed}, [&] {
    return Wait("KECI_WaitForRegisterUnequal", "KECI_WaitOnRegisterUnequal", index, mask, value,
                devlib::kWaitNotEqual);
  });
}

// ---- timing

// Waits in steps that the device's delay takes (a sleep of over 71
// minutes is longer than one).
void TimedWait(const char* call, uint32_t count, uint64_t microseconds) {
  // Both Sleep and Delay reach this trace, with count printed as given.
  Trace([&](std::ostream& log) { log << call << " - " << std::dec << count << " msec"; });
  if (CGraphicsDevice* device = Device()) {
    // The 64-bit total is split into Delay steps of at most UINT32_MAX µs. A sleep of 5,000,000 ms
    // is 5,000,000,000 µs, taken as 4,294,967,295 then 705,032,705. Zero makes no Delay call.
    for (uint64_t left = microseconds; left > 0;) {
      const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX));
      device->Delay(step);
      left -= step;
    }
  } else {
    TraceNoDevice(call);
  }
}

void Sleep(KECI_Handle, uint32_t milliseconds) noexcept {
  Guarded("KECI_Sleep", 0, [&] {
    // Widened before multiplying, because 4,294,968 ms × 1000 already exceeds 32 bits.
    TimedWait("KECI_Sleep", milliseconds, uint64_t{milliseconds} * 1000);
    return 0;
  });
}

void Delay(KECI_Handle, uint32_t microseconds) noexcept {
  Guarded("KECI_Delay", 0, [&] {
    TimedWait("KECI_Delay", microseconds, microseconds);
    return 0;
  });
}

KT_Result WaitForGuiIdle(KECI_Handle) noexcept {
  return Guarded("KECI_WaitForGuiIdle", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    CGraphicsDevice* device = Device();
    if (device == nullptr) {
      TraceNoDevice("KECI_WaitForGuiIdle");
      return KT_Result_Failed;
    }
    bool idle = false;
    for (uint32_t poll = 0; poll < kWaitPolls; ++poll) {
      // Idle, once seen, stays true, but polling continues for all kWaitPolls rounds, so this wait
      // always takes about one second even when the engine is idle at the first poll.
      idle = device->IsGuiIdle() || idle;
      device->Delay(kPollDelayUs);
    }
    const KT_Result result = idle ? KT_Result_OK : KT_Result_Failed;
    Trace([&](std::ostream& log) { log << "KECI_WaitForGuiIdle - Status = " << result; });
    return result;
  });
}

KT_Result WaitForMCIdle(KECI_Handle) noexcept {
  return Guarded("KECI_WaitForMCIdle", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    CGraphicsDevice* device = Device();
    if (device == nullptr) {
      TraceNoDevice("KECI_WaitForMCIdle");
      return KT_Result_Failed;
    }
    KT_Result result = KT_Result_Failed;
    for (uint32_t poll = 0; poll < kWaitPolls; ++poll) {
      // Unlike the GUI wait, this one stops at the first idle poll, so it takes at most about one
      // second.
      if (device->IsMCIdle()) {
        result = KT_Result_OK;
        break;
      }
      device->Delay(kPollDelayUs);
    }
    Trace([&](std::ostream& log) { log << "KECI_WaitForMCIdle - Status = " << result; });
    return result;
  });
}

KT_Result SyncExecution(KECI_Handle, KECI_SyncFunction function, void* context, uint32_t) noexcept {
  return Guarded("KECI_SyncExecution", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    Trace([&](std::ostream& log) { log << "KECI_SyncExecution : " << (function != nullptr ? 1 : 0); });
    // A null function fails without being called. The last argument is ignored.
    if (function == nullptr) return KT_Result_Failed;
    function(context);
    return KT_Result_OK;
  });
}

// ---- memory

void* AllocateMemory(KECI_Handle, uint32_t size, uint32_t) noexcept {
  // The flags argument is ignored. Malloc's null on failure reaches the caller as it is.
  return Guarded("KECI_AllocateMemory", static_cast<void*>(nullptr), [&] {
    DebugPrintText("KECI_AllocateMemory size = %d\n", static_cast<int>(size));
    return std::malloc(size);
  });
}

KT_Result ReleaseMemory(KECI_Handle, void* block) noexcept {
  // Not guarded, and the answer is always OK. Freeing null does nothing.
  std::free(block);
  return KT_Result_OK;
}

KT_Result ZeroMemory(KECI_Handle, void* block, uint32_t size) noexcept {
  // A null block is accepted only with size 0. Any nonzero size with a null block fails.
  if (block == nullptr) return size == 0 ? KT_Result_OK : KT_Result_Failed;
  std::memset(block, 0, size);
  return KT_Result_OK;
}

KT_Result CopyMemory(KECI_Handle, const void* source, void* destination, uint32_t size) noexcept {
  return Guarded("KECI_CopyMemory", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    DebugPrintText("KECI_CopyMemory src = 0x%08X, dst = 0x%08X, size = %d\n", Low32(source), Low32(destination),
                   static_cast<int>(size));
    // The trace is written before the null check, so failed copies are traced too. The copy then
    // goes byte by byte from the lowest address up.
    if (destination == nullptr || source == nullptr) return KT_Result_Failed;
    const auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < size; ++i) to[i] = from[i];
    return KT_Result_OK;
  });
}

// ---- registry

KT_Result ReadRegistry(KECI_Handle, const char* key, uint32_t* value, uint32_t defaultValue) noexcept {
  return Guarded("KECI_ReadRegistry", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    Trace([&](std::ostream& log) { log << "KECI_ReadRegistry - reading key = " << (key != nullptr ? key : ""); });
    uint32_t v = 0;
    // A null value fails without asking the store. Otherwise defaultValue goes to the store, its
    // answer decides the result, and value is written only on success.
    if (value == nullptr || !CRegistryStore::Instance().GetValue(key, &v, defaultValue)) {
      TraceText("FERRUN_ERROR : KECI_ReadRegistry - key reading failed!!");
      return KT_Result_Failed;
    }
    *value = v;
    Trace([&](std::ostream& log) { log << "KECI_ReadRegistry - val = " << v; });
    return KT_Result_OK;
  });
}

KT_Result WriteRegistry(KECI_Handle, const char* key, uint32_t value) noexcept {
  return Guarded("KECI_WriteRegistry", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    Trace([&](std::ostream& log) { log << "KECI_WriteRegistry - writing key = " << (key != nullptr ? key : ""); });
    if (!CRegistryStore::Instance().SetValue(key, value)) {
      TraceText("FERRUN_ERROR : KECI_WriteRegistry - key write failed!!");
      return KT_Result_Failed;
    }
    return KT_Result_OK;
  });
}

KT_Result GetRegistrySize(KECI_Handle, const char* key, uint32_t* size) noexcept {
  // size is set to 4 before the guarded part, so callers receive 4 even though this call always
  // answers failure.
  if (size != nullptr) *size = 4;
  return Guarded("KECI_GetRegistrySize", KT_Result{KT_Result_Failed}, [&] {
    Trace([&](std::ostream& log) { log << "KECI_GetRegistrySize - key = " << (key != nullptr ? key : ""); });
    TraceText(kNotImplemented);
    return KT_Result{KT_Result_Failed};
  });
}

KT_Result ReadRegistryBytes(KECI_Handle, const char* key, void*, uint32_t*) noexcept {
  return Guarded("KECI_ReadRegistryBytes", KT_Result{KT_Result_Failed}, [&] {
    Trace([&](std::ostream& log) { log << "KECI_ReadRegistryBytes - key = " << (key != nullptr ? key : ""); });
    TraceText(kNotImplemented);
    return KT_Result{KT_Result_Failed};
  });
}

// ---- video BIOS

uint32_t ParameterDword(const void* block, size_t at) {
  uint32_t value = 0;
  // memcpy reads the dword at any byte offset without needing it to be aligned.
  std::memcpy(&value, static_cast<const uint8_t*>(block) + at, sizeof value);
  return value;
}

unsigned ParameterByte(const void* block, size_t at) { return static_cast<const uint8_t*>(block)[at]; }

void TraceDevice(CGraphicsDevice& device, const void* parameterSpace) {
  const DeviceData& data = *device.GetDeviceData();
  const char* prefix = "KECI_ExecuteBiosCmdTable - ";
  Trace([&](std::ostream& log) {
    log << prefix << "DEVICE_ID = 0x" << std::hex << device.GetDeviceID() << ", pParameterSpace = " << parameterSpace;
  });
  Trace([&](std::ostream& log) { log << prefix << "DEVICE.Capabilities = 0x" << std::hex << data.capabilities; });
  Trace([&](std::ostream& log) { log << prefix << "    DEVICE.DeviceID = 0x" << data.deviceId; });
  Trace([&](std::ostream& log) { log << prefix << "      DEVICE.handle = 0x" << data.index; });
  Trace([&](std::ostream& log) { log << prefix << "    DEVICE.idString = " << data.idString; });
  Trace([&](std::ostream& log) { log << prefix << "      DEVICE.Rev_ID = 0x" << static_cast<char>(data.revision); });
  Trace([&](std::ostream& log) {
    log << prefix << "  DEVICE.ROMPointer = 0x" << std::hex << reinterpret_cast<uintptr_t>(data.romImage);
  });
}

KT_Result ExecuteBiosCmdTable(KECI_Handle, uint32_t tableIndex, void* parameterSpace) noexcept {
  return Guarded("KECI_ExecuteBiosCmdTable", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    Trace([&](std::ostream& log) {
      log << "KECI_ExecuteBiosCmdTable - cmdTableIndex = " << std::dec << tableIndex
          << ", pParameterSpace = " << parameterSpace;
    });
    CGraphicsDevice* device = Device();
    if (device == nullptr) {
      TraceNoDevice("KECI_ExecuteBiosCmdTable");
      return KT_Result_Failed;
    }
    TraceDevice(*device, parameterSpace);
    // Names come from QupaCommandTableNames only inside its bounds. Other indexes trace UNKNOWN
    // but still run if they fit in a byte.
    const bool named = tableIndex < std::size(devlib::QupaCommandTableNames);
    Trace([&](std::ostream& log) {
      log << "KECI_ExecuteBiosCmdTable - CMD TABLE NAME = "
          << (named ? devlib::QupaCommandTableNames[tableIndex] : "UNKNOWN");
    });
    // Only table 60 with parameter space has its parameter block traced, both before the run and
    // after it, so what the run left there shows in the log.
    const bool dividers = tableIndex == kComputeMemoryEnginePLL && parameterSpace != nullptr;
    if (dividers) {
      Trace([&](std::ostream& log) { log << "Clock    = " << std::dec << ParameterDword(parameterSpace, 0); });
      Trace([&](std::ostream& log) { log << "Action   = " << std::dec << ParameterByte(parameterSpace, 4); });
      devlib::FlushLog();
    }
    KT_Result result = KT_Result_Failed;
    // Indexes above 255 do not fit the parser's byte index and fail without running. The parser's
    // answer counts as success only when it is 1.
    if (tableIndex <= UINT8_MAX) {
      // The parameter space is handed over as 4 dwords, or as no dwords when it is null.
      devlib::QupaParserParams params{static_cast<uint32_t*>(parameterSpace),
                                      parameterSpace != nullptr ? kParameterBlockDwords : 0, nullptr};
      result = devlib::ExecuteQupaCommandTable(device->GetDeviceData(), &params, static_cast<uint8_t>(tableIndex)) == 1
                   ? KT_Result_OK
                   : KT_Result_Failed;
    }
    if (dividers) {
      Trace([&](std::ostream& log) {
        // Bytes 5 and 6 form a little-endian 16-bit value; bytes 0x34 and 0x12 give 0x1234, since
        // << binds tighter than |.
        log << "FB_DIV   = 0x" << std::hex << (ParameterByte(parameterSpace, 5) | ParameterByte(parameterSpace, 6) << 8);
      });
      Trace([&](std::ostream& log) { log << "POST_DIV = 0x" << std::hex << ParameterByte(parameterSpace, 7); });
      Trace([&](std::ostream& log) { log << "Clock    = " << std::dec << ParameterDword(parameterSpace, 0); });
      Trace([&](std::ostream& log) { log << "Ref      = " << std::dec << ParameterByte(parameterSpace, 4); });
      devlib::FlushLog();
    }
    Trace([&](std::ostream& log) { log << "KECI_ExecuteBiosCmdTable - result = " << result; });
    return result;
  });
}

KT_Result ReadRomImage(KECI_Handle handle, void* destination, uint32_t offset, uint32_t length,
                       uint32_t* bytesRead) noexcept {
  return Guarded("KECI_ReadRomImage", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    DebugPrintText("KECI_ReadRomImage... offset = 0x%X, length = %d\n", offset, static_cast<int>(length));
    KT_Result result = KT_Result_Failed;
    uint32_t copied = 0;
    CGraphicsDevice* device = Device();
    if (device == nullptr) {
      TraceNoDevice("KECI_ReadRomImage");
    } else if (uint64_t{offset} + length > CGraphicsDevice::kRomImageBufferSize) {
      TraceText("FERRUN_ERROR : KECI_ReadRomImage - range past the ROM image!!");
    } else {
      result = KECI_CopyMemory(handle, device->GetRomImage() + offset, destination, length);
      // bytesRead receives length whenever the range check passes, and 0 on every refusal.
      copied = length;
    }
    if (bytesRead != nullptr) *bytesRead = copied;
    DebugPrintText("KECI_ReadRomImage... result = %d\n", static_cast<int>(result));
    return result;
  });
}

// ---- PCI configuration

CPCIDevice* Target(const char* call, uint32_t target) {
  CGraphicsDevice* device = Device();
  if (device == nullptr) {
    TraceNoDevice(call);
    return nullptr;
  }
  const uint8_t devfn = device->GetDevFn();
  // devfn holds the device number in bits 7 to 3 and the function in bits 2 to 0; 0x0A is device
  // 1, function 2.
  CPCIDevice* adapter = devlib::GetPCIDeviceManager()->FindDevice(device->GetBusNumber(), devfn >> 3, devfn & 7);
  if (adapter == nullptr) {
    Trace([&](std::ostream& log) {
      log << "FERRUN_ERROR: " << call << " - Cannot find target device in PCI device manager!!";
    });
    return nullptr;
  }
  CPCIDevice* found = nullptr;
  // target 0 picks the adapter itself, and 1 picks its parent when that parent is a CPCIDevice.
  // Any other value finds nothing.
  if (target == 0) found = adapter;
  if (target == 1) found = dynamic_cast<CPCIDevice*>(adapter->GetParent());
  if (found == nullptr) {
    Trace([&](std::ostream& log) {
      log << "FERRUN_ERROR: " << call
          << " - Cannot find target device for config read or wrong device type specified!!";
    });
  }
  return found;
}

void TraceOutsideHeader(const char* call) {
  Trace([&](std::ostream& log) {
    log << "FERRUN_ERROR: " << call << " - offset outside the configuration header or not dword aligned!!";
  });
}

KT_Result ReadPCIeConfigDword(KECI_Handle, uint32_t target, uint32_t offset, uint32_t* data) noexcept {
  return Guarded("KECI_ReadPCIeConfigDword", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    Trace([&](std::ostream& log) { log << "KECI_ReadPCIeConfigDword - offset = 0x" << std::hex << offset; });
    // An unaligned offset reads two dwords and joins them: offset 0x12 gives dword 0x10 shifted
    // right 16 bits, OR dword 0x14 shifted left 16. The range check then needs 8 bytes, so 0xFA
    // passes and 0xFD is refused.
    const uint32_t shift = offset & 3;
    const uint32_t first = offset & ~3u;
    if (uint64_t{first} + (shift != 0 ? 8 : 4) > kConfigHeaderBytes || data == nullptr) {
      TraceOutsideHeader("KECI_ReadPCIeConfigDword");
      return KT_Result_Failed;
    }
    CPCIDevice* device = Target("KECI_ReadPCIeConfigDword", target);
    if (device == nullptr) return KT_Result_Failed;
    uint32_t value = device->ReadConfigDword(static_cast<uint16_t>(first));
    if (shift != 0) {
      const uint32_t next = device->ReadConfigDword(static_cast<uint16_t>(first + 4));
      value = value >> (8 * shift) | next << (8 * (4 - shift));
    }
    *data = value;
    Trace([&](std::ostream& log) { log << "KECI_ReadPCIeConfigDword - Data = 0x" << std::hex << value; });
    return KT_Result_OK;
  });
}

KT_Result WritePCIeConfigDwords(KECI_Handle, uint32_t target, uint32_t offset, const uint32_t* values,
                                uint32_t count) noexcept {
  return Guarded("KECI_WritePCIeConfigDwords", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    Trace([&](std::ostream& log) {
      log << "KECI_WritePCIeConfigDwords - offset = 0x" << std::hex << offset << ", PCI device = " << target;
    });
    CPCIDevice* device = Target("KECI_WritePCIeConfigDwords", target);
    if (device == nullptr) return KT_Result_Failed;
    // Writes must start dword-aligned and end within the header. A count of 0 writes nothing and
    // succeeds even with null values. The target is looked up before these checks, so a missing
    // device is traced first.
    if ((offset & 3) != 0 || uint64_t{offset} + uint64_t{count} * 4 > kConfigHeaderBytes ||
        (values == nullptr && count != 0)) {
      TraceOutsideHeader("KECI_WritePCIeConfigDwords");
      return KT_Result_Failed;
    }
    for (uint32_t i = 0; i < count; ++i) device->WriteConfigDword(static_cast<uint16_t>(offset + 4 * i), values[i]);
    return KT_Result_OK;
  });
}

// ---- identity and options

KT_Result GetAsicInfo(KECI_Handle, KHM_InitInfo* info) noexcept {
  return Guarded("KECI_GetAsicInfo", KT_Result{KT_Result_Failed}, [&]() -> KT_Result {
    if (info == nullptr) return KT_Result_Failed;
    CGraphicsDevice* device = Device();
    if (device == nullptr) {
      // info is zeroed when no device is current, so the caller finds zeros rather than its old
      // contents.
      std::memset(info, 0, sizeof *info);
      TraceNoDevice("KECI_GetAsicInfo");
      return KT_Result_Failed;
    }
    // The identity is filled from the device's vendor ID and device ID alone.
    KHM_FillInitInfo(device->GetVendorID(), device->GetDeviceID(), info);
    return KT_Result_OK;
  });
}

KT_Result UnInitialize(KECI_Handle) noexcept { return KT_Result_OK; }

uint32_t IsVGAEnabledAdapter(KECI_Handle) noexcept {
  return Guarded("KECI_IsVGAEnabledAdapter", 0u, [] {
    // The adapter is always reported as VGA enabled.
    TraceText("KECI_IsVGAEnabledAdapter");
    return 1u;
  });
}

uint32_t IsAsicCapEnabled(KECI_Handle, uint32_t capability) noexcept {
  return Guarded("KECI_IsAsicCapEnabled", 0u, [&] {
    Trace([&](std::ostream& log) { log << "KECI_IsAsicCapEnabled - ulCap = 0x" << std::hex << capability; });
    TraceText(kNotImplemented);
    return 0u;
  });
}

// Option n is bit n - 1 of the platform's option mask, which holds none.
uint32_t IsPlatformOptionEnabled(KECI_Handle, uint32_t option) noexcept {
  constexpr uint32_t kPlatformOptions = 0;
  // Options outside 1 to 32 answer 0 before the shift, which keeps the shift count within 0 to 31.
  // With the empty mask, every option reads 0.
  if (option == 0 || option > 32) return 0;
  return kPlatformOptions >> (option - 1) & 1u;
}

// ---- log

// A text cut at the buffer's end still ends its line, so that it does not
// run into the next trace.
void DebugPrint(const char* format, va_list arguments) noexcept {
  // Returns before the arguments are touched when tracing is off or format is null.
  if (!Tracing() || format == nullptr) return;
  Guarded("KECI_DebugPrint", 0, [&] {
    ++g_traces;
    static char buffer[kTraceBuffer];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    std::ostream& log = devlib::LogStream();
    log << buffer;
    // vsnprintf answers the untruncated length, so 256 or more means the text was cut and lost its
    // line end. A 300-character text keeps 255 characters and gets a newline added.
    if (length >= static_cast<int>(sizeof buffer)) log << '\n';
    devlib::FlushLog();
    return 0;
  });
}

KT_Result LogLine(KECI_Handle, const char* text) noexcept {
  if (text == nullptr) return KT_Result_Failed;
  return Guarded("KECI_LogLine", KT_Result{KT_Result_Failed}, [&] {
    TraceText(text);
    return KT_Result{KT_Result_OK};
  });
}

// ---- call-outs this host does not provide

KT_Result NotProvided(const char* call) {
  // Shared by the call-outs with no implementation: a warning trace, the not-implemented line,
  // then failure.
  TraceNotProvided(call);
  TraceText(kNotImplemented);
  return KT_Result_Failed;
}

KT_Result GetActiveDisplayControllerBitmap(KECI_Handle, uint32_t*) noexcept {
  return Guarded("KECI_GetActiveDisplayControllerBitmap", KT_Result{KT_Result_Failed},
                 [] { return NotProvided("KECI_GetActiveDisplayControllerBitmap"); });
}

KT_Result Requested(const char* call, uint32_t source) {
  TraceNotProvided(call);
  // Interrupt registration only traces the source and answers OK, though nothing is registered.
  Trace([&](std::ostream& log) { log << call << " - requested for source = " << std::dec << source; });
  return KT_Result_OK;
}

KT_Result RegisterInterruptWithPolarity(KECI_Handle, KECI_InterruptRecord*, uint32_t source, uint32_t,
                                        uint32_t) noexcept {
  return Guarded("KECI_RegisterInterruptWithPolarity", KT_Result{KT_Result_Failed},
                 [&] { return Requested("KECI_RegisterInterruptWithPolarity", source); });
}

KT_Result RegisterInterrupt(KECI_Handle, KECI_InterruptRecord*, uint32_t source, uint32_t) noexcept {
  return Guarded("KECI_RegisterInterrupt", KT_Result{KT_Result_Failed},
                 [&] { return Requested("KECI_RegisterInterrupt", source); });
}

KT_Result UnregisterInterrupt(KECI_Handle, KECI_InterruptRecord*, uint32_t) noexcept {
  return Guarded("KECI_UnregisterInterrupt", KT_Result{KT_Result_Failed},
                 [] { return NotProvided("KECI_UnregisterInterrupt"); });
}

KT_Result ShutdownSystem(KECI_Handle) noexcept {
  return Guarded("KECI_ShutdownSystem", KT_Result{KT_Result_Failed}, [] { return NotProvided("KECI_ShutdownSystem"); });
}

KT_Result RegisterI2CChannel(KECI_Handle, uint32_t line, uint32_t channel) noexcept {
  return Guarded("KECI_RegisterI2CChannel", KT_Result{KT_Result_Failed}, [&] {
    TraceNotProvided("KECI_RegisterI2CChannel");
    Trace([&](std::ostream& log) { log << "KECI_RegisterI2CChannel - line = " << line << ", channel = " << channel; });
    TraceText(kNotImplemented);
    // Answers OK after its traces, unlike most of the other unimplemented calls.
    return KT_Result{KT_Result_OK};
  });
}

KT_Result ExecuteI2C(KECI_Handle, const void* input, void* output) noexcept {
  return Guarded("KECI_ExecuteI2C", KT_Result{KT_Result_Failed}, [&] {
    Trace([&](std::ostream& log) { log << "KECI_ExecuteI2C - pInput = " << input << ", pOutput = " << output; });
    TraceText(kNotImplemented);
    return KT_Result{KT_Result_Failed};
  });
}

KT_Result QueryBiosCmdTableRevision(KECI_Handle, uint32_t tableIndex) noexcept {
  return Guarded("KECI_QueryBiosCmdTableRevision", KT_Result{KT_Result_Failed}, [&] {
    Trace([&](std::ostream& log) { log << "KECI_QueryBiosCmdTableRevision - cmdTableIndex = " << tableIndex; });
    TraceText(kNotImplemented);
    return KT_Result{KT_Result_Failed};
  });
}

KT_Result LockKinetra(KECI_Handle) noexcept {
  return Guarded("KECI_LockKinetra", KT_Result{KT_Result_Failed}, [] { return NotProvided("KECI_LockKinetra"); });
}

KT_Result UnlockKinetra(KECI_Handle) noexcept {
  return Guarded("KECI_UnlockKinetra", KT_Result{KT_Result_Failed}, [] { return NotProvided("KECI_UnlockKinetra"); });
}

KT_Result GetRefreshRate(KECI_Handle, uint32_t*) noexcept {
  return Guarded("KECI_GetRefreshRate", KT_Result{KT_Result_Failed}, [] { return NotProvided("KECI_GetRefreshRate"); });
}

KT_Result ACPIUpdateHTLinkSettings(KECI_Handle, uint32_t, uint32_t, uint32_t) noexcept {
  return Guarded("KECI_ACPIUpdateHTLinkSettings", KT_Result{KT_Result_Failed},
                 [] { return NotProvided("KECI_ACPIUpdateHTLinkSettings"); });
}

KT_Result GetNumberOfActiveDisplays(KECI_Handle, uint32_t* count) noexcept {
  return Guarded("KECI_GetNumberOfActiveDisplays", KT_Result{KT_Result_Failed}, [&] {
    const KT_Result result = NotProvided("KECI_GetNumberOfActiveDisplays");
    // count is 1 when a device is current and 0 otherwise, while the answer is still NotProvided's
    // failure.
    if (count != nullptr) *count = Device() != nullptr ? 1 : 0;
    return result;
  });
}

KT_Result BlankDisplays(KECI_Handle) noexcept {
  return Guarded("KECI_BlankDisplays", KT_Result{KT_Result_Failed}, [] { return NotProvided("KECI_BlankDisplays"); });
}

KT_Result UnblankDisplays(KECI_Handle) noexcept {
  return Guarded("KECI_UnblankDisplays", KT_Result{KT_Result_Failed},
                 [] { return NotProvided("KECI_UnblankDisplays"); });
}

// Designated initializers name every slot, and in C++ they must follow the struct's declaration
// order.
constexpr KECI_Host kDevlibHost = {
    .ReadRegister = ReadRegister,
    .WriteRegister = WriteRegister,
    .WaitOnRegister = WaitOnRegister,
    .WaitForRegisterUnequal = WaitForRegisterUnequal,
    .Sleep = Sleep,
    .Delay = Delay,
    .WaitForGuiIdle = WaitForGuiIdle,
    .WaitForMCIdle = WaitForMCIdle,
    .SyncExecution = SyncExecution,
    .AllocateMemory = AllocateMemory,
    .ReleaseMemory = ReleaseMemory,
    .ZeroMemory = ZeroMemory,
    .CopyMemory = CopyMemory,
    .ReadRegistry = ReadRegistry,
    .WriteRegistry = WriteRegistry,
    .GetRegistrySize = GetRegistrySize,
    .ReadRegistryBytes = ReadRegistryBytes,
    .ExecuteBiosCmdTable = ExecuteBiosCmdTable,
    .ReadRomImage = ReadRomImage,
    .ReadPCIeConfigDword = ReadPCIeConfigDword,
    .WritePCIeConfigDwords = WritePCIeConfigDwords,
    .GetAsicInfo = GetAsicInfo,
    .UnInitialize = UnInitialize,
    .IsVGAEnabledAdapter = IsVGAEnabledAdapter,
    .IsAsicCapEnabled = IsAsicCapEnabled,
    .IsPlatformOptionEnabled = IsPlatformOptionEnabled,
    .DebugPrint = DebugPrint,
    .LogLine = LogLine,
    .GetActiveDisplayControllerBitmap = GetActiveDisplayControllerBitmap,
    .RegisterInterruptWithPolarity = RegisterInterruptWithPolarity,
    .RegisterInterrupt = RegisterInterrupt,
    .UnregisterInterrupt = UnregisterInterrupt,
    .ShutdownSystem = ShutdownSystem,
    .RegisterI2CChannel = RegisterI2CChannel,
    .ExecuteI2C = ExecuteI2C,
    .QueryBiosCmdTableRevision = QueryBiosCmdTableRevision,
    .LockKinetra = LockKinetra,
    .UnlockKinetra = UnlockKinetra,
    .GetRefreshRate = GetRefreshRate,
    .ACPIUpdateHTLinkSettings = ACPIUpdateHTLinkSettings,
    .GetNumberOfActiveDisplays = GetNumberOfActiveDisplays,
    .BlankDisplays = BlankDisplays,
    .UnblankDisplays = UnblankDisplays,
};

// Names this host the library's default while the program starts.
struct DefaultHostRegistration {
  // Runs during this file's static initialization, before main, making the table the default host
  // without any call.
  DefaultHostRegistration() { KECI_SetDefaultHost(&kDevlibHost); }
};
const DefaultHostRegistration kRegistration;

}  // namespace

const KECI_Host* KECI_DevlibHost() { return &kDevlibHost; }

// Reads the trace counter, which stays 0 while tracing is off.
uint64_t KECI_DevlibHostTraceCount() { return g_traces; }

// hex, uppercase and the '0' fill stay on the stream after use, while width 8 applies to the next
// value only; 0x1F prints as 0000001F.
std::ostream& KECI_Hex8(std::ostream& stream) {
  return stream << std::hex << std::uppercase << std::setfill('0') << std::setw(8);
}

namespace keci_host {

void TraceException(const char* call, const char* what) noexcept {
  // Everything is caught, so a failing log cannot throw out of this noexcept function, which would
  // call std::terminate.
  try {
    Trace([&](std::ostream& log) { log << "FERRUN_ERROR : " << call << " - exception: " << what; });
  } catch (...) {
    // The log itself failed; the call's failure value still reaches the caller.
  }
}

}  // namespace keci_host
