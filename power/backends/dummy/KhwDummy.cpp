/*
 * A back end that answers the manager's hooks mostly with fixed results, keeping
 * KhwDummy_PerformanceLevels levels of engine clock, memory clock and vddc in its own
 * KhwDummy_PowerState. KhwDummy_Initialize hands kSkeleton to KHM_InitializeBackEnd, whose steps
 * here set platform values, read the TN20 system information, build the runtime tables from
 * constant lists and install the hooks. KhwDummy_InitializeThermalController separately builds the
 * two thermal tables and fills the thermal and fan hooks. Per-manager state, the PCIe lane count
 * and a fixed memory clock, lives in the private area that pBackEndPrivateData points to.
 */
#include "power/backends/dummy/KhwDummy.h"

#include "power/core/KHM_BackEndSkeleton.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_Tables.h"

namespace {

using kt::Check;

// The allocation kind of the private data area, passed on through kSkeleton.
constexpr uint32_t kShortLived = 1;
constexpr uint32_t kCapNoPowerConnectorCheck = 5;
constexpr uint32_t kCapTorvexOnly = 12;
constexpr uint8_t kDummyThermalType = 5;
constexpr int32_t kFixedTemperature = 88000;
constexpr uint32_t kMaximumLanes = 16;
// The condition text reported when releasing the private area fails.
constexpr const char* kReleaseCondition =
    "(KT_Result_OK == KECI_ReleaseMemory(pHwMgr->pKECI, pHwMgr->pBackEndPrivateData))";
constexpr const char* kTypeCondition = "(KhwDummy_Magic == pPowerState->magic)";
// Levels in the order two states are compared.
constexpr int kCompareOrder[] = {2, 0, 1};

// Power-state table: the size of one clock-information entry.
constexpr uint32_t kClockInfoSizeField = 7;
// Values of the byte at kClockInfoSizeField that select the clock callback in
// KhwDummy_GetKinetraTableEntry.
constexpr uint8_t kClockInfoTX10 = 16;
constexpr uint8_t kClockInfoTN20 = 20;

// Integrated-system information table (data table 30).
constexpr uint32_t kSystemInfoTable = 30;
// Byte offsets of two dwords in the system-information table; the dword at 20 ends at byte 24,
// which is why kSystemInfoSmallest is the least size accepted.
constexpr uint32_t kSystemInfoMemoryClock = 16;
constexpr uint32_t kSystemInfoBootMemoryClock = 20;
constexpr uint32_t kSystemInfoSmallest = 24;

// One-step lists, each ended by an all-null item.
constexpr KHM_MasterTableItem kLaneWidthList[] = {{nullptr, KhwDummy_TF_SetPCIeLaneWidth}, {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kLaneWidthTable = {0, 0, kLaneWidthList};
constexpr KHM_MasterTableItem kTemperatureList[] = {{nullptr, KhwDummy_TF_SetTemperatureRange}, {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kTemperatureTable = {0, 0, kTemperatureList};

// Reports a missing private area but still returns null, and each caller tests the result.
KhwDummy_PrivateData* Private(KHM_HwMgr* hwMgr) {
  auto* data = static_cast<KhwDummy_PrivateData*>(hwMgr->pBackEndPrivateData);
  Check(data != nullptr, "(NULL != p)", "Missing Private Data Area!");
  return data;
}

bool LevelArgumentsValid(uint32_t designation, uint32_t levelIndex) {
  // Only the activity designation and an index below KhwDummy_PerformanceLevels pass; both the
  // setter and the getter apply this after the power-state type check.
  return Check(levelIndex < KhwDummy_PerformanceLevels, "(3 > performanceLevelIndex)", "Invalid Input!") &&
         Check(designation == KHM_PerformanceLevelDesignation_Activity,
               "(KHM_PerformanceLevelDesignation_Activity == performanceLevelDesignation)", "Invalid Input!");
}

// Fixed answers for hooks the dummy does not model: no blanking, isSafeForAsicBlock always 1,
// registrations accepted, activity not supported, and every fan query failing.
uint8_t ReturnFalse(KHM_HwMgr*) { return 0; }
uint8_t NoBlanking(KHM_HwMgr*, const void*, const void*) { return 0; }
uint8_t AlwaysSafe(KHM_HwMgr*, const void*, uint32_t) { return 1; }
KT_Result ReturnOK(KHM_HwMgr*) { return KT_Result_OK; }
KT_Result AcceptThermalInterrupt(KHM_HwMgr*, const KHM_ThermalInterruptInfo*) { return KT_Result_OK; }
KT_Result AcceptGating(KHM_HwMgr*, uint32_t, uint32_t) { return KT_Result_OK; }
KT_Result AcceptSource(KHM_HwMgr*, uint32_t) { return KT_Result_OK; }
KT_Result AcceptCallback(KHM_HwMgr*, KHM_InterruptCallback, void*) { return KT_Result_OK; }
KT_Result NoActivity(KHM_HwMgr*, uint32_t*) { return KT_Result_NotSupported; }
KT_Result FanFails(KHM_HwMgr*, uint32_t*) { return KT_Result_Failed; }
KT_Result FanSetFails(KHM_HwMgr*, uint32_t) { return KT_Result_Failed; }
KT_Result FanInfoFails(KHM_HwMgr*, KT_FanSpeedInfo*) { return KT_Result_Failed; }

uint32_t NumberOfEntries(KHM_HwMgr* hwMgr) {
  uint32_t count = 0;
  // Zero when the table reader fails, so a missing table looks empty.
  return KT_Tables_GetNumberOfKinetraTableEntries(hwMgr, &count) == KT_Result_OK ? count : 0;
}

KT_Result GetBiosEventInfo(KHM_HwMgr* hwMgr, KHM_BiosEventInfo* info) {
  // Reports no BIOS event: the info is zeroed and KT_Result_OK returned.
  KECI_ZeroMemory(hwMgr->pKECI, info, sizeof *info);
  return KT_Result_OK;
}

KT_Result GetCurrentPerformanceSettings(KHM_HwMgr*, const void* state, KHM_PerformanceLevel* level,
                                        uint32_t* designation, uint32_t* levelIndex) {
  // Always reports level 0 of the state, under the activity designation.
  const KhwDummy_PowerState* dummy = cast_const_DummyPowerState(state);
  level->engineClock = dummy->engineClock[0];
  level->memoryClock = dummy->memoryClock[0];
  level->vddc = dummy->vddc[0];
  *designation = KHM_PerformanceLevelDesignation_Activity;
  *levelIndex = 0;
  return KT_Result_OK;
}

KT_Result GetBusParameters(KHM_HwMgr*, KHM_BusParameters* parameters) {
  *parameters = {2500, kMaximumLanes, kMaximumLanes};
  return KT_Result_OK;
}

KT_Result CheckStatesEqual(KHM_HwMgr*, const void* stateA, const void* stateB, uint8_t* equal) {
  const KhwDummy_PowerState* a = cast_const_DummyPowerState(stateA);
  const KhwDummy_PowerState* b = cast_const_DummyPowerState(stateB);
  bool same = true;
  // Equal only when every level matches in engine clock, memory clock and vddc; vddc counts here,
  // unlike in KhwDummy_ComparePowerStates.
  for (int i = 0; i < KhwDummy_PerformanceLevels; ++i) {
    same = same && a->engineClock[i] == b->engineClock[i] && a->memoryClock[i] == b->memoryClock[i] &&
           a->vddc[i] == b->vddc[i];
  }
  *equal = same ? 1 : 0;
  return KT_Result_OK;
}

KT_Result GetTemperature(KHM_HwMgr*, int32_t* temperature) {
  *temperature = kFixedTemperature;
  return KT_Result_OK;
}

// The tables in the order the back end builds them, each from its list.
struct TableRow {
  KHM_RuntimeTable KHM_HwMgr::*table;
  const KHM_MasterTableHeader* list;
};

// BuildTables builds these in order and stops at the first failure. The two thermal tables are
// absent because KhwDummy_InitializeThermalController builds them, and resetAsic and the
// deferrable set-power-state table stay empty.
constexpr TableRow kTables[] = {
    {&KHM_HwMgr::setupAsicTable, &KHM_GenericTable_ReturnOK},
    {&KHM_HwMgr::powerDownAsicTable, &KHM_GenericTable_ReturnOK},
    {&KHM_HwMgr::setPowerStateTable, &KHM_GenericTable_ReturnOK},
    {&KHM_HwMgr::setPCIeLaneWidthTable, &kLaneWidthTable},
    {&KHM_HwMgr::enableDynamicStateManagementTable, &KHM_GenericTable_ReturnOK},
    {&KHM_HwMgr::disableDynamicStateManagementTable, &KHM_GenericTable_ReturnOK},
    {&KHM_HwMgr::restrictPerformanceLevelsTable, &KHM_GenericTable_ReturnOK},
    {&KHM_HwMgr::displayConfigurationChangedTable, &KHM_GenericTable_ReturnOK},
};

// The thermal and fan hooks come from KhwDummy_InitializeThermalController, and
// notifyHWOfPowerSource is left for KHM_ConditionalInit.
void InstallHooks(KHM_HwMgr* hwMgr) {
  hwMgr->getPowerStateSize = KhwDummy_GetPowerStateSize;
  hwMgr->comparePowerStates = KhwDummy_ComparePowerStates;
  hwMgr->isBlankingNeeded = NoBlanking;
  hwMgr->getPCIeLaneWidth = KhwDummy_GetPCIeLaneWidth;
  hwMgr->getKinetraTableEntry = KhwDummy_GetKinetraTableEntry;
  hwMgr->getBiosEventInfo = GetBiosEventInfo;
  hwMgr->getNumberOfKinetraTableEntries = NumberOfEntries;
  // The two optional thermal-interrupt hooks are filled as well, though KHM_VerifyHwMgr does not
  // require them.
  hwMgr->registerThermalInterrupt = AcceptThermalInterrupt;
  hwMgr->unregisterThermalInterrupt = ReturnOK;
  hwMgr->setAsicBlockGating = AcceptGating;
  hwMgr->isSafeForAsicBlock = AlwaysSafe;
  hwMgr->setPerformanceLevel = KhwDummy_SetPerformanceLevel;
  hwMgr->getPerformanceLevel = KhwDummy_GetPerformanceLevel;
  hwMgr->getCurrentActivityPercent = NoActivity;
  hwMgr->getCurrentPerformanceSettings = GetCurrentPerformanceSettings;
  hwMgr->getBusParameters = GetBusParameters;
  hwMgr->checkStatesEqual = CheckStatesEqual;
  hwMgr->enableDPMEventSource = AcceptSource;
  hwMgr->disableDPMEventSource = AcceptSource;
  hwMgr->registerExternalThrottleInterrupt = AcceptCallback;
  hwMgr->unregisterExternalThrottleInterrupt = ReturnOK;
  hwMgr->registerCTFInterrupt = AcceptCallback;
  hwMgr->unregisterCTFInterrupt = ReturnOK;
  hwMgr->isHardwareReportedCTFActive = ReturnFalse;
  hwMgr->isHardwareReportedDCModeActive = ReturnFalse;
  hwMgr->patchBootState = KT_Tables_PatchBootState;
  hwMgr->getCustomThermalPolicyEntry = KT_Tables_GetCustomThermalPolicyEntry;
  hwMgr->getNumberOfCustomThermalPolicyEntry = KT_Tables_GetNumberOfCustomThermalPolicyEntry;
}

void Describe(KHM_HwMgr* hwMgr) {
  hwMgr->platformDescriptor.backEndValue0 = 375;
  hwMgr->platformDescriptor.backEndValue1 = 525;
}

KT_Result ReadTunables(KHM_HwMgr* hwMgr) {
  // Only TN20 reads the system-information table. Its result is ignored, so a missing table leaves
  // fixedMemoryClockValid at 0 and the start goes on.
  if (hwMgr->chipFamily == KHM_ChipFamily_TN20) KhwDummy_InitSystemInfo_TN20(hwMgr);
  return KT_Result_OK;
}

KT_Result BuildTables(KHM_HwMgr* hwMgr) {
  for (const TableRow& row : kTables) {
    // Tables built before a failure stay built; KHM_UnInitialize destroys them.
    const KT_Result result = KHM_ConstructTable(hwMgr, row.list, &(hwMgr->*row.table));
    if (result != KT_Result_OK) return result;
  }
  return KT_Result_OK;
}

void Install(KHM_HwMgr* hwMgr) {
  InstallHooks(hwMgr);
  KHM_PlatformDescriptor& platform = hwMgr->platformDescriptor;
  KHM_UnsetCap(platform.platformCaps, kCapNoPowerConnectorCheck);
  KHM_SetCap(platform.platformCaps, kCapTorvexOnly);
  // KHM_VerifyHwMgr rejects a manager whose performance-level count is zero.
  platform.performanceLevels = KhwDummy_PerformanceLevels;
  platform.backEndValue2 = 10;
}

// Initial private data: kMaximumLanes PCIe lanes and no fixed memory clock.
constexpr KhwDummy_PrivateData kFreshPrivate = {static_cast<uint8_t>(kMaximumLanes), 0, 0};

// KHM_InitializeBackEnd works from this record: the private area's size, allocation kind and
// initial contents, a result value, and the back end's steps in the order listed.
constexpr KHM_BackEndSkeleton kSkeleton = {sizeof(KhwDummy_PrivateData), kShortLived, &kFreshPrivate, KT_Result_Failed,
    Describe, ReadTunables, BuildTables, Install, KhwDummy_UnInitialize};

}  // namespace

extern "C" {

// The whole start of the back end is KHM_InitializeBackEnd working from kSkeleton.
KT_Result KhwDummy_Initialize(KHM_HwMgr* hwMgr) { return KHM_InitializeBackEnd(hwMgr, &kSkeleton); }

KT_Result KhwDummy_UnInitialize(KHM_HwMgr* hwMgr) { return KHM_ReleaseBackEndPrivate(hwMgr, kReleaseCondition); }

KT_Result KhwDummy_InitializeThermalController(KHM_HwMgr* hwMgr) {
  // Both thermal tables come from the same one-step list, which only checks that its input is
  // non-null.
  KT_Result result = KHM_ConstructTable(hwMgr, &kTemperatureTable, &hwMgr->startThermalControllerTable);
  if (result == KT_Result_OK) result = KHM_ConstructTable(hwMgr, &kTemperatureTable, &hwMgr->setTemperatureRangeTable);
  if (result != KT_Result_OK) return result;
  // The type, cap and hooks are set only after both tables are built.
  hwMgr->thermalControllerType = kDummyThermalType;
  KHM_SetCap(hwMgr->platformDescriptor.platformCaps, KHM_PlatformCaps_ThermalController);
  hwMgr->getTemperature = GetTemperature;
  hwMgr->stopThermalController = ReturnOK;
  hwMgr->uninitializeThermalController = ReturnOK;
  hwMgr->getFanSpeedInfo = FanInfoFails;
  hwMgr->getFanSpeedPercent = FanFails;
  hwMgr->getFanSpeedRPM = FanFails;
  hwMgr->setFanSpeedPercent = FanSetFails;
  hwMgr->setFanSpeedRPM = FanSetFails;
  hwMgr->resetFanSpeedToDefault = ReturnOK;
  return KT_Result_OK;
}

KT_Result KhwDummy_InitSystemInfo_TN20(KHM_HwMgr* hwMgr) {
  auto* data = static_cast<KhwDummy_PrivateData*>(hwMgr->pBackEndPrivateData);
  if (!Check(data != nullptr, "(NULL != pData)", "Missing Private Data Structure!")) return KT_Result_Failed;
  void* copy = nullptr;
  // Fails when the call-out layer fails or gives back no copy; with no copy there is nothing to
  // release.
  if (!Check(KECI_RetrieveBiosDataTable(hwMgr->pKECI, kSystemInfoTable, &copy) == KT_Result_OK && copy != nullptr,
             "(NULL != pSysInfo)", "Could not retrieve the Integrated System Info Table!")) {
    return KT_Result_Failed;
  }
  const auto* info = static_cast<const uint8_t*>(copy);
  // The leading word is the table's size; a size of at least 24 keeps both dwords read below
  // inside the copy, and a smaller table is released before failing.
  if (!Check(kt::Word(info) >= kSystemInfoSmallest, "(pSysInfo->usStructureSize >= 24)",
             "Could not retrieve the Integrated System Info Table!")) {
    KECI_ReleaseMemory(hwMgr->pKECI, copy);
    return KT_Result_Failed;
  }
  // For example, a boot clock dword of 0 and a memory clock dword of 40000 give fixedMemoryClock
  // 40000; a non-zero boot clock wins.
  const uint32_t boot = kt::Dword(info + kSystemInfoBootMemoryClock);
  data->fixedMemoryClock = boot != 0 ? boot : kt::Dword(info + kSystemInfoMemoryClock);
  data->fixedMemoryClockValid = 1;
  // The copy is released on the success path too, and the result of that release becomes the
  // function's result.
  return KECI_ReleaseMemory(hwMgr->pKECI, copy);
}

// KHM_ConditionalInit installs this when the SMC cap is unset, and it always answers
// KT_Result_NotSupported.
KT_Result KhwDummy_NotifyHWOfPowerSource(KHM_HwMgr*, uint32_t) { return KT_Result_NotSupported; }

KhwDummy_PowerState* cast_DummyPowerState(void* hardwareState) {
  // Checks the magic that KHM_StartHardwareState stamped, reporting kTypeCondition on a mismatch.
  KHM_CheckPowerStateType(hardwareState, KhwDummy_Magic, kTypeCondition);
  return static_cast<KhwDummy_PowerState*>(hardwareState);
}

const KhwDummy_PowerState* cast_const_DummyPowerState(const void* hardwareState) {
  return static_cast<const KhwDummy_PowerState*>(KHM_CheckPowerStateType(hardwareState, KhwDummy_Magic, kTypeCondition));
}

uint32_t KhwDummy_GetPowerStateSize(KHM_HwMgr*) { return sizeof(KhwDummy_PowerState); }

uint32_t KhwDummy_ComparePowerStates(KHM_HwMgr*, const void* state1, const void* state2) {
  const KhwDummy_PowerState* a = cast_const_DummyPowerState(state1);
  const KhwDummy_PowerState* b = cast_const_DummyPowerState(state2);
  // Pairs are laid out in kCompareOrder, so level 2 is compared first, then level 0, then level 1;
  // vddc takes no part in the comparison.
  KHM_LevelClocks first[KhwDummy_PerformanceLevels];
  KHM_LevelClocks second[KhwDummy_PerformanceLevels];
  for (int i = 0; i < KhwDummy_PerformanceLevels; ++i) {
    const int level = kCompareOrder[i];
    first[i] = {a->engineClock[level], a->memoryClock[level]};
    second[i] = {b->engineClock[level], b->memoryClock[level]};
  }
  return KHM_ComparePowerStateLevels(first, second, KhwDummy_PerformanceLevels);
}

KT_Result KhwDummy_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state) {
  const uint8_t* table = static_cast<const uint8_t*>(hwMgr->pSoftKinetraTable);
  if (!Check(table != nullptr, "(NULL != ppTable)", "Missing Kinetra table.")) return KT_Result_Failed;
  // The hardware state is stamped with the dummy's size and magic before the reader fills it, so
  // the callbacks' type checks pass.
  KHM_StartHardwareState(hwMgr, state->hardware, sizeof(KhwDummy_PowerState), KhwDummy_Magic);
  // For example, a byte of 20 at offset 7 of the soft table selects the TN20 callback and 16 the
  // TX10 one; any other value fails.
  switch (table[kClockInfoSizeField]) {
    case kClockInfoTN20:
      return KT_Tables_GetKinetraTableEntry(hwMgr, index, state,
                                            KhwDummy_GetKinetraTableEntryCallBackFunction_TN20ClockInfo);
    case kClockInfoTX10:
      return KT_Tables_GetKinetraTableEntry(hwMgr, index, state,
                                            KhwDummy_GetKinetraTableEntryCallBackFunction_TX10ClockInfo);
    default:
      Check(false, "FALSE", "Unknowm ClockInfo structure.");
      return KT_Result_Failed;
  }
}

KT_Result KhwDummy_GetKinetraTableEntryCallBackFunction_TX10ClockInfo(KHM_HwMgr*, void* hardwareState,
                                                                      uint32_t clockIndex, const uint8_t* clockInfo) {
  KhwDummy_PowerState* state = cast_DummyPowerState(hardwareState);
  if (!Check(clockIndex < KhwDummy_PerformanceLevels, "FALSE", "Wrong clock index.")) return KT_Result_Failed;
  // Each clock index fills its own level and every level above it. Read in order 0, 1, 2, each
  // level ends with its own entry, while an entry that gives only index 0 fills all levels alike.
  for (uint32_t level = clockIndex; level < KhwDummy_PerformanceLevels; ++level) {
    state->engineClock[level] = kt::Clock24(clockInfo);
    state->memoryClock[level] = kt::Clock24(clockInfo + 3);
  }
  return KT_Result_OK;
}

KT_Result KhwDummy_GetKinetraTableEntryCallBackFunction_TN20ClockInfo(KHM_HwMgr*, void* hardwareState,
                                                                      uint32_t clockIndex, const uint8_t* clockInfo) {
  KhwDummy_PowerState* state = cast_DummyPowerState(hardwareState);
  // The TN20 layout has one entry: the memory clock at byte 6 for every level, and the engine
  // clock at byte 0 for level 0 and at byte 3 for every level above it.
  if (!Check(clockIndex == 0, "(0 == index)", "Wrong clock index.")) return KT_Result_Failed;
  for (uint32_t level = 0; level < KhwDummy_PerformanceLevels; ++level) {
    state->memoryClock[level] = kt::Clock24(clockInfo + 6);
    state->engineClock[level] = kt::Clock24(clockInfo + (level == 0 ? 0 : 3));
  }
  return KT_Result_OK;
}

KT_Result KhwDummy_SetPerformanceLevel(KHM_HwMgr*, void* state, uint32_t designation, uint32_t levelIndex,
                                       const KHM_PerformanceLevel* level) {
  KhwDummy_PowerState* dummy = cast_DummyPowerState(state);
  // No field is written when the arguments are rejected.
  if (!LevelArgumentsValid(designation, levelIndex)) return KT_Result_BadInput;
  dummy->engineClock[levelIndex] = level->engineClock;
  dummy->memoryClock[levelIndex] = level->memoryClock;
  dummy->vddc[levelIndex] = level->vddc;
  return KT_Result_OK;
}

KT_Result KhwDummy_GetPerformanceLevel(KHM_HwMgr* hwMgr, const void* state, uint32_t designation, uint32_t levelIndex,
                                       KHM_PerformanceLevel* level) {
  const KhwDummy_PowerState* dummy = cast_const_DummyPowerState(state);
  if (!LevelArgumentsValid(designation, levelIndex)) return KT_Result_BadInput;
  level->engineClock = dummy->engineClock[levelIndex];
  level->memoryClock = dummy->memoryClock[levelIndex];
  level->vddc = dummy->vddc[levelIndex];
  const auto* data = static_cast<const KhwDummy_PrivateData*>(hwMgr->pBackEndPrivateData);
  // A fixed memory clock from the TN20 system information overrides the state's own, so every
  // level reads the same memory clock.
  if (data != nullptr && data->fixedMemoryClockValid != 0) level->memoryClock = data->fixedMemoryClock;
  return KT_Result_OK;
}

uint32_t KhwDummy_GetPCIeLaneWidth(KHM_HwMgr* hwMgr) {
  const KhwDummy_PrivateData* data = Private(hwMgr);
  // Zero lanes when the private area is missing.
  return data != nullptr ? data->pcieLanes : 0;
}

KT_Result KhwDummy_TF_SetPCIeLaneWidth(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  KhwDummy_PrivateData* data = Private(hwMgr);
  if (data == nullptr) return KT_Result_Failed;
  // input must point at a uint32_t lane count; for example, 0 or 17 is rejected and the stored
  // count is kept.
  const uint32_t lanes = *static_cast<const uint32_t*>(input);
  if (!Check(lanes >= 1 && lanes <= kMaximumLanes, "((lanes >= 1) && (lanes <= 16))",
             "Invalid number of PCIe Lanes!")) {
    return KT_Result_Failed;
  }
  // The range check keeps the count within a uint8_t.
  data->pcieLanes = static_cast<uint8_t>(lanes);
  return KT_Result_OK;
}

KT_Result KhwDummy_TF_SetTemperatureRange(KHM_HwMgr*, const void* input, void*, void*, KT_Result) {
  // Accepts any non-null range without storing it.
  if (!Check(input != nullptr, "(NULL != range)", "Missing Input!")) return KT_Result_BadInput;
  return KT_Result_OK;
}

}  // extern "C"
