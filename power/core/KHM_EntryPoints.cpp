/*
 * Public hardware-manager entry points: each checks its manager, its pointer arguments and, for
 * most, the back-end hook it will use, then calls that hook, dispatches one of the manager's
 * runtime tables through KHM_DispatchTable, or, for clock info and clock setting, composes
 * KHM_GetPerformanceLevel and KHM_SetPerformanceLevel. The checks are table driven: an Entry
 * indexes kRows, which holds the failure values, the manager check's wording and the hook's name
 * and offset, and Refused runs the checks and yields the value to return. Every failed check is
 * reported through kt::Check with its condition text and message before the entry point returns.
 */
#include "power/core/KHM_EntryPoints.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"

namespace {

using kt::Check;

// Default message of a failed manager or pointer check; the gating pair's manager check and a few
// pointer arguments use their own text instead.
constexpr const char* kInvalidInput = "Invalid Input!";

// How an entry point tests its manager: the usual condition, the block
// gating pair's, or the power-source notification's.
enum class ManagerCheck { Usual, Gating, Notify };

// One entry point: its failure value, the value a missing hook gives, how
// it tests the manager, and the hook it tests (none: its hook is one every
// started manager has).
struct EntryRow {
  // Returned when the manager or a pointer argument is null; entry points with a uint8_t result
  // return its low byte.
  uint32_t failure;
  // Returned when the hook is null; it differs from failure only for GetKinetraTableEntry and
  // GetBiosEventInfo, whose missing hook answers 0.
  uint32_t hookFailure;
  // Selects the condition text ManagerPresent reports for a null manager.
  ManagerCheck manager;
  // The hook's field name, spliced into the condition text "(NULL != pHwMgr->name)"; null skips
  // the hook test.
  const char* hook;
  // Byte offset of the hook's function pointer inside KHM_HwMgr, taken with offsetof so
  // HookPresent can test any hook along one code path.
  size_t hookOffset;
};

// Offset kept by rows without a hook; HookPresent never reads it, because Refused tests the hook
// only when the row names one.
constexpr size_t kNoHook = 0;

// A row without a hook test: its single failure value also fills hookFailure, which Refused then
// never returns.
constexpr EntryRow Row(uint32_t failure, ManagerCheck manager = ManagerCheck::Usual) {
  return {failure, failure, manager, nullptr, kNoHook};
}
// A row that tests the hook at offset; a missing hook answers hookFailure, so GetKinetraTableEntry
// refuses a null state with KT_Result_Failed but a null getKinetraTableEntry with 0.
constexpr EntryRow HookRow(uint32_t failure, const char* hook, size_t offset, uint32_t hookFailure) {
  return {failure, hookFailure, ManagerCheck::Usual, hook, offset};
}
// The usual hook row: a missing hook answers the same value as a null argument.
constexpr EntryRow HookRow(uint32_t failure, const char* hook, size_t offset) {
  return HookRow(failure, hook, offset, failure);
}

// Index into kRows; each KHM_ function names its own entry, except that every table dispatcher
// shares kTable and the four calls whose hooks are not tested share kBadInputHook.
enum Entry {
  kGetPowerStateSize,
  kComparePowerStates,
  kGetTemperature,
  kGetClockInfo,
  kSetClocks,
  kIsBlankingNeeded,
  kGetPCIeLaneWidth,
  kGetNumberOfKinetraTableEntries,
  kGetPlatformDescriptor,
  kGetKinetraTableEntry,
  kGetBiosEventInfo,
  kWriteBiosEventFlag,
  kReadBiosEventCode,
  kStopThermalController,
  kRegisterThermalInterrupt,
  kUnregisterThermalInterrupt,
  kSetAsicBlockGating,
  kIsSafeForAsicBlock,
  kTable,  // every entry point that dispatches a runtime table
  kGetFanSpeedInfo,
  kGetFanSpeedPercent,
  kGetFanSpeedRPM,
  kSetFanSpeedPercent,
  kSetFanSpeedRPM,
  kResetFanSpeedToDefault,
  kSetPerformanceLevel,
  kGetPerformanceLevel,
  kBadInputHook,  // the entry points that answer KT_Result_BadInput
  kTestGetKinetraTable,
  kEnableDPMEventSource,
  kDisableDPMEventSource,
  kRegisterExternalThrottleInterrupt,
  kUnregisterExternalThrottleInterrupt,
  kRegisterCTFInterrupt,
  kUnregisterCTFInterrupt,
  kIsHardwareReportedCTFActive,
  kIsHardwareReportedDCModeActive,
  kNotifyHWOfPowerSource,
  kGetNumberOfCustomThermalPolicyEntry,
  kGetCustomThermalPolicyEntry,
  kEntries,
};

// The row order must follow Entry: the static_assert below compares only the counts, so a moved or
// swapped row still compiles and gives an entry point another's failure values and hook test.
constexpr EntryRow kRows[] = {
    // GetPowerStateSize
    HookRow(0, "getPowerStateSize", offsetof(KHM_HwMgr, getPowerStateSize)),
    // ComparePowerStates
    HookRow(5, "comparePowerStates", offsetof(KHM_HwMgr, comparePowerStates)),
    // GetTemperature
    HookRow(KT_Result_Failed, "getTemperature", offsetof(KHM_HwMgr, getTemperature)),
    // GetClockInfo
    Row(KT_Result_Failed),
    // SetClocks
    Row(KT_Result_Failed),
    // IsBlankingNeeded
    HookRow(1, "isBlankingNeeded", offsetof(KHM_HwMgr, isBlankingNeeded)),
    // GetPCIeLaneWidth
    HookRow(0, "getPCIeLaneWidth", offsetof(KHM_HwMgr, getPCIeLaneWidth)),
    // GetNumberOfKinetraTableEntries
    HookRow(0, "getNumberOfKinetraTableEntries", offsetof(KHM_HwMgr, getNumberOfKinetraTableEntries)),
    // GetPlatformDescriptor
    Row(0),
    // GetKinetraTableEntry
    HookRow(KT_Result_Failed, "getKinetraTableEntry", offsetof(KHM_HwMgr, getKinetraTableEntry), 0),
    // GetBiosEventInfo
    HookRow(KT_Result_Failed, "getBiosEventInfo", offsetof(KHM_HwMgr, getBiosEventInfo), 0),
    // WriteBiosEventFlag
    HookRow(KT_Result_Failed, "writeBiosEventFlag", offsetof(KHM_HwMgr, writeBiosEventFlag)),
    // ReadBiosEventCode
    HookRow(0, "readBiosEventCode", offsetof(KHM_HwMgr, readBiosEventCode)),
    // StopThermalController
    HookRow(KT_Result_Failed, "stopThermalController", offsetof(KHM_HwMgr, stopThermalController)),
    // RegisterThermalInterrupt
    HookRow(KT_Result_Failed, "registerThermalInterrupt", offsetof(KHM_HwMgr, registerThermalInterrupt)),
    // UnregisterThermalInterrupt
    HookRow(KT_Result_Failed, "unregisterThermalInterrupt", offsetof(KHM_HwMgr, unregisterThermalInterrupt)),
    // SetAsicBlockGating
    Row(KT_Result_Failed, ManagerCheck::Gating),
    // IsSafeForAsicBlock
    Row(KT_Result_Failed, ManagerCheck::Gating),
    // Table
    Row(KT_Result_Failed),
    // the fan's
    HookRow(KT_Result_Failed, "getFanSpeedInfo", offsetof(KHM_HwMgr, getFanSpeedInfo)),
    HookRow(KT_Result_Failed, "getFanSpeedPercent", offsetof(KHM_HwMgr, getFanSpeedPercent)),
    HookRow(KT_Result_Failed, "getFanSpeedRPM", offsetof(KHM_HwMgr, getFanSpeedRPM)),
    HookRow(KT_Result_Failed, "setFanSpeedPercent", offsetof(KHM_HwMgr, setFanSpeedPercent)),
    HookRow(KT_Result_Failed, "setFanSpeedRPM", offsetof(KHM_HwMgr, setFanSpeedRPM)),
    HookRow(KT_Result_Failed, "resetFanSpeedToDefault", offsetof(KHM_HwMgr, resetFanSpeedToDefault)),
    // SetPerformanceLevel
    HookRow(KT_Result_BadInput, "setPerformanceLevel", offsetof(KHM_HwMgr, setPerformanceLevel)),
    // GetPerformanceLevel
    HookRow(KT_Result_BadInput, "getPerformanceLevel", offsetof(KHM_HwMgr, getPerformanceLevel)),
    // BadInputHook
    Row(KT_Result_BadInput),
    // TestGetKinetraTable
    Row(KT_Result_Failed),
    // EnableDPMEventSource
    HookRow(KT_Result_Failed, "enableDPMEventSource", offsetof(KHM_HwMgr, enableDPMEventSource)),
    // DisableDPMEventSource
    HookRow(KT_Result_Failed, "disableDPMEventSource", offsetof(KHM_HwMgr, disableDPMEventSource)),
    // the external-throttle and CTF interrupt pairs
    HookRow(KT_Result_Failed, "registerExternalThrottleInterrupt",
            offsetof(KHM_HwMgr, registerExternalThrottleInterrupt)),
    HookRow(KT_Result_Failed, "unregisterExternalThrottleInterrupt",
            offsetof(KHM_HwMgr, unregisterExternalThrottleInterrupt)),
    HookRow(KT_Result_Failed, "registerCTFInterrupt", offsetof(KHM_HwMgr, registerCTFInterrupt)),
    HookRow(KT_Result_Failed, "unregisterCTFInterrupt", offsetof(KHM_HwMgr, unregisterCTFInterrupt)),
    // the hardware-reported flags
    HookRow(0, "isHardwareReportedCTFActive", offsetof(KHM_HwMgr, isHardwareReportedCTFActive)),
    HookRow(0, "isHardwareReportedDCModeActive", offsetof(KHM_HwMgr, isHardwareReportedDCModeActive)),
    // NotifyHWOfPowerSource
    Row(KT_Result_Failed, ManagerCheck::Notify),
    // GetNumberOfCustomThermalPolicyEntry
    HookRow(KT_Result_Failed, "getNumberOfCustomThermalPolicyEntry",
            offsetof(KHM_HwMgr, getNumberOfCustomThermalPolicyEntry)),
    // GetCustomThermalPolicyEntry
    HookRow(KT_Result_Failed, "getCustomThermalPolicyEntry", offsetof(KHM_HwMgr, getCustomThermalPolicyEntry)),
};

static_assert(sizeof kRows / sizeof kRows[0] == kEntries, "one row per entry, in the order of Entry");

// A pointer argument with its condition text.
struct Arg {
  const void* pointer;
  const char* condition;
  // Most arguments keep the shared text; IsSafeForAsicBlock and Test_GetKinetraTable pass their
  // own.
  const char* message = kInvalidInput;
};

// Reports and refuses a null manager in its row's wording: the gating pair say "pHwMgr != NULL"
// with "Invalid input.", the notification "(pHwMgr != NULL)", every other entry point "(NULL !=
// pHwMgr)"; Usual leaves the switch and reaches the last check.
bool ManagerPresent(ManagerCheck check, const KHM_HwMgr* hwMgr) {
  switch (check) {
    case ManagerCheck::Gating:
      return Check(hwMgr != nullptr, "pHwMgr != NULL", "Invalid input.");
    case ManagerCheck::Notify:
      return Check(hwMgr != nullptr, "(pHwMgr != NULL)", kInvalidInput);
    case ManagerCheck::Usual:
      break;
  }
  return Check(hwMgr != nullptr, "(NULL != pHwMgr)", kInvalidInput);
}

bool HookPresent(const EntryRow& row, const KHM_HwMgr* hwMgr) {
  void (*hook)() = nullptr;
  // Copies the pointer-sized bytes at the row's offset into a generic function pointer only to
  // compare them with null; nothing is called through this type. Refused has already turned away a
  // null manager, so the read has a valid base.
  std::memcpy(&hook, reinterpret_cast<const char*>(hwMgr) + row.hookOffset, sizeof hook);
  if (hook != nullptr) return true;
  char condition[96];
  // For example getFanSpeedRPM gives "(NULL != pHwMgr->getFanSpeedRPM)"; the longest hook name in
  // kRows fits well inside the 96 bytes, and snprintf would cut a longer one rather than overrun.
  std::snprintf(condition, sizeof condition, "(NULL != pHwMgr->%s)", row.hook);
  // Check is given false so a missing hook is always reported before the refusal.
  Check(false, condition, "Missing Function Pointer!");
  return false;
}

// The failure value when one of the entry point's checks fails, in order:
// manager, pointers, hook.
std::optional<uint32_t> Refused(Entry entry, const KHM_HwMgr* hwMgr, std::initializer_list<Arg> args = {}) {
  // An engaged optional means refusal, so a failure value of 0, as GetPowerStateSize and
  // GetPCIeLaneWidth use, is still told apart from success. The checks stop at the first failure:
  // a null manager hides null arguments, and a null argument hides a missing hook.
  const EntryRow& row = kRows[entry];
  if (!ManagerPresent(row.manager, hwMgr)) return row.failure;
  // Arguments are tested in the order the caller lists them, which fixes which condition is
  // reported when several are null.
  for (const Arg& arg : args) {
    if (!Check(arg.pointer != nullptr, arg.condition, arg.message)) return row.failure;
  }
  if (row.hook != nullptr && !HookPresent(row, hwMgr)) return row.hookFailure;
  return std::nullopt;
}

// Table entry points pass no output buffer; the input, when there is one, is a record or parameter
// on the caller's stack that lives only for this call.
KT_Result Dispatch(KHM_HwMgr* hwMgr, KHM_RuntimeTable& table, const void* input) {
  return KHM_DispatchTable(hwMgr, &table, input, nullptr);
}

// A table whose functionList is null falls back to setPowerStateTable, so a back end that builds
// no deferrable or reset table gets an ordinary state change instead.
KHM_RuntimeTable& OrSetPowerState(KHM_HwMgr* hwMgr, KHM_RuntimeTable& table) {
  return table.functionList != nullptr ? table : hwMgr->setPowerStateTable;
}

// Index of the top performance level, e.g. 3 levels give 2; a descriptor with 0 levels wraps to
// 0xFFFFFFFF in unsigned arithmetic and is passed on as is.
uint32_t HighestLevel(const KHM_HwMgr* hwMgr) { return hwMgr->platformDescriptor.performanceLevels - 1; }

}  // namespace

