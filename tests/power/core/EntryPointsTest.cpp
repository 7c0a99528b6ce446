// The hardware manager's entry points, one row each: a null manager, a null
// pointer argument and a missing hook each give the entry point's failure
// value and its message, and call nothing.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "power/support/FakeKeciHost.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KT_Debug.h"

namespace {

using power_test::FakeKeciHost;

// Counts every trap call. The fixture resets it to 0 and each row must leave it at 0.
int g_calls = 0;

// Stands in every hook and table function; any call is counted (a call
// means a check let it through).
void Trap() { ++g_calls; }
// Has the table-function signature and counts itself just as Trap does, so reaching any runtime
// table's step shows up in g_calls.
KT_Result TrapStep(KHM_HwMgr*, const void*, void*, void*, KT_Result) {
  ++g_calls;
  return KT_Result_OK;
}
// A one-step function list closed by a null entry, shared by every runtime table of the trap
// manager.
KHM_TableFunction g_trapList[] = {TrapStep, nullptr};

// A manager whose hooks and tables all lead to the traps.
KHM_HwMgr TrapManager(KECI_Context& context) {
  // The manager is zeroed first so that every field the loops below do not write stays 0.
  // performanceLevels is 3, above the level 2 that the KHM_RestrictPerformanceLevels row passes.
  KHM_HwMgr hwMgr;
  std::memset(&hwMgr, 0, sizeof hwMgr);
  hwMgr.pKECI = &context;
  hwMgr.platformDescriptor.performanceLevels = 3;
  void (*trap)() = Trap;
  // Every pointer-sized slot from getPowerStateSize to the end of the struct receives Trap's
  // address, so any hook an entry point could call counts instead of running. This loop also
  // writes over the runtime tables, so their function lists are set again right after.
  for (size_t offset = offsetof(KHM_HwMgr, getPowerStateSize); offset < sizeof hwMgr; offset += sizeof trap) {
    std::memcpy(reinterpret_cast<char*>(&hwMgr) + offset, &trap, sizeof trap);
  }
  for (KHM_RuntimeTable* table :
       {&hwMgr.setupAsicTable, &hwMgr.powerDownAsicTable, &hwMgr.setPowerStateTable,
        &hwMgr.setPowerStateDeferrableTable, &hwMgr.resetAsicTable, &hwMgr.startThermalControllerTable,
        &hwMgr.setTemperatureRangeTable, &hwMgr.setPCIeLaneWidthTable, &hwMgr.enableDynamicStateManagementTable,
        &hwMgr.disableDynamicStateManagementTable, &hwMgr.restrictPerformanceLevelsTable,
        &hwMgr.displayConfigurationChangedTable}) {
    // A table reached past the checks would run TrapStep and raise g_calls.
    table->functionList = g_trapList;
  }
  return hwMgr;
}

// Offset 0 marks a row whose hook is not tested. Every hook offset in the rows comes from offsetof
// on a hook field.
constexpr size_t kNoHook = 0;

// One entry point per row. failure is what it returns for a null manager or a null pointer
// argument. hookFailure is what it returns once its hook slot is zeroed. managerCondition is the
// assertion text expected for the null manager.
struct Case {
  const char* name;
  // Calls the entry point; p goes to every pointer argument.
  std::function<uint32_t(KHM_HwMgr*, void* p)> call;
  uint32_t failure;
  const char* pointerCondition;  // null: no pointer argument
  size_t hook;                   // kNoHook: the hook is not tested
  uint32_t hookFailure;
  const char* managerCondition;
};

// The defaults cover entry points that take no pointer argument and whose hook is not tested,
// using the common null-manager condition. hookFailure is forced to 0 when the row has no hook, so
// it can never be compared by mistake.
Case Row(const char* name, std::function<uint32_t(KHM_HwMgr*, void*)> call, uint32_t failure,
         const char* pointerCondition = nullptr, size_t hook = kNoHook, uint32_t hookFailure = 0,
         const char* managerCondition = "(NULL != pHwMgr)") {
  return {name, std::move(call), failure, pointerCondition, hook, hook == kNoHook ? 0 : hookFailure, managerCondition};
}

// Reinterprets the shared buffer, or null, as whatever pointer type the entry point takes.
template <typename T>
T* P(void* p) {
  return static_cast<T*>(p);
}

// The failure values vary by entry point. Count and size getters fail with 0,
// KHM_ComparePowerStates with 5, and the performance-level group with 7. The block-gating rows and
// KHM_NotifyHWOfPowerSource spell their manager check differently, which also changes the expected
// message.
std::vector<Case> Cases() {
  using M = KHM_HwMgr;
  return {
      Row("KHM_GetPowerStateSize", [](M* m, void*) { return KHM_GetPowerStateSize(m); }, 0, nullptr,
          offsetof(M, getPowerStateSize), 0),
      Row("KHM_ComparePowerStates", [](M* m, void* p) { return KHM_ComparePowerStates(m, p, p); }, 5,
          "(NULL != pHwPowerState1)", offsetof(M, comparePowerStates), 5),
      Row("KHM_GetTemperature", [](M* m, void* p) { return KHM_GetTemperature(m, P<int32_t>(p)); }, 2,
          "(NULL != pTemperature)", offsetof(M, getTemperature), 2),
      Row("KHM_GetClockInfo", [](M* m, void* p) { return KHM_GetClockInfo(m, p, P<KHM_ClockInfo>(p)); }, 2,
          "(NULL != pPowerState)"),
      Row("KHM_SetClocks", [](M* m, void* p) { return KHM_SetClocks(m, p, P<KHM_Clocks>(p)); }, 2,
          "(NULL != pPowerState)"),
      Row("KHM_IsBlankingNeeded", [](M* m, void* p) { return uint32_t{KHM_IsBlankingNeeded(m, p, p)}; }, 1,
          "(NULL != pPreviousPowerState)", offsetof(M, isBlankingNeeded), 1),
      Row("KHM_GetPCIeLaneWidth", [](M* m, void*) { return KHM_GetPCIeLaneWidth(m); }, 0, nullptr,
          offsetof(M, getPCIeLaneWidth), 0),
      Row("KHM_GetNumberOfKinetraTableEntries", [](M* m, void*) { return KHM_GetNumberOfKinetraTableEntries(m); }, 0,
          nullptr, offsetof(M, getNumberOfKinetraTableEntries), 0),
      Row("KHM_GetPlatformDescriptor",
          [](M* m, void*) { return uint32_t{KHM_GetPlatformDescriptor(m) != nullptr}; }, 0),
      Row("KHM_GetKinetraTableEntry",
          [](M* m, void* p) { return KHM_GetKinetraTableEntry(m, 0, P<KT_PowerState>(p)); }, 2,
          "(NULL != pPowerState)", offsetof(M, getKinetraTableEntry), 0),
      Row("KHM_GetBiosEventInfo", [](M* m, void* p) { return KHM_GetBiosEventInfo(m, P<KHM_BiosEventInfo>(p)); }, 2,
          "(NULL != pEventInfo)", offsetof(M, getBiosEventInfo), 0),
      Row("KHM_WriteBiosEventFlag", [](M* m, void*) { return KHM_WriteBiosEventFlag(m, 1); }, 2, nullptr,
          offsetof(M, writeBiosEventFlag), 2),
      Row("KHM_ReadBiosEventCode", [](M* m, void*) { return KHM_ReadBiosEventCode(m); }, 0, nullptr,
          offsetof(M, readBiosEventCode), 0),
      Row("KHM_StopThermalController", [](M* m, void*) { return KHM_StopThermalController(m); }, 2, nullptr,
          offsetof(M, stopThermalController), 2),
      Row("KHM_RegisterThermalInterrupt",
          [](M* m, void* p) { return KHM_RegisterThermalInterrupt(m, P<KHM_ThermalInterruptInfo>(p)); }, 2,
          "(NULL != pThermalInterruptInfo)", offsetof(M, registerThermalInterrupt), 2),
      Row("KHM_UnregisterThermalInterrupt", [](M* m, void*) { return KHM_UnregisterThermalInterrupt(m); }, 2, nullptr,
          offsetof(M, unregisterThermalInterrupt), 2),
      Row("KHM_SetAsicBlockGating", [](M* m, void*) { return KHM_SetAsicBlockGating(m, 1, 1); }, 2, nullptr, kNoHook,
          0, "pHwMgr != NULL"),
      Row("KHM_IsSafeForAsicBlock", [](M* m, void* p) { return uint32_t{KHM_IsSafeForAsicBlock(m, p, 1)}; }, 2,
          "state != NULL", kNoHook, 0, "pHwMgr != NULL"),
      Row("KHM_SetupAsic", [](M* m, void*) { return KHM_SetupAsic(m); }, 2),
      Row("KHM_PowerDownAsic", [](M* m, void*) { return KHM_PowerDownAsic(m); }, 2),
      Row("KHM_SetPowerState", [](M* m, void* p) { return KHM_SetPowerState(m, p, p); }, 2,
          "(NULL != pCurrentPowerState)"),
      Row("KHM_SetPowerStateDeferrable", [](M* m, void* p) { return KHM_SetPowerStateDeferrable(m, p, p); }, 2,
          "(NULL != pCurrentPowerState)"),
      Row("KHM_ResetAsic", [](M* m, void* p) { return KHM_ResetAsic(m, p, p); }, 2, "(NULL != pCurrentPowerState)"),
      Row("KHM_SetTemperatureRange",
          [](M* m, void* p) { return KHM_SetTemperatureRange(m, P<KHM_TemperatureRange>(p)); }, 2,
          "(NULL != pTemperatureRange)"),
      Row("KHM_StartThermalController",
          [](M* m, void* p) { return KHM_StartThermalController(m, P<KHM_TemperatureRange>(p)); }, 2,
          "(NULL != pTemperatureRange)"),
      Row("KHM_SetPCIeLaneWidth", [](M* m, void*) { return KHM_SetPCIeLaneWidth(m, 8); }, 2),
      Row("KHM_EnableDynamicStateManagement", [](M* m, void* p) { return KHM_EnableDynamicStateManagement(m, p); }, 2,
          "(NULL != pState)"),
      Row("KHM_RestrictPerformanceLevels", [](M* m, void*) { return KHM_RestrictPerformanceLevels(m, 2); }, 2),
      Row("KHM_DisableDynamicStateManagement", [](M* m, void* p) { return KHM_DisableDynamicStateManagement(m, p); },
          2, "(NULL != pState)"),
      Row("KHM_GetFanSpeedInfo", [](M* m, void* p) { return KHM_GetFanSpeedInfo(m, P<KT_FanSpeedInfo>(p)); }, 2,
          "(NULL != pFanSpeedInfo)"),
      Row("KHM_GetFanSpeedPercent", [](M* m, void* p) { return KHM_GetFanSpeedPercent(m, P<uint32_t>(p)); }, 2,
          "(NULL != pSpeed)"),
      Row("KHM_GetFanSpeedRPM", [](M* m, void* p) { return KHM_GetFanSpeedRPM(m, P<uint32_t>(p)); }, 2,
          "(NULL != pSpeed)"),
      Row("KHM_SetFanSpeedPercent", [](M* m, void*) { return KHM_SetFanSpeedPercent(m, 50); }, 2),
      Row("KHM_SetFanSpeedRPM", [](M* m, void*) { return KHM_SetFanSpeedRPM(m, 2000); }, 2),
      Row("KHM_ResetFanSpeedToDefault", [](M* m, void*) { return KHM_ResetFanSpeedToDefault(m); }, 2),
      Row("KHM_SetPerformanceLevel",
          [](M* m, void* p) { return KHM_SetPerformanceLevel(m, p, 0, 0, P<KHM_PerformanceLevel>(p)); }, 7,
          "(NULL != pState)", offsetof(M, setPerformanceLevel), 7),
      Row("KHM_GetPerformanceLevel",
          [](M* m, void* p) { return KHM_GetPerformanceLevel(m, p, 0, 0, P<KHM_PerformanceLevel>(p)); }, 7,
          "(NULL != pState)", offsetof(M, getPerformanceLevel), 7),
      Row("KHM_GetCurrentActivityPercent",
          [](M* m, void* p) { return KHM_GetCurrentActivityPercent(m, P<uint32_t>(p)); }, 7,
          "(NULL != pCurrentActivityPercent)"),
      Row("KHM_GetCurrentPerformanceSettings",
          [](M* m, void* p) {
            // The one buffer pointer, or null, goes to the state, the level and both output
            // counts, so a null check on any of them is reached with the same argument.
            return KHM_GetCurrentPerformanceSettings(m, p, P<KHM_PerformanceLevel>(p), P<uint32_t>(p), P<uint32_t>(p));
          },
          7, "(NULL != pCurrentState)"),
      Row("KHM_GetBusParameters", [](M* m, void* p) { return KHM_GetBusParameters(m, P<KHM_BusParameters>(p)); }, 7,
          "(NULL != pBusSpeedParameters)"),
      Row("KHM_CheckStatesEqual", [](M* m, void* p) { return KHM_CheckStatesEqual(m, p, p, P<uint8_t>(p)); }, 7,
          "(NULL != pStateA)"),
      Row("KHM_Test_GetKinetraTable",
          [](M* m, void* p) { return KHM_Test_GetKinetraTable(m, P<const void*>(p), P<uint32_t>(p)); }, 2,
          "(NULL != tableAddress)"),
      Row("KHM_EnableDPMEventSource", [](M* m, void*) { return KHM_EnableDPMEventSource(m, 1); }, 2, nullptr,
          offsetof(M, enableDPMEventSource), 2),
      Row("KHM_DisableDPMEventSource", [](M* m, void*) { return KHM_DisableDPMEventSource(m, 1); }, 2, nullptr,
          offsetof(M, disableDPMEventSource), 2),
      Row("KHM_RegisterExternalThrottleInterrupt",
          [](M* m, void*) { return KHM_RegisterExternalThrottleInterrupt(m, nullptr, nullptr); }, 2),
      Row("KHM_UnregisterExternalThrottleInterrupt",
          [](M* m, void*) { return KHM_UnregisterExternalThrottleInterrupt(m); }, 2),
      Row("KHM_RegisterCTFInterrupt", [](M* m, void*) { return KHM_RegisterCTFInterrupt(m, nullptr, nullptr); }, 2),
      Row("KHM_UnregisterCTFInterrupt", [](M* m, void*) { return KHM_UnregisterCTFInterrupt(m); }, 2),
      Row("KHM_IsHardwareReportedCTFActive", [](M* m, void*) { return uint32_t{KHM_IsHardwareReportedCTFActive(m)}; },
          0),
      Row("KHM_DisplayConfigurationChanged", [](M* m, void*) { return KHM_DisplayConfigurationChanged(m); }, 2),
      Row("KHM_IsHardwareReportedDCModeActive",
          [](M* m, void*) { return uint32_t{KHM_IsHardwareReportedDCModeActive(m)}; }, 0),
      Row("KHM_NotifyHWOfPowerSource", [](M* m, void*) { return KHM_NotifyHWOfPowerSource(m, 1); }, 2, nullptr,
          kNoHook, 0, "(pHwMgr != NULL)"),
      Row("KHM_GetNumberOfCustomThermalPolicyEntry",
          [](M* m, void* p) { return KHM_GetNumberOfCustomThermalPolicyEntry(m, P<uint32_t>(p)); }, 2,
          "(NULL != pCount)", offsetof(M, getNumberOfCustomThermalPolicyEntry), 2),
      Row("KHM_GetCustomThermalPolicyEntry",
          [](M* m, void* p) { return KHM_GetCustomThermalPolicyEntry(m, 0, P<KT_CustomThermalPolicyEntry>(p)); }, 2,
          "(NULL != pEntry)", offsetof(M, getCustomThermalPolicyEntry), 2),
  };
}

// logDestinations is set to 1 so that failed assertions reach host_.traces, where Reported looks
// for them.
class EntryPoints : public ::testing::Test {
 protected:
  EntryPoints() {
    KT_GetDebugSettings()->logDestinations = 1;
    g_calls = 0;
  }
  // Whether the call's traces hold the failed assertion.
  bool Reported(const std::string& condition, const std::string& message) {
    // The traces are cleared after each lookup, so the next check in a row only sees the output of
    // its own call.
    const std::string line = "Assertion '" + condition + "' has failed: " + message;
    const bool found = host_.Traces().find(line) != std::string::npos;
    host_.traces.clear();
    return found;
  }
  FakeKeciHost host_;
  KECI_Context context_{};
  // 256 zeroed, 8-aligned bytes that stand for every non-null pointer argument of every row.
  alignas(8) uint8_t buffer_[256] = {};
};

// For each row the test checks three calls in turn. A null manager with a valid buffer comes
// first, then a trap manager with a null pointer argument, then a trap manager whose hook slot is
// zeroed. Each call must return its failure value and print its assertion.
TEST_F(EntryPoints, EveryCheckGivesItsFailureValueAndMessageAndCallsNothing) {
  const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows whose condition is spelled "pHwMgr != NULL" report "Invalid input."; all other rows
    // report "Invalid Input!".
    const std::string managerMessage =
        std::string(c.managerCondition) == "pHwMgr != NULL" ? "Invalid input." : "Invalid Input!";
    EXPECT_EQ(c.call(nullptr, buffer_), c.failure);
    EXPECT_TRUE(Reported(c.managerCondition, managerMessage));

    // A fresh trap manager is built for each row, so a hook zeroed by an earlier row does not leak
    // into later rows.
    KHM_HwMgr hwMgr = TrapManager(context_);
    if (c.pointerCondition != nullptr) {
      EXPECT_EQ(c.call(&hwMgr, nullptr), c.failure);
      const bool table = std::string(c.pointerCondition) == "(NULL != tableAddress)";
      // Only the table-address check has a message of its own; every other pointer check reuses
      // the manager's message.
      EXPECT_TRUE(Reported(c.pointerCondition, table ? "Invalid Table Address!" : managerMessage));
    }
    if (c.hook != kNoHook) {
      // Only the one slot at the row's hook offset is nulled; every other hook still leads to
      // Trap.
      std::memset(reinterpret_cast<char*>(&hwMgr) + c.hook, 0, sizeof(void*));
      EXPECT_EQ(c.call(&hwMgr, buffer_), c.hookFailure);
      EXPECT_NE(host_.Traces().find("' has failed: Missing Function Pointer!"), std::string::npos);
      host_.traces.clear();
    }
    // Zero here means every failing check returned before any hook or table step ran.
    EXPECT_EQ(g_calls, 0);
  }
}

}  // namespace
