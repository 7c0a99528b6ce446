/*
 * Runs the TX10 power back end: it builds the runtime tables, installs its hooks and reads its
 * power states from the Kinetra table. KhwTX10_Initialize hands the skeleton kSkeleton, whose
 * SetDescriptor, BuildTables, Install and KhwTX10_UnInitialize steps fill the descriptor,
 * construct the tables, wire the hooks and free private data. A power-state change runs
 * kSetPowerStateList in order, and its steps share one KhwTX10SetPowerStateStorage record.
 * VerifyMemoryClockChangeStatus sets memoryClockChanging there, and the display, base-address and
 * memory-clock steps after it read that flag. Each power state has one level: engine clock, memory
 * clock and VDDC in millivolts.
 */
#include "power/backends/tx10/KhwTX10.h"

#include "power/readers/KHM_BiosEvents.h"
#include "power/core/KHM_BackEndSkeleton.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_PCIeLanes.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/readers/KT_Tables.h"
#include "power/backends/tx10/KhwTX10Dpm.h"

namespace {

using kt::Check;

constexpr const char* kInvalidParameter = "Invalid Parameter!";
constexpr uint32_t kLongLived = 2;
// Condition text passed to KHM_ReleaseBackEndPrivate when the private data is freed.
constexpr const char* kReleaseCondition =
    "(KT_Result_OK == KECI_ReleaseMemory(pHwMgr->pKECI, pHwMgr->pBackEndPrivateData))";
constexpr const char* kTypeCondition = "(KhwTX10_Magic == pPowerState->magic)";
// Source value for the thermal interrupt; registering and unregistering must pass the same value.
constexpr uint32_t kThermalSource = 0x80020000;
// Voltage type passed to KT_QupaCtrl_SetVoltage by both voltage steps.
constexpr uint8_t kVddc = 1;
constexpr uint32_t kCapTorvex = 2;
constexpr uint32_t kCapTorvexOnly = 12;
constexpr uint32_t kCapTorvexReported = 13;
// Classification bit that GetKinetraTableEntry moves to kClassificationVXCInternal.
constexpr uint32_t kClassificationVXC = 0x200;
constexpr uint32_t kClassificationVXCInternal = 0x400;
constexpr KhwTX10DpmDefaults kDpmDefaults = {0x107A, 0x2AD8, 0x1A5E, 0x9E3, 0x24, 0x22, 0xC003, 1};

// Each table is a list of {condition, function} pairs ended by {nullptr, nullptr}. A null
// condition runs the function unconditionally.
constexpr KHM_MasterTableItem kSetupList[] = {
    {nullptr, TF_KhwTX10_SetGeneralPwrmgtBit1}, {nullptr, TF_KhwTX10_ConfigureGPIOPad0}, {nullptr, nullptr}};

// The voltage is raised before the engine and memory clocks change and lowered only after them, so
// neither clock runs below the higher of the two states' VDDC. VerifyMemoryClockChangeStatus must
// run before every step that reads memoryClockChanging. DPM is stopped first and restarted last,
// after InitDPMState has reprogrammed it for the new state.
constexpr KHM_MasterTableItem kSetPowerStateList[] = {
    {KHM_CondGFXClockGating, TF_KhwTX10_SaveSclkPwrmgtCntl},
    {KHM_CondGFXClockGating, TF_KhwTX10_GFXClockOn},
    {nullptr, TF_KhwTX10_StopDynamicPowerManagement},
    {nullptr, TF_KHM_WaitForGuiIdle},
    {nullptr, TF_KHM_WaitForMCIdle},
    {nullptr, TF_KhwTX10_SetHigherVoltage},
    {nullptr, TF_KhwTX10_SetEngineClock},
    {nullptr, TF_KhwTX10_VerifyMemoryClockChangeStatus},
    {nullptr, TF_KhwTX10_SaveDisplayBlockRegisters},
    {nullptr, TF_KhwTX10_SetCrtcControlBit24},
    {nullptr, TF_KhwTX10_ClearPrefetchableBaseAddress},
    {nullptr, TF_KhwTX10_SetMemoryClock},
    {nullptr, TF_KhwTX10_RestoreDisplayBlockRegisters},
    {nullptr, TF_KhwTX10_SetVoltage},
    {nullptr, TF_KhwTX10_RestorePrefetchableBaseAddress},
    {nullptr, TF_KhwTX10_InitDPMState},
    {KHM_CondGFXClockGating, TF_KhwTX10_RestoreSclkPwrmgtCntl},
    {nullptr, TF_KhwTX10_StartDynamicPowerManagement},
    {nullptr, nullptr}};

// Waits for the GUI engine to go idle before changing the PCIe lane width.
constexpr KHM_MasterTableItem kLaneWidthList[] = {
    {nullptr, TF_KHM_WaitForGuiIdle}, {nullptr, TF_KT_TX10_SetPCIeLaneWidth}, {nullptr, nullptr}};

// Enabling reprograms the DPM parameters and level 0, then starts DPM; the GFX activity interrupts
// are set up only under GFX clock gating.
constexpr KHM_MasterTableItem kEnableList[] = {{nullptr, TF_KhwTX10_ExitIfPowerManagementEnabled},
                                               {nullptr, TF_KhwTX10_InitializeDPMParameters},
                                               {KHM_CondGFXClockGating, TF_KhwTX10_SetupGFXActivityInterrupts},
                                               {nullptr, TF_KhwTX10_StartDynamicPowerManagement},
                                               {nullptr, nullptr}};

// Undoes the enable list in reverse: the interrupts are cleaned up first, then DPM stops.
constexpr KHM_MasterTableItem kDisableList[] = {{KHM_CondGFXClockGating, TF_KhwTX10_CleanupGFXActivityInterrupts},
                                                {nullptr, TF_KhwTX10_StopDynamicPowerManagement},
                                                {nullptr, nullptr}};

constexpr KHM_MasterTableItem kGfxClockOnList[] = {{KHM_CondGFXClockGating, TF_KhwTX10_GFXClockOn},
                                                   {nullptr, nullptr}};
constexpr KHM_MasterTableItem kGfxClockOffList[] = {{KHM_CondGFXClockGating, TF_KhwTX10_GFXClockOff},
                                                    {nullptr, nullptr}};

constexpr KHM_MasterTableHeader kSetupTable = {0, 0, kSetupList};
// Both set-power-state tables use the same list and storage size and differ only in the added
// KHM_TableFlag_SyncModeFour.
constexpr KHM_MasterTableHeader kSetPowerStateTable = {sizeof(KhwTX10SetPowerStateStorage),
                                                       KHM_TableFlag_Synchronized, kSetPowerStateList};
constexpr KHM_MasterTableHeader kSetPowerStateDeferrableTable = {
    sizeof(KhwTX10SetPowerStateStorage), KHM_TableFlag_Synchronized | KHM_TableFlag_SyncModeFour, kSetPowerStateList};
constexpr KHM_MasterTableHeader kLaneWidthTable = {0, KHM_TableFlag_Synchronized | KHM_TableFlag_SyncModeFour,
                                                   kLaneWidthList};
constexpr KHM_MasterTableHeader kEnableTable = {0, 0, kEnableList};
constexpr KHM_MasterTableHeader kDisableTable = {0, 0, kDisableList};
constexpr KHM_MasterTableHeader kGfxClockOnTable = {0, 0, kGfxClockOnList};
constexpr KHM_MasterTableHeader kGfxClockOffTable = {0, 0, kGfxClockOffList};

// Back-end private data stored in the manager; it is null before it is allocated and after it is
// released.
KhwTX10Private* Private(KHM_HwMgr* hwMgr) { return static_cast<KhwTX10Private*>(hwMgr->pBackEndPrivateData); }

// The tables in the order the back end builds them; the last two live in
// the private data.
struct TableRow {
  // Exactly one of table and privateTable is non-null in each row, and TableOf uses whichever is
  // set.
  KHM_RuntimeTable KHM_HwMgr::*table;
  KHM_RuntimeTable KhwTX10Private::*privateTable;
  const KHM_MasterTableHeader* list;
};

// The three KHM_GenericTable_ReturnOK rows give those manager operations tables that only report
// OK.
constexpr TableRow kTables[] = {
    {&KHM_HwMgr::setupAsicTable, nullptr, &kSetupTable},
    {&KHM_HwMgr::powerDownAsicTable, nullptr, &KHM_GenericTable_ReturnOK},
    {&KHM_HwMgr::setPowerStateTable, nullptr, &kSetPowerStateTable},
    {&KHM_HwMgr::setPowerStateDeferrableTable, nullptr, &kSetPowerStateDeferrableTable},
    {&KHM_HwMgr::setPCIeLaneWidthTable, nullptr, &kLaneWidthTable},
    {&KHM_HwMgr::enableDynamicStateManagementTable, nullptr, &kEnableTable},
    {&KHM_HwMgr::disableDynamicStateManagementTable, nullptr, &kDisableTable},
    {&KHM_HwMgr::restrictPerformanceLevelsTable, nullptr, &KHM_GenericTable_ReturnOK},
    {&KHM_HwMgr::displayConfigurationChangedTable, nullptr, &KHM_GenericTable_ReturnOK},
    {nullptr, &KhwTX10Private::gfxClockOnTable, &kGfxClockOnTable},
    {nullptr, &KhwTX10Private::gfxClockOffTable, &kGfxClockOffTable},
};

KHM_RuntimeTable* TableOf(KHM_HwMgr* hwMgr, const TableRow& row) {
  return row.table != nullptr ? &(hwMgr->*row.table) : &(Private(hwMgr)->*row.privateTable);
}

// Only level 0 of the activity designation exists, matching the single level set in Install. The
// && stops at the first failed Check, so one bad call reports at most one message.
bool LevelArgumentsValid(uint32_t designation, uint32_t levelIndex) {
  return Check(levelIndex == 0, "(0 == performanceLevelIndex)", "Invalid Input!") &&
         Check(designation == KHM_PerformanceLevelDesignation_Activity,
               "(KHM_PerformanceLevelDesignation_Activity == performanceLevelDesignation)", "Invalid Input!");
}

// The {current, new} pair of a set-power-state run, or null (reported).
const KHM_PowerStateChange* Change(const void* input) {
  // Reports a null input, then returns it anyway, so callers must still test the result for null.
  Check(input != nullptr, "(NULL != pInput)", kInvalidParameter);
  return static_cast<const KHM_PowerStateChange*>(input);
}
const KhwTX10PowerState* Current(const KHM_PowerStateChange* change) {
  return cast_const_TX10PowerState(change->currentState);
}
const KhwTX10PowerState* Next(const KHM_PowerStateChange* change) { return cast_const_TX10PowerState(change->newState); }

// Like Change: reports a null storage pointer and returns it unchanged for the caller to test.
KhwTX10SetPowerStateStorage* Storage(void* storage) {
  Check(storage != nullptr, "(NULL != pStorage)", kInvalidParameter);
  return static_cast<KhwTX10SetPowerStateStorage*>(storage);
}

// Reads the flag without reporting; a null storage counts as no memory-clock change, so the
// dependent steps do nothing.
bool MemoryClockChanging(void* storage) {
  const auto* record = static_cast<const KhwTX10SetPowerStateStorage*>(storage);
  return record != nullptr && record->memoryClockChanging != 0;
}

uint32_t GetPowerStateSize(KHM_HwMgr*) { return sizeof(KhwTX10PowerState); }

// Wraps each state's clocks as a one-level array and compares them with a level count of 1.
uint32_t ComparePowerStates(KHM_HwMgr*, const void* state1, const void* state2) {
  const KhwTX10PowerState* a = cast_const_TX10PowerState(state1);
  const KhwTX10PowerState* b = cast_const_TX10PowerState(state2);
  const KHM_LevelClocks first = {a->engineClock, a->memoryClock};
  const KHM_LevelClocks second = {b->engineClock, b->memoryClock};
  return KHM_ComparePowerStateLevels(&first, &second, 1);
}

// Stub hooks. The Not* and No* ones report KT_Result_NotSupported, Never reports 0, and AlwaysSafe
// reports every block as safe.
uint8_t NoBlanking(KHM_HwMgr*, const void*, const void*) { return 0; }
uint8_t Never(KHM_HwMgr*) { return 0; }
uint8_t AlwaysSafe(KHM_HwMgr*, const void*, uint32_t) { return 1; }
KT_Result ReturnOK(KHM_HwMgr*) { return KT_Result_OK; }
KT_Result AcceptGating(KHM_HwMgr*, uint32_t, uint32_t) { return KT_Result_OK; }
KT_Result AcceptCallback(KHM_HwMgr*, KHM_InterruptCallback, void*) { return KT_Result_OK; }
KT_Result NoActivity(KHM_HwMgr*, uint32_t*) { return KT_Result_NotSupported; }
KT_Result NoEventSource(KHM_HwMgr*, uint32_t) { return KT_Result_NotSupported; }
KT_Result NoThrottle(KHM_HwMgr*, KHM_InterruptCallback, void*) { return KT_Result_NotSupported; }
KT_Result NoThrottleToRelease(KHM_HwMgr*) { return KT_Result_NotSupported; }

// Any failure to read the count is reported as zero entries.
uint32_t NumberOfEntries(KHM_HwMgr* hwMgr) {
  uint32_t count = 0;
  return KT_Tables_GetNumberOfKinetraTableEntries(hwMgr, &count) == KT_Result_OK ? count : 0;
}

// The hardware state is stamped with the TX10 size and magic first, so the cast in the callback
// passes its type check.
KT_Result GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state) {
  KHM_StartHardwareState(hwMgr, state->hardware, sizeof(KhwTX10PowerState), KhwTX10_Magic);
  const KT_Result result =
      KT_Tables_GetKinetraTableEntry(hwMgr, index, state, KhwTX10_GetKinetraTableEntryCallBackFunction);
  // Moves the VXC classification to the internal bit; e.g. flags 0x201 become 0x401. This runs
  // even when reading the entry failed, and the read's result is still returned.
  if ((state->internalFlags & kClassificationVXC) != 0) {
    state->internalFlags = (state->internalFlags & ~kClassificationVXC) | kClassificationVXCInternal;
  }
  return result;
}

