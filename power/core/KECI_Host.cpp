/*
 * Routes every KECI call-out through a KECI_Host table of function pointers: the host set with
 * KECI_SetHost when there is one, otherwise the default host, which is an empty table until
 * KECI_SetDefaultHost names another. Each call-out passes its arguments unchanged to the matching
 * entry through the Forward template. When the chosen table leaves that entry null, the call
 * prints a line naming the call-out to standard error and answers a fixed value instead:
 * KT_Result_Failed, 0, null or nothing, by return type. The host is looked up again on each call,
 * so a change of host takes effect at the next call.
 */
#include "power/core/KECI_Host.h"

#include <cstdio>
#include <type_traits>

namespace {

// Value-initialised, so every entry is null and each call-out through it takes the unserved path.
constexpr KECI_Host kNoHost{};
// Both constant-initialised, so that a host library may name its host while
// the program's static objects are built, in any order.
const KECI_Host* g_defaultHost = &kNoHost;
const KECI_Host* g_installedHost = nullptr;  // null: the default

// An installed host hides the default completely: entries it leaves null are not taken from the
// default.
const KECI_Host& Host() { return g_installedHost != nullptr ? *g_installedHost : *g_defaultHost; }

// Written with fprintf rather than through the host, because the host is what is missing.
void Unserved(const char* call) { std::fprintf(stderr, "%s - Error: no call-out host installed\n", call); }

// Calls the host's entry, or answers the failure value when it has none.
template <auto Entry, typename Failure, typename... Args>
auto Forward(const char* call, Failure failure, Args... args) {
  // Entry is a pointer to a member of KECI_Host; the function pointer is read from whichever table
  // Host() returns for this call, and Result is that entry's own return type, so one template
  // serves void, integer, pointer and KT_Result call-outs.
  const auto function = Host().*Entry;
  using Result = decltype(function(args...));
  if (function == nullptr) {
    Unserved(call);
    // For void entries the failure value passed by the callers is never used.
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      // The failure value is converted to the entry's type, so 0u becomes a uint32_t 0 and nullptr
      // a null pointer of the entry's type.
      return static_cast<Result>(failure);
    }
  }
  return function(args...);
}

constexpr KT_Result kFailed = KT_Result_Failed;

}  // namespace