extern "C" {

uint32_t KHM_GetPowerStateSize(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kGetPowerStateSize, hwMgr)) return *failure;
  return hwMgr->getPowerStateSize(hwMgr);
}

// A null state, null manager or missing hook all answer 5 here, the row's one value for every
// refusal.
uint32_t KHM_ComparePowerStates(KHM_HwMgr* hwMgr, const void* state1, const void* state2) {
  if (auto failure = Refused(kComparePowerStates, hwMgr,
                             {{state1, "(NULL != pHwPowerState1)"}, {state2, "(NULL != pHwPowerState2)"}})) {
    return *failure;
  }
  return hwMgr->comparePowerStates(hwMgr, state1, state2);
}

KT_Result KHM_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature) {
  if (auto failure = Refused(kGetTemperature, hwMgr, {{temperature, "(NULL != pTemperature)"}})) return *failure;
  return hwMgr->getTemperature(hwMgr, temperature);
}

// Reads level 0 for the minimum clocks and the highest level for the maximum, both of the Activity
// designation, through the public KHM_GetPerformanceLevel so its checks and zeroing apply; with 4
// levels it reads indices 0 and 3.
KT_Result KHM_GetClockInfo(KHM_HwMgr* hwMgr, const void* state, KHM_ClockInfo* clockInfo) {
  if (auto failure =
          Refused(kGetClockInfo, hwMgr, {{state, "(NULL != pPowerState)"}, {clockInfo, "(NULL != pClockInfo)"}})) {
    return *failure;
  }
  KHM_PerformanceLevel level;
  KT_Result result = KHM_GetPerformanceLevel(hwMgr, state, KHM_PerformanceLevelDesignation_Activity, 0, &level);
  // A failure returns the inner call's result, not this row's value; a failure of the second read
  // leaves the minimum fields already written.
  if (!Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to retrieve minimum clocks.")) return result;
  clockInfo->minMemoryClock = level.memoryClock;
  clockInfo->minEngineClock = level.engineClock;
  // The stored value is the product of the level's two extra fields, e.g. 2 and 8 give 16.
  clockInfo->minExtraProduct = level.extra0 * level.extra1;
  result = KHM_GetPerformanceLevel(hwMgr, state, KHM_PerformanceLevelDesignation_Activity, HighestLevel(hwMgr), &level);
  if (!Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to retrieve maximum clocks.")) return result;
  clockInfo->maxMemoryClock = level.memoryClock;
  clockInfo->maxEngineClock = level.engineClock;
  clockInfo->maxExtraProduct = level.extra0 * level.extra1;
  return KT_Result_OK;
}

// Read-modify-write of the highest Activity level: only the engine and memory clocks are replaced,
// so every other field of the level keeps the value the back end reported.
KT_Result KHM_SetClocks(KHM_HwMgr* hwMgr, void* state, const KHM_Clocks* clocks) {
  if (auto failure = Refused(kSetClocks, hwMgr, {{state, "(NULL != pPowerState)"}, {clocks, "(NULL != pClocks)"}})) {
    return *failure;
  }
  KHM_PerformanceLevel level;
  const uint32_t highest = HighestLevel(hwMgr);
  KT_Result result = KHM_GetPerformanceLevel(hwMgr, state, KHM_PerformanceLevelDesignation_Activity, highest, &level);
  if (!Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to retrieve maximum clocks.")) return result;
  level.engineClock = clocks->engineClock;
  level.memoryClock = clocks->memoryClock;
  result = KHM_SetPerformanceLevel(hwMgr, state, KHM_PerformanceLevelDesignation_Activity, highest, &level);
  // The failure is reported, but the result is returned either way.
  Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to set maximum clocks.");
  return result;
}

// Refusals are cast to uint8_t; a null argument or a missing hook answers 1.
uint8_t KHM_IsBlankingNeeded(KHM_HwMgr* hwMgr, const void* previousState, const void* newState) {
  if (auto failure =
          Refused(kIsBlankingNeeded, hwMgr,
                  {{previousState, "(NULL != pPreviousPowerState)"}, {newState, "(NULL != pNewPowerState)"}})) {
    return static_cast<uint8_t>(*failure);
  }
  return hwMgr->isBlankingNeeded(hwMgr, previousState, newState);
}

uint32_t KHM_GetPCIeLaneWidth(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kGetPCIeLaneWidth, hwMgr)) return *failure;
  return hwMgr->getPCIeLaneWidth(hwMgr);
}

uint32_t KHM_GetNumberOfKinetraTableEntries(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kGetNumberOfKinetraTableEntries, hwMgr)) return *failure;
  return hwMgr->getNumberOfKinetraTableEntries(hwMgr);
}