KT_Result RegisterThermalInterrupt(KHM_HwMgr* hwMgr, const KHM_ThermalInterruptInfo* info) {
  KECI_InterruptRecord& record = Private(hwMgr)->thermalInterrupt;
  // The record lives in the private data, not on the stack, because it stays registered after this
  // call and unregistering passes the same record.
  record = {{info->word0, info->word1, 0}, nullptr, nullptr};
  return KECI_RegisterInterrupt(hwMgr->pKECI, &record, kThermalSource, 0);
}

KT_Result UnregisterThermalInterrupt(KHM_HwMgr* hwMgr) {
  return KECI_UnregisterInterrupt(hwMgr->pKECI, &Private(hwMgr)->thermalInterrupt, kThermalSource);
}

KT_Result SetPerformanceLevel(KHM_HwMgr*, void* state, uint32_t designation, uint32_t levelIndex,
                              const KHM_PerformanceLevel* level) {
  KhwTX10PowerState* tx10 = cast_TX10PowerState(state);
  if (!LevelArgumentsValid(designation, levelIndex)) return KT_Result_BadInput;
  tx10->engineClock = level->engineClock;
  tx10->memoryClock = level->memoryClock;
  tx10->vddc = static_cast<uint16_t>(level->vddc);
  return KT_Result_OK;
}