extern "C" {

// Returns the host in force before the call, possibly the default; passing that pointer back
// installs it as the installed host, after which later KECI_SetDefaultHost calls stay hidden until
// KECI_SetHost(nullptr).
const KECI_Host* KECI_SetHost(const KECI_Host* host) {
  const KECI_Host* previous = &Host();
  g_installedHost = host;
  return previous;
}

// Null restores the empty table, so Host() always has a table to read.
void KECI_SetDefaultHost(const KECI_Host* host) { g_defaultHost = host != nullptr ? host : &kNoHost; }

uint32_t KECI_ReadRegister(KECI_Handle handle, uint32_t index) {
  // An unserved read answers 0, the same as a register that reads 0.
  return Forward<&KECI_Host::ReadRegister>("KECI_ReadRegister", 0u, handle, index);
}
void KECI_WriteRegister(KECI_Handle handle, uint32_t index, uint32_t value) {
  // An unserved write does nothing beyond the trace.
  Forward<&KECI_Host::WriteRegister>("KECI_WriteRegister", 0u, handle, index, value);
}
KT_Result KECI_WaitOnRegister(KECI_Handle handle, uint32_t index, uint32_t mask, uint32_t value) {
  // Unserved waits answer KT_Result_Failed at once, without polling.
  return Forward<&KECI_Host::WaitOnRegister>("KECI_WaitOnRegister", kFailed, handle, index, mask, value);
}
KT_Result KECI_WaitForRegisterUnequal(KECI_Handle handle, uint32_t index, uint32_t mask, uint32_t value) {
  return Forward<&KECI_Host::WaitForRegisterUnequal>("KECI_WaitForRegisterUnequal", kFailed, handle, index, mask,
                                                     value);
}
void KECI_Sleep(KECI_Handle handle, uint32_t milliseconds) {
  // Unserved sleeps and delays return at once, without pausing.
  Forward<&KECI_Host::Sleep>("KECI_Sleep", 0u, handle, milliseconds);
}
void KECI_Delay(KECI_Handle handle, uint32_t microseconds) {
  Forward<&KECI_Host::Delay>("KECI_Delay", 0u, handle, microseconds);
}
KT_Result KECI_WaitForGuiIdle(KECI_Handle handle) {
  return Forward<&KECI_Host::WaitForGuiIdle>("KECI_WaitForGuiIdle", kFailed, handle);
}
KT_Result KECI_WaitForMCIdle(KECI_Handle handle) {
  return Forward<&KECI_Host::WaitForMCIdle>("KECI_WaitForMCIdle", kFailed, handle);
}
KT_Result KECI_SyncExecution(KECI_Handle handle, KECI_SyncFunction function, void* context, uint32_t mode) {
  // Only the host runs the function; without a host it is never called and the answer is
  // KT_Result_Failed.
  return Forward<&KECI_Host::SyncExecution>("KECI_SyncExecution", kFailed, handle, function, context, mode);
}
void* KECI_AllocateMemory(KECI_Handle handle, uint32_t size, uint32_t kind) {
  // Unserved allocation answers nullptr, the same answer as a failed allocation by a host.
  return Forward<&KECI_Host::AllocateMemory>("KECI_AllocateMemory", nullptr, handle, size, kind);
}
KT_Result KECI_ReleaseMemory(KECI_Handle handle, void* block) {
  return Forward<&KECI_Host::ReleaseMemory>("KECI_ReleaseMemory", kFailed, handle, block);
}
KT_Result KECI_ZeroMemory(KECI_Handle handle, void* block, uint32_t size) {
  // Without a host, zeroing and copying leave the block untouched and fail.
  return Forward<&KECI_Host::ZeroMemory>("KECI_ZeroMemory", kFailed, handle, block, size);
}
KT_Result KECI_CopyMemory(KECI_Handle handle, const void* source, void* destination, uint32_t size) {
  return Forward<&KECI_Host::CopyMemory>("KECI_CopyMemory", kFailed, handle, source, destination, size);
}
KT_Result KECI_ReadRegistry(KECI_Handle handle, const char* key, uint32_t* value, uint32_t defaultValue) {
  // Unserved, *value is not written and keeps whatever the caller held, and the default is stored
  // nowhere.
  return Forward<&KECI_Host::ReadRegistry>("KECI_ReadRegistry", kFailed, handle, key, value, defaultValue);
}
KT_Result KECI_WriteRegistry(KECI_Handle handle, const char* key, uint32_t value) {
  return Forward<&KECI_Host::WriteRegistry>("KECI_WriteRegistry", kFailed, handle, key, value);
}
KT_Result KECI_GetRegistrySize(KECI_Handle handle, const char* key, uint32_t* size) {
  return Forward<&KECI_Host::GetRegistrySize>("KECI_GetRegistrySize", kFailed, handle, key, size);
}
KT_Result KECI_ReadRegistryBytes(KECI_Handle handle, const char* key, void* buffer, uint32_t* size) {
  return Forward<&KECI_Host::ReadRegistryBytes>("KECI_ReadRegistryBytes", kFailed, handle, key, buffer, size);
}
KT_Result KECI_ExecuteBiosCmdTable(KECI_Handle handle, uint32_t tableIndex, void* parameterSpace) {
  return Forward<&KECI_Host::ExecuteBiosCmdTable>("KECI_ExecuteBiosCmdTable", kFailed, handle, tableIndex,
                                                  parameterSpace);
}
KT_Result KECI_ReadRomImage(KECI_Handle handle, void* destination, uint32_t offset, uint32_t length,
                            uint32_t* bytesRead) {
  return Forward<&KECI_Host::ReadRomImage>("KECI_ReadRomImage", kFailed, handle, destination, offset, length,
                                           bytesRead);
}
KT_Result KECI_ReadPCIeConfigDword(KECI_Handle handle, uint32_t target, uint32_t offset, uint32_t* data) {
  return Forward<&KECI_Host::ReadPCIeConfigDword>("KECI_ReadPCIeConfigDword", kFailed, handle, target, offset, data);
}
KT_Result KECI_WritePCIeConfigDwords(KECI_Handle handle, uint32_t target, uint32_t offset, const uint32_t* values,
                                     uint32_t count) {
  return Forward<&KECI_Host::WritePCIeConfigDwords>("KECI_WritePCIeConfigDwords", kFailed, handle, target, offset,
                                                    values, count);
}
KT_Result KECI_GetAsicInfo(KECI_Handle handle, KHM_InitInfo* info) {
  // Unserved, info is left exactly as the caller filled it.
  return Forward<&KECI_Host::GetAsicInfo>("KECI_GetAsicInfo", kFailed, handle, info);
}
KT_Result KECI_UnInitialize(KECI_Handle handle) {
  return Forward<&KECI_Host::UnInitialize>("KECI_UnInitialize", kFailed, handle);
}
uint32_t KECI_IsVGAEnabledAdapter(KECI_Handle handle) {
  // The three yes-no queries answer 0 when unserved, so the adapter reads as not VGA-enabled and
  // every capability and option as off.
  return Forward<&KECI_Host::IsVGAEnabledAdapter>("KECI_IsVGAEnabledAdapter", 0u, handle);
}
uint32_t KECI_IsAsicCapEnabled(KECI_Handle handle, uint32_t capability) {
  return Forward<&KECI_Host::IsAsicCapEnabled>("KECI_IsAsicCapEnabled", 0u, handle, capability);
}
uint32_t KECI_IsPlatformOptionEnabled(KECI_Handle handle, uint32_t option) {
  return Forward<&KECI_Host::IsPlatformOptionEnabled>("KECI_IsPlatformOptionEnabled", 0u, handle, option);
}

void KECI_VDebugPrint(const char* format, va_list arguments) {
  // The host gets its own copy of the list, so the caller's list is unchanged after the call; the
  // unserved trace names KECI_DebugPrint for both print entry points.
  va_list copy;
  va_copy(copy, arguments);
  Forward<&KECI_Host::DebugPrint>("KECI_DebugPrint", 0u, format, copy);
  va_end(copy);
}

// Neither print call takes a handle, and the host entry receives only the format and the list.
void KECI_DebugPrint(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  KECI_VDebugPrint(format, arguments);
  va_end(arguments);
}

KT_Result KECI_LogLine(KECI_Handle handle, const char* text) {
  // Unserved, the line goes nowhere and the answer is KT_Result_Failed.
  return Forward<&KECI_Host::LogLine>("KECI_LogLine", kFailed, handle, text);
}

// From here on each call-out answers KT_Result_Failed without a host and leaves its output
// arguments as the caller gave them.
KT_Result KECI_GetActiveDisplayControllerBitmap(KECI_Handle handle, uint32_t* bitmap) {
  return Forward<&KECI_Host::GetActiveDisplayControllerBitmap>("KECI_GetActiveDisplayControllerBitmap", kFailed,
                                                               handle, bitmap);
}
KT_Result KECI_RegisterInterruptWithPolarity(KECI_Handle handle, KECI_InterruptRecord* record, uint32_t source,
                                             uint32_t word1, uint32_t word2) {
  return Forward<&KECI_Host::RegisterInterruptWithPolarity>("KECI_RegisterInterruptWithPolarity", kFailed, handle,
                                                            record, source, word1, word2);
}
KT_Result KECI_RegisterInterrupt(KECI_Handle handle, KECI_InterruptRecord* record, uint32_t source, uint32_t word) {
  return Forward<&KECI_Host::RegisterInterrupt>("KECI_RegisterInterrupt", kFailed, handle, record, source, word);
}
KT_Result KECI_UnregisterInterrupt(KECI_Handle handle, KECI_InterruptRecord* record, uint32_t source) {
  // Unserved unregistering fails as well, whatever the earlier registration answered.
  return Forward<&KECI_Host::UnregisterInterrupt>("KECI_UnregisterInterrupt", kFailed, handle, record, source);
}
KT_Result KECI_ShutdownSystem(KECI_Handle handle) {
  return Forward<&KECI_Host::ShutdownSystem>("KECI_ShutdownSystem", kFailed, handle);
}
KT_Result KECI_RegisterI2CChannel(KECI_Handle handle, uint32_t line, uint32_t channel) {
  return Forward<&KECI_Host::RegisterI2CChannel>("KECI_RegisterI2CChannel", kFailed, handle, line, channel);
}
KT_Result KECI_ExecuteI2C(KECI_Handle handle, const void* input, void* output) {
  return Forward<&KECI_Host::ExecuteI2C>("KECI_ExecuteI2C", kFailed, handle, input, output);
}
KT_Result KECI_QueryBiosCmdTableRevision(KECI_Handle handle, uint32_t tableIndex) {
  return Forward<&KECI_Host::QueryBiosCmdTableRevision>("KECI_QueryBiosCmdTableRevision", kFailed, handle,
                                                        tableIndex);
}
KT_Result KECI_LockKinetra(KECI_Handle handle) {
  return Forward<&KECI_Host::LockKinetra>("KECI_LockKinetra", kFailed, handle);
}
KT_Result KECI_UnlockKinetra(KECI_Handle handle) {
  return Forward<&KECI_Host::UnlockKinetra>("KECI_UnlockKinetra", kFailed, handle);
}
KT_Result KECI_GetRefreshRate(KECI_Handle handle, uint32_t* rate) {
  return Forward<&KECI_Host::GetRefreshRate>("KECI_GetRefreshRate", kFailed, handle, rate);
}
KT_Result KECI_ACPIUpdateHTLinkSettings(KECI_Handle handle, uint32_t word0, uint32_t word1, uint32_t word2) {
  return Forward<&KECI_Host::ACPIUpdateHTLinkSettings>("KECI_ACPIUpdateHTLinkSettings", kFailed, handle, word0,
                                                       word1, word2);
}
KT_Result KECI_GetNumberOfActiveDisplays(KECI_Handle handle, uint32_t* count) {
  return Forward<&KECI_Host::GetNumberOfActiveDisplays>("KECI_GetNumberOfActiveDisplays", kFailed, handle, count);
}
KT_Result KECI_BlankDisplays(KECI_Handle handle) {
  return Forward<&KECI_Host::BlankDisplays>("KECI_BlankDisplays", kFailed, handle);
}
KT_Result KECI_UnblankDisplays(KECI_Handle handle) {
  // Like every forwarder here, it passes the handle through to the host without reading it.
  return Forward<&KECI_Host::UnblankDisplays>("KECI_UnblankDisplays", kFailed, handle);
}

}  // extern "C"