// Any refusal gives null; the row's 0 is never returned. The descriptor handed out is the
// manager's own field, not a copy.
const KHM_PlatformDescriptor* KHM_GetPlatformDescriptor(KHM_HwMgr* hwMgr) {
  if (Refused(kGetPlatformDescriptor, hwMgr)) return nullptr;
  return &hwMgr->platformDescriptor;
}

KT_Result KHM_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state) {
  if (auto failure = Refused(kGetKinetraTableEntry, hwMgr, {{state, "(NULL != pPowerState)"}})) return *failure;
  return hwMgr->getKinetraTableEntry(hwMgr, index, state);
}

KT_Result KHM_GetBiosEventInfo(KHM_HwMgr* hwMgr, KHM_BiosEventInfo* info) {
  if (auto failure = Refused(kGetBiosEventInfo, hwMgr, {{info, "(NULL != pEventInfo)"}})) return *failure;
  return hwMgr->getBiosEventInfo(hwMgr, info);
}

KT_Result KHM_WriteBiosEventFlag(KHM_HwMgr* hwMgr, uint8_t flag) {
  if (auto failure = Refused(kWriteBiosEventFlag, hwMgr)) return *failure;
  return hwMgr->writeBiosEventFlag(hwMgr, flag);
}

uint32_t KHM_ReadBiosEventCode(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kReadBiosEventCode, hwMgr)) return *failure;
  return hwMgr->readBiosEventCode(hwMgr);
}