KT_Result GetPerformanceLevel(KHM_HwMgr*, const void* state, uint32_t designation, uint32_t levelIndex,
                              KHM_PerformanceLevel* level) {
  const KhwTX10PowerState* tx10 = cast_const_TX10PowerState(state);
  if (!LevelArgumentsValid(designation, levelIndex)) return KT_Result_BadInput;
  level->engineClock = tx10->engineClock;
  level->memoryClock = tx10->memoryClock;
  level->vddc = tx10->vddc;
  return KT_Result_OK;
}

// Reports the state's single level, always as activity level 0.
KT_Result GetCurrentPerformanceSettings(KHM_HwMgr*, const void* state, KHM_PerformanceLevel* level,
                                        uint32_t* designation, uint32_t* levelIndex) {
  const KhwTX10PowerState* tx10 = cast_const_TX10PowerState(state);
  level->engineClock = tx10->engineClock;
  level->memoryClock = tx10->memoryClock;
  level->vddc = tx10->vddc;
  *designation = KHM_PerformanceLevelDesignation_Activity;
  *levelIndex = 0;
  return KT_Result_OK;
}

// A state is equal only when memory clock, engine clock and VDDC all match.
KT_Result CheckStatesEqual(KHM_HwMgr*, const void* stateA, const void* stateB, uint8_t* equal) {
  const KhwTX10PowerState* a = cast_const_TX10PowerState(stateA);
  const KhwTX10PowerState* b = cast_const_TX10PowerState(stateB);
  *equal = a->memoryClock == b->memoryClock && a->engineClock == b->engineClock && a->vddc == b->vddc ? 1 : 0;
  return KT_Result_OK;
}