KT_Result KHM_StopThermalController(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kStopThermalController, hwMgr)) return *failure;
  return hwMgr->stopThermalController(hwMgr);
}

KT_Result KHM_RegisterThermalInterrupt(KHM_HwMgr* hwMgr, const KHM_ThermalInterruptInfo* info) {
  if (auto failure = Refused(kRegisterThermalInterrupt, hwMgr, {{info, "(NULL != pThermalInterruptInfo)"}})) {
    return *failure;
  }
  return hwMgr->registerThermalInterrupt(hwMgr, info);
}

KT_Result KHM_UnregisterThermalInterrupt(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kUnregisterThermalInterrupt, hwMgr)) return *failure;
  return hwMgr->unregisterThermalInterrupt(hwMgr);
}

KT_Result KHM_SetAsicBlockGating(KHM_HwMgr* hwMgr, uint32_t block, uint32_t gate) {
  if (auto failure = Refused(kSetAsicBlockGating, hwMgr)) return *failure;
  return hwMgr->setAsicBlockGating(hwMgr, block, gate);
}

// Both checks use the gating pair's wording; a refusal returns the low byte of KT_Result_Failed,
// since the result is uint8_t.
uint8_t KHM_IsSafeForAsicBlock(KHM_HwMgr* hwMgr, const void* state, uint32_t block) {
  if (auto failure = Refused(kIsSafeForAsicBlock, hwMgr, {{state, "state != NULL", "Invalid input."}})) {
    return static_cast<uint8_t>(*failure);
  }
  return hwMgr->isSafeForAsicBlock(hwMgr, state, block);
}