void InstallHooks(KHM_HwMgr* hwMgr) {
  hwMgr->getPowerStateSize = GetPowerStateSize;
  hwMgr->comparePowerStates = ComparePowerStates;
  hwMgr->isBlankingNeeded = NoBlanking;
  hwMgr->getPCIeLaneWidth = KT_TX10_GetPCIeLaneWidth;
  hwMgr->getKinetraTableEntry = GetKinetraTableEntry;
  hwMgr->getBiosEventInfo = KhwTX10_GetBiosEventInfo;
  hwMgr->writeBiosEventFlag = KhwTX10_WriteBiosEventFlag;
  hwMgr->readBiosEventCode = KhwTX10_ReadBiosEventCode;
  hwMgr->getNumberOfKinetraTableEntries = NumberOfEntries;
  hwMgr->registerThermalInterrupt = RegisterThermalInterrupt;
  hwMgr->unregisterThermalInterrupt = UnregisterThermalInterrupt;
  hwMgr->setAsicBlockGating = AcceptGating;
  hwMgr->isSafeForAsicBlock = AlwaysSafe;
  hwMgr->setPerformanceLevel = SetPerformanceLevel;
  hwMgr->getPerformanceLevel = GetPerformanceLevel;
  hwMgr->getCurrentActivityPercent = NoActivity;
  hwMgr->getCurrentPerformanceSettings = GetCurrentPerformanceSettings;
  hwMgr->getBusParameters = KTPCIeBus_GetBusParameters;
  hwMgr->checkStatesEqual = CheckStatesEqual;
  hwMgr->enableDPMEventSource = NoEventSource;
  hwMgr->disableDPMEventSource = NoEventSource;
  hwMgr->registerExternalThrottleInterrupt = NoThrottle;
  hwMgr->unregisterExternalThrottleInterrupt = NoThrottleToRelease;
  hwMgr->registerCTFInterrupt = AcceptCallback;
  hwMgr->unregisterCTFInterrupt = ReturnOK;
  hwMgr->isHardwareReportedCTFActive = Never;
  hwMgr->isHardwareReportedDCModeActive = Never;
  hwMgr->patchBootState = KT_Tables_PatchBootState;
  hwMgr->getCustomThermalPolicyEntry = KT_Tables_GetCustomThermalPolicyEntry;
  hwMgr->getNumberOfCustomThermalPolicyEntry = KT_Tables_GetNumberOfCustomThermalPolicyEntry;
}

// A nonzero KT_ForceReportTorvex4 registry value leaves caps 12 and 13 unset even when cap 2 is
// enabled.
void SetDescriptor(KHM_HwMgr* hwMgr) {
  KHM_PlatformDescriptor& platform = hwMgr->platformDescriptor;
  platform.hardwareCapabilities = 0x20000400;
  platform.backEndValue0 = 500;
  platform.backEndValue1 = 500;
  // Starts at zero so it reads as not forced when the registry value isn't set.
  uint32_t forceTorvex4 = 0;
  KECI_ReadRegistry(hwMgr->pKECI, "KT_ForceReportTorvex4", &forceTorvex4, 0);
  if (KHM_CapEnabled(platform.platformCaps, kCapTorvex) != 0 && forceTorvex4 == 0) {
    KHM_SetCap(platform.platformCaps, kCapTorvexOnly);
    KHM_SetCap(platform.platformCaps, kCapTorvexReported);
  }
}


// Builds the tables in kTables order and stops at the first failure, leaving any later tables
// unbuilt.
KT_Result BuildTables(KHM_HwMgr* hwMgr) {
  for (const TableRow& row : kTables) {
    const KT_Result result = KHM_ConstructTable(hwMgr, row.list, TableOf(hwMgr, row));
    if (result != KT_Result_OK) return result;
  }
  return KT_Result_OK;
}

// One performance level, both hardware and reported, as every level accessor expects.
void Install(KHM_HwMgr* hwMgr) {
  InstallHooks(hwMgr);
  KHM_PlatformDescriptor& platform = hwMgr->platformDescriptor;
  platform.hardwarePerformanceLevels = 1;
  platform.performanceLevels = 1;
  platform.backEndValue2 = 10;
}

constexpr KHM_BackEndSkeleton kSkeleton = {sizeof(KhwTX10Private), kLongLived, nullptr, KT_Result_InitializationFailed,
    SetDescriptor, nullptr, BuildTables, Install, KhwTX10_UnInitialize};

}  // namespace