// kTable rows test no hook: whether the table holds functions is left to KHM_DispatchTable.
KT_Result KHM_SetupAsic(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kTable, hwMgr)) return *failure;
  return Dispatch(hwMgr, hwMgr->setupAsicTable, nullptr);
}

KT_Result KHM_PowerDownAsic(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kTable, hwMgr)) return *failure;
  return Dispatch(hwMgr, hwMgr->powerDownAsicTable, nullptr);
}

KT_Result KHM_SetPowerState(KHM_HwMgr* hwMgr, const void* currentState, const void* newState) {
  if (auto failure = Refused(
          kTable, hwMgr, {{currentState, "(NULL != pCurrentPowerState)"}, {newState, "(NULL != pNewPowerState)"}})) {
    return *failure;
  }
  // The change record is {current, new}; the table's functions receive its address as their input.
  const KHM_PowerStateChange change = {currentState, newState};
  return Dispatch(hwMgr, hwMgr->setPowerStateTable, &change);
}

KT_Result KHM_SetPowerStateDeferrable(KHM_HwMgr* hwMgr, const void* currentState, const void* newState) {
  if (auto failure = Refused(
          kTable, hwMgr, {{currentState, "(NULL != pCurrentPowerState)"}, {newState, "(NULL != pNewPowerState)"}})) {
    return *failure;
  }
  const KHM_PowerStateChange change = {currentState, newState};
  return Dispatch(hwMgr, OrSetPowerState(hwMgr, hwMgr->setPowerStateDeferrableTable), &change);
}