extern "C" {

KT_Result KhwTX10_Initialize(KHM_HwMgr* hwMgr) { return KHM_InitializeBackEnd(hwMgr, &kSkeleton); }

// With no private data there is nothing to destroy, so the result is OK.
KT_Result KhwTX10_UnInitialize(KHM_HwMgr* hwMgr) {
  KhwTX10Private* data = Private(hwMgr);
  if (data == nullptr) return KT_Result_OK;
  // A failure to destroy either GFX table is only warned about; the result comes from releasing
  // the private data.
  kt::Warn(KHM_DestroyTable(hwMgr, &data->gfxClockOnTable) == KT_Result_OK, "(KT_Result_OK == result)",
           "Failed to release GFX clock on memory!");
  kt::Warn(KHM_DestroyTable(hwMgr, &data->gfxClockOffTable) == KT_Result_OK, "(KT_Result_OK == result)",
           "Failed to release GFX clock off memory!");
  return KHM_ReleaseBackEndPrivate(hwMgr, kReleaseCondition);
}

// Checks the magic before the cast, so a state stamped for another back end is reported.
KhwTX10PowerState* cast_TX10PowerState(void* hardwareState) {
  KHM_CheckPowerStateType(hardwareState, KhwTX10_Magic, kTypeCondition);
  return static_cast<KhwTX10PowerState*>(hardwareState);
}

const KhwTX10PowerState* cast_const_TX10PowerState(const void* hardwareState) {
  return static_cast<const KhwTX10PowerState*>(KHM_CheckPowerStateType(hardwareState, KhwTX10_Magic, kTypeCondition));
}

// Fills one state from a clock-info entry: a 24-bit engine clock at byte 0, a 24-bit memory clock
// at byte 3, and a voltage word at byte 6 mapped to millivolts.
KT_Result KhwTX10_GetKinetraTableEntryCallBackFunction(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t clockIndex,
                                                       const uint8_t* clockInfo) {
  KhwTX10PowerState* state = cast_TX10PowerState(hardwareState);
  // Each entry carries only one clock level, so only index 0 is accepted.
  if (!Check(clockIndex == 0, "(0 == index)", "Wrong clock index.")) return KT_Result_Failed;
  uint32_t millivolts = 0;
  const KT_Result result =
      KT_VariableVoltage_MapVoltage(hwMgr, KhwTX10EFuse_ReadOneSpareEFuse, kt::Word(clockInfo + 6), &millivolts);
  if (!Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to map VDDC.")) return KT_Result_Failed;
  // The state is written only after the voltage maps, so a failed mapping leaves it unchanged.
  state->memoryClock = kt::Clock24(clockInfo + 3);
  state->engineClock = kt::Clock24(clockInfo);
  state->vddc = static_cast<uint16_t>(millivolts);
  return KT_Result_OK;
}

// Programs DPM level 0 from a state: the engine step, then the memory PLL dividers for level 0,
// and finally a zero voltage-GPIO enable. A divider failure returns before any level-0 PLL field
// is written, but the engine step is already written.
KT_Result KhwTX10_InitializeDPMPowerState(KHM_HwMgr* hwMgr, const KhwTX10PowerState* state) {
  KT_Result result = KhwTX10_WriteDPMEngineStep(hwMgr, state->engineClock);
  if (result != KT_Result_OK) return result;
  KT_QupaCtrl_Dividers d{};

  result = KT_QupaCtrl_GetMemoryClockDividers(hwMgr, state->memoryClock, &d);
  if (!Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to calculate Memory Clock Parameters.")) {
    return result;
  }
  // Each divider goes into its own field of level 0: reference in bits 16-18, feedback in bits
  // 8-15 and post in bits 0-7.
  KhwTX10_WriteMpllFreqLevelForLevelBits16_18(hwMgr, 0, d.pllReferenceDivider);
  KhwTX10_WriteMpllFreqLevelForLevelBits8_15(hwMgr, 0, d.pllFeedbackDivider);
  KhwTX10_WriteMpllFreqLevelForLevelBits0_7(hwMgr, 0, d.pllPostDivider);
  // Bit 19 records an odd feedback divider and is set or cleared every time, so a stale value
  // never remains.
  if (d.oddFeedbackDivider != 0) {
    KhwTX10_SetMpllFreqLevelForLevelBit19(hwMgr, 0);
  } else {
    KhwTX10_ClearMpllFreqLevelForLevelBit19(hwMgr, 0);
  }
  KhwTX10_WriteVoltageGPIOEnable(hwMgr, 0);
  return KT_Result_OK;
}

// The enable table passes a single power state here, not the {current, new} pair. The fixed
// kDpmDefaults are written around the level-0 programming: parameters first, profiles last.
KT_Result TF_KhwTX10_InitializeDPMParameters(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  if (!Check(input != nullptr, "(NULL != pInput)", kInvalidParameter)) return KT_Result_Failed;
  KhwTX10_WriteDPMParameters(hwMgr, &kDpmDefaults);
  KhwTX10_InitializeDPMPowerState(hwMgr, cast_const_TX10PowerState(input));
  KhwTX10_WriteDPMProfiles(hwMgr, &kDpmDefaults);
  return KT_Result_OK;
}

// Writes 1 to the same field of GPIOPAD_MASK and GPIOPAD_EN and 0 to that field of GPIOPAD_A.
KT_Result TF_KhwTX10_ConfigureGPIOPad0(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteRegisterField(hwMgr, mmGPIOPAD_MASK, 0, 1, 1);
  KhwTX10_WriteRegisterField(hwMgr, mmGPIOPAD_EN, 0, 1, 1);
  KhwTX10_WriteRegisterField(hwMgr, mmGPIOPAD_A, 0, 1, 0);
  return KT_Result_OK;
}

// Saved in the private data because the matching restore runs as a later step of the same table,
// under the same condition.
KT_Result TF_KhwTX10_SaveSclkPwrmgtCntl(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  Private(hwMgr)->savedSclkPwrmgtCntl = KHM_ReadRegister(hwMgr, mmSCLK_PWRMGT_CNTL);
  return KT_Result_OK;
}

KT_Result TF_KhwTX10_RestoreSclkPwrmgtCntl(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KHM_WriteRegister(hwMgr, mmSCLK_PWRMGT_CNTL, Private(hwMgr)->savedSclkPwrmgtCntl);
  return KT_Result_OK;
}

// Only raises VDDC; a lower or equal new VDDC is left for TF_KhwTX10_SetVoltage after the clocks
// change.
KT_Result TF_KhwTX10_SetHigherVoltage(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = Change(input);
  if (change == nullptr) return KT_Result_Failed;
  const uint16_t vddc = Next(change)->vddc;
  if (vddc <= Current(change)->vddc) return KT_Result_OK;
  return KT_QupaCtrl_SetVoltage(hwMgr->pKECI, vddc, kVddc);
}

// Skips reprogramming when the engine clock is unchanged.
KT_Result TF_KhwTX10_SetEngineClock(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = Change(input);
  if (change == nullptr) return KT_Result_Failed;
  const uint32_t clock = Next(change)->engineClock;
  if (clock == Current(change)->engineClock) return KT_Result_OK;
  return KT_QupaCtrl_SetEngineClock(hwMgr, clock);
}

// Decides whether this change touches the memory clock. E.g. current 40000 and new 40000 store 0,
// and the display, base-address and memory-clock steps then do nothing.
KT_Result TF_KhwTX10_VerifyMemoryClockChangeStatus(KHM_HwMgr*, const void* input, void*, void* storage, KT_Result) {
  const KHM_PowerStateChange* change = Change(input);
  KhwTX10SetPowerStateStorage* record = Storage(storage);
  if (change == nullptr || record == nullptr) return KT_Result_Failed;
  const uint32_t current = Current(change)->memoryClock;
  const uint32_t next = Next(change)->memoryClock;
  // Both clocks must fit within KT_QupaCtrl_SetClockFreqMask; otherwise the step fails and the
  // flag keeps its earlier value.
  if (!Check((current & ~KT_QupaCtrl_SetClockFreqMask) == 0,
             "(0 == (currentClock & ~(SET_CLOCK_FREQ_MASK)))", "Current clock frequency is out of range!") ||
      !Check((next & ~KT_QupaCtrl_SetClockFreqMask) == 0, "(0 == (newClock & ~(SET_CLOCK_FREQ_MASK)))",
             "New clock frequency is out of range!")) {
    return KT_Result_Failed;
  }
  record->memoryClockChanging = current != next ? 1 : 0;
  return KT_Result_OK;
}

// The display registers are saved in the storage only when the memory clock changes, and the
// restore step uses the same condition.
KT_Result TF_KhwTX10_SaveDisplayBlockRegisters(KHM_HwMgr* hwMgr, const void*, void*, void* storage, KT_Result) {
  KhwTX10SetPowerStateStorage* record = Storage(storage);
  if (record == nullptr) return KT_Result_Failed;
  if (record->memoryClockChanging != 0) KhwTX10_DisplayBlock_SaveRegisters(hwMgr, record->savedCrtcControl);
  return KT_Result_OK;
}

KT_Result TF_KhwTX10_RestoreDisplayBlockRegisters(KHM_HwMgr* hwMgr, const void*, void*, void* storage, KT_Result) {
  KhwTX10SetPowerStateStorage* record = Storage(storage);
  if (record == nullptr) return KT_Result_Failed;
  if (record->memoryClockChanging != 0) KhwTX10_DisplayBlock_RestoreRegisters(hwMgr, record->savedCrtcControl);
  return KT_Result_OK;
}

KT_Result TF_KhwTX10_SetCrtcControlBit24(KHM_HwMgr* hwMgr, const void*, void*, void* storage, KT_Result) {
  if (MemoryClockChanging(storage)) KhwTX10_DisplayBlock_SetCrtcControlBit24(hwMgr);
  return KT_Result_OK;
}

// Saves the PCIe prefetchable base address and writes a copy with both address dwords zeroed, for
// the duration of the memory-clock switch.
KT_Result TF_KhwTX10_ClearPrefetchableBaseAddress(KHM_HwMgr* hwMgr, const void*, void*, void* storage, KT_Result) {
  if (!MemoryClockChanging(storage)) return KT_Result_OK;
  auto* record = static_cast<KhwTX10SetPowerStateStorage*>(storage);
  KT_Result result = KTPCIeBus_GetPrefetchableMemoryBaseAddress(hwMgr, &record->baseAddress);
  // Records whether the read succeeded, so the restore step knows whether baseAddress holds a real
  // value.
  record->baseAddressSaved = result == KT_Result_OK ? 1 : 0;
  if (result == KT_Result_OK) {
    KTPCIeBus_BaseAddress cleared = record->baseAddress;
    cleared.lowDword = 0;
    cleared.highDword = 0;
    result = KTPCIeBus_SetBaseAddress(hwMgr, &cleared);
  }
  return result;
}

// The input is checked first, so a null input fails even when the memory clock is unchanged.
KT_Result TF_KhwTX10_SetMemoryClock(KHM_HwMgr* hwMgr, const void* input, void*, void* storage, KT_Result) {
  const KHM_PowerStateChange* change = Change(input);
  if (change == nullptr) return KT_Result_Failed;
  if (!MemoryClockChanging(storage)) return KT_Result_OK;
  return KT_QupaCtrl_SetMemoryClock(hwMgr, Next(change)->memoryClock);
}

// The counterpart of SetHigherVoltage: only lowers VDDC, after both clocks are set.
KT_Result TF_KhwTX10_SetVoltage(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = Change(input);
  if (change == nullptr) return KT_Result_Failed;
  const uint16_t vddc = Next(change)->vddc;
  if (vddc >= Current(change)->vddc) return KT_Result_OK;
  return KT_QupaCtrl_SetVoltage(hwMgr->pKECI, vddc, kVddc);
}

KT_Result TF_KhwTX10_RestorePrefetchableBaseAddress(KHM_HwMgr* hwMgr, const void*, void*, void* storage, KT_Result) {
  if (!MemoryClockChanging(storage)) return KT_Result_OK;
  const auto* record = static_cast<const KhwTX10SetPowerStateStorage*>(storage);
  // If the earlier read failed there is nothing to write back, so the step fails.
  if (record->baseAddressSaved == 0) return KT_Result_Failed;
  return KTPCIeBus_SetBaseAddress(hwMgr, &record->baseAddress);
}

// Programs DPM level 0 for the new state before the table restarts DPM.
KT_Result TF_KhwTX10_InitDPMState(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = Change(input);
  if (change == nullptr) return KT_Result_Failed;
  return KhwTX10_InitializeDPMPowerState(hwMgr, Next(change));
}

// The interrupt state lives in the private gfxActivity, shared with the cleanup step in the
// disable table.
KT_Result TF_KhwTX10_SetupGFXActivityInterrupts(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return KhwTX10_GFXActivity_SetupInterrupts(hwMgr, &Private(hwMgr)->gfxActivity);
}

KT_Result TF_KhwTX10_CleanupGFXActivityInterrupts(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return KhwTX10_GFXActivity_CleanupInterrupts(hwMgr, &Private(hwMgr)->gfxActivity);
}

}  // extern "C"