KT_Result KHM_ResetAsic(KHM_HwMgr* hwMgr, const void* currentState, const void* bootState) {
  if (auto failure = Refused(kTable, hwMgr,
                             {{currentState, "(NULL != pCurrentPowerState)"}, {bootState, "(NULL != pBootState)"}})) {
    return *failure;
  }
  // The boot state takes the new state's slot, so a reset runs as a change from the current state
  // to the boot state.
  const KHM_PowerStateChange change = {currentState, bootState};
  return Dispatch(hwMgr, OrSetPowerState(hwMgr, hwMgr->resetAsicTable), &change);
}

KT_Result KHM_SetTemperatureRange(KHM_HwMgr* hwMgr, const KHM_TemperatureRange* range) {
  if (auto failure = Refused(kTable, hwMgr, {{range, "(NULL != pTemperatureRange)"}})) return *failure;
  // The range pointer itself is the input, with no wrapper record.
  return Dispatch(hwMgr, hwMgr->setTemperatureRangeTable, range);
}

KT_Result KHM_StartThermalController(KHM_HwMgr* hwMgr, const KHM_TemperatureRange* range) {
  if (auto failure = Refused(kTable, hwMgr, {{range, "(NULL != pTemperatureRange)"}})) return *failure;
  return Dispatch(hwMgr, hwMgr->startThermalControllerTable, range);
}

KT_Result KHM_SetPCIeLaneWidth(KHM_HwMgr* hwMgr, uint32_t lanes) {
  if (auto failure = Refused(kTable, hwMgr)) return *failure;
  // The lane count goes by the address of this call's parameter copy, so nothing may keep the
  // pointer after the dispatch returns.
  return Dispatch(hwMgr, hwMgr->setPCIeLaneWidthTable, &lanes);
}

KT_Result KHM_EnableDynamicStateManagement(KHM_HwMgr* hwMgr, const void* state) {
  if (auto failure = Refused(kTable, hwMgr, {{state, "(NULL != pState)"}})) return *failure;
  return Dispatch(hwMgr, hwMgr->enableDynamicStateManagementTable, state);
}

KT_Result KHM_DisableDynamicStateManagement(KHM_HwMgr* hwMgr, const void* state) {
  if (auto failure = Refused(kTable, hwMgr, {{state, "(NULL != pState)"}})) return *failure;
  return Dispatch(hwMgr, hwMgr->disableDynamicStateManagementTable, state);
}

KT_Result KHM_RestrictPerformanceLevels(KHM_HwMgr* hwMgr, uint32_t levels) {
  if (auto failure = Refused(kTable, hwMgr)) return *failure;
  return Dispatch(hwMgr, hwMgr->restrictPerformanceLevelsTable, &levels);
}

KT_Result KHM_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info) {
  if (auto failure = Refused(kGetFanSpeedInfo, hwMgr, {{info, "(NULL != pFanSpeedInfo)"}})) return *failure;
  return hwMgr->getFanSpeedInfo(hwMgr, info);
}

KT_Result KHM_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* speed) {
  if (auto failure = Refused(kGetFanSpeedPercent, hwMgr, {{speed, "(NULL != pSpeed)"}})) return *failure;
  return hwMgr->getFanSpeedPercent(hwMgr, speed);
}

KT_Result KHM_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* speed) {
  if (auto failure = Refused(kGetFanSpeedRPM, hwMgr, {{speed, "(NULL != pSpeed)"}})) return *failure;
  return hwMgr->getFanSpeedRPM(hwMgr, speed);
}

KT_Result KHM_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent) {
  if (auto failure = Refused(kSetFanSpeedPercent, hwMgr)) return *failure;
  return hwMgr->setFanSpeedPercent(hwMgr, percent);
}

KT_Result KHM_SetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t rpm) {
  if (auto failure = Refused(kSetFanSpeedRPM, hwMgr)) return *failure;
  return hwMgr->setFanSpeedRPM(hwMgr, rpm);
}

KT_Result KHM_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kResetFanSpeedToDefault, hwMgr)) return *failure;
  return hwMgr->resetFanSpeedToDefault(hwMgr);
}

KT_Result KHM_SetPerformanceLevel(KHM_HwMgr* hwMgr, void* state, uint32_t designation, uint32_t levelIndex,
                                  const KHM_PerformanceLevel* level) {
  if (auto failure =
          Refused(kSetPerformanceLevel, hwMgr, {{state, "(NULL != pState)"}, {level, "(NULL != pPerformanceLevel)"}})) {
    return *failure;
  }
  return hwMgr->setPerformanceLevel(hwMgr, state, designation, levelIndex, level);
}

KT_Result KHM_GetPerformanceLevel(KHM_HwMgr* hwMgr, const void* state, uint32_t designation, uint32_t levelIndex,
                                  KHM_PerformanceLevel* level) {
  if (auto failure =
          Refused(kGetPerformanceLevel, hwMgr, {{state, "(NULL != pState)"}, {level, "(NULL != pPerformanceLevel)"}})) {
    return *failure;
  }
  // The level is zeroed through the host before the hook runs, so fields a back end does not set
  // read as 0; a refused call leaves the caller's level untouched.
  KECI_ZeroMemory(hwMgr->pKECI, level, sizeof *level);
  return hwMgr->getPerformanceLevel(hwMgr, state, designation, levelIndex, level);
}

// kBadInputHook tests no hook, so getCurrentActivityPercent is called without a null test, as are
// the hooks of the other three entry points sharing this row.
KT_Result KHM_GetCurrentActivityPercent(KHM_HwMgr* hwMgr, uint32_t* percent) {
  if (auto failure = Refused(kBadInputHook, hwMgr, {{percent, "(NULL != pCurrentActivityPercent)"}})) {
    return *failure;
  }
  return hwMgr->getCurrentActivityPercent(hwMgr, percent);
}

KT_Result KHM_GetCurrentPerformanceSettings(KHM_HwMgr* hwMgr, const void* state, KHM_PerformanceLevel* level,
                                            uint32_t* designation, uint32_t* levelIndex) {
  if (auto failure = Refused(kBadInputHook, hwMgr,
                             {{state, "(NULL != pCurrentState)"},
                              {level, "(NULL != pPerformanceLevel)"},
                              {designation, "(NULL != pPerformanceLevelDesignation)"},
                              {levelIndex, "(NULL != pPerformanceLevelIndex)"}})) {
    return *failure;
  }
  return hwMgr->getCurrentPerformanceSettings(hwMgr, state, level, designation, levelIndex);
}

KT_Result KHM_GetBusParameters(KHM_HwMgr* hwMgr, KHM_BusParameters* parameters) {
  if (auto failure = Refused(kBadInputHook, hwMgr, {{parameters, "(NULL != pBusSpeedParameters)"}})) return *failure;
  return hwMgr->getBusParameters(hwMgr, parameters);
}

KT_Result KHM_CheckStatesEqual(KHM_HwMgr* hwMgr, const void* stateA, const void* stateB, uint8_t* equal) {
  if (auto failure =
          Refused(kBadInputHook, hwMgr,
                  {{stateA, "(NULL != pStateA)"}, {stateB, "(NULL != pStateB)"}, {equal, "(NULL != pEqual)"}})) {
    return *failure;
  }
  return hwMgr->checkStatesEqual(hwMgr, stateA, stateB, equal);
}

KT_Result KHM_Test_GetKinetraTable(KHM_HwMgr* hwMgr, const void** tableAddress, uint32_t* tableLength) {
  if (auto failure = Refused(kTestGetKinetraTable, hwMgr,
                             {{tableAddress, "(NULL != tableAddress)", "Invalid Table Address!"},
                              {tableLength, "(NULL != tableLength)", "Invalid Table Length!"}})) {
    return *failure;
  }
  // Tested after the row's checks and refused with KT_Result_Failed, not the row's value.
  if (!Check(hwMgr->pSoftKinetraTable != nullptr, "(NULL != pHwMgr->pSoftKinetraTable)", "Missing Kinetra Table!")) {
    return KT_Result_Failed;
  }
  // The table's own size word leads it.
  *tableAddress = hwMgr->pSoftKinetraTable;
  *tableLength = kt::Word(static_cast<const uint8_t*>(hwMgr->pSoftKinetraTable));
  return KT_Result_OK;
}

KT_Result KHM_EnableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source) {
  if (auto failure = Refused(kEnableDPMEventSource, hwMgr)) return *failure;
  return hwMgr->enableDPMEventSource(hwMgr, source);
}

KT_Result KHM_DisableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source) {
  if (auto failure = Refused(kDisableDPMEventSource, hwMgr)) return *failure;
  return hwMgr->disableDPMEventSource(hwMgr, source);
}

// Callback and argument are passed on unchecked; only the manager and the hook are tested here.
KT_Result KHM_RegisterExternalThrottleInterrupt(KHM_HwMgr* hwMgr, KHM_InterruptCallback callback, void* argument) {
  if (auto failure = Refused(kRegisterExternalThrottleInterrupt, hwMgr)) return *failure;
  return hwMgr->registerExternalThrottleInterrupt(hwMgr, callback, argument);
}

KT_Result KHM_UnregisterExternalThrottleInterrupt(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kUnregisterExternalThrottleInterrupt, hwMgr)) return *failure;
  return hwMgr->unregisterExternalThrottleInterrupt(hwMgr);
}

KT_Result KHM_RegisterCTFInterrupt(KHM_HwMgr* hwMgr, KHM_InterruptCallback callback, void* argument) {
  if (auto failure = Refused(kRegisterCTFInterrupt, hwMgr)) return *failure;
  return hwMgr->registerCTFInterrupt(hwMgr, callback, argument);
}

KT_Result KHM_UnregisterCTFInterrupt(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kUnregisterCTFInterrupt, hwMgr)) return *failure;
  return hwMgr->unregisterCTFInterrupt(hwMgr);
}

uint8_t KHM_IsHardwareReportedCTFActive(KHM_HwMgr* hwMgr) {
  // A refusal answers 0, the row's value for both the manager and the hook.
  if (auto failure = Refused(kIsHardwareReportedCTFActive, hwMgr)) return static_cast<uint8_t>(*failure);
  return hwMgr->isHardwareReportedCTFActive(hwMgr);
}

KT_Result KHM_DisplayConfigurationChanged(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kTable, hwMgr)) return *failure;
  return Dispatch(hwMgr, hwMgr->displayConfigurationChangedTable, nullptr);
}

uint8_t KHM_IsHardwareReportedDCModeActive(KHM_HwMgr* hwMgr) {
  if (auto failure = Refused(kIsHardwareReportedDCModeActive, hwMgr)) return static_cast<uint8_t>(*failure);
  return hwMgr->isHardwareReportedDCModeActive(hwMgr);
}

KT_Result KHM_NotifyHWOfPowerSource(KHM_HwMgr* hwMgr, uint32_t source) {
  if (auto failure = Refused(kNotifyHWOfPowerSource, hwMgr)) return *failure;
  // With the SMC platform cap clear the call succeeds without touching the hook; only with the cap
  // set is the hook reached, and its row tests none, so it is called without a null test.
  if (KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, KHM_PlatformCaps_SMC) == 0) return KT_Result_OK;
  return hwMgr->notifyHWOfPowerSource(hwMgr, source);
}

KT_Result KHM_GetNumberOfCustomThermalPolicyEntry(KHM_HwMgr* hwMgr, uint32_t* count) {
  if (auto failure = Refused(kGetNumberOfCustomThermalPolicyEntry, hwMgr, {{count, "(NULL != pCount)"}})) {
    return *failure;
  }
  return hwMgr->getNumberOfCustomThermalPolicyEntry(hwMgr, count);
}

KT_Result KHM_GetCustomThermalPolicyEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_CustomThermalPolicyEntry* entry) {
  if (auto failure = Refused(kGetCustomThermalPolicyEntry, hwMgr, {{entry, "(NULL != pEntry)"}})) return *failure;
  return hwMgr->getCustomThermalPolicyEntry(hwMgr, index, entry);
}

// Thermal-interrupt hooks that ignore their arguments and answer KT_Result_OK, for a back end with
// nothing to register or unregister.
KT_Result KHM_RegisterThermalInterruptNoOp(KHM_HwMgr*, const KHM_ThermalInterruptInfo*) { return KT_Result_OK; }

KT_Result KHM_UnregisterThermalInterruptNoOp(KHM_HwMgr*) { return KT_Result_OK; }

}  // extern "C"
