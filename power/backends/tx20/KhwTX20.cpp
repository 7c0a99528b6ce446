/*
 * Sets up the TX20 back end and its power-state hooks. Start-up hands a skeleton to the shared
 * initializer: the private-data size, ReadTunables (registry tunables with defaults), BuildTables
 * (the runtime tables, stopping at the first failure) and InstallHooks (the manager's function
 * pointers and platform settings). A hardware power state holds low, medium and high levels,
 * filled from the power-state table by a per-clock callback and read back or compared by the
 * hooks. Interrupt records and block-gating tables live in the private data, so UnInitialize
 * destroys the tables before releasing it.
 */
#include "power/backends/tx20/KhwTX20.h"

#include "power/readers/KHM_BiosEvents.h"
#include "power/core/KHM_BackEndSkeleton.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KHM_ThermalInterrupts.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_PCIeLanes.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/readers/KT_Tables.h"
#include "power/readers/KTPCIeBus.h"
#include "power/backends/tx20/KhwTX20Registers.h"
#include "power/backends/tx20/KhwTX20Sequences.h"
#include "power/backends/tx20/KhwTX20Smc.h"
#include "power/backends/tx20/KhwTX20StateTable.h"

namespace {

using kt::Check;
using namespace tx20;

constexpr uint32_t kLongLived = 2;
constexpr const char* kReleaseCondition =
    "(KT_Result_OK == KECI_ReleaseMemory(pHwMgr->pKECI, pHwMgr->pBackEndPrivateData))";
constexpr const char* kTypeCondition = "(KhwTX20_Magic == pPowerState->magic)";
// Levels in the order two states are compared.
constexpr uint32_t kCompareOrder[KhwTX20_PerformanceLevels] = {2, 1, 0};
constexpr uint8_t kVddc = 1;
constexpr uint32_t kFirstTX23Revision = 21;
constexpr uint32_t kLastTX23Revision = 40;
constexpr uint8_t kInternalThermalController = 8;
// Bit in a table state's internalFlags that makes GetKinetraTableEntry save the state's low-level
// vddc as acpiVddc.
constexpr uint32_t kAcpiState = 0x800;
// Interrupt source identifiers. Each register call and its unregister call must pass the same
// identifier and the same record.
constexpr uint32_t kExternalThermalSource = 0x80020000;
constexpr uint32_t kThrottleSource = 0x80000001;
constexpr uint32_t kCTFSource = 0xFF00004E;
// Used when the engine clock divider lookup fails, so the stored value is always one more than a
// divider, or this fallback.
constexpr uint32_t kDefaultEngineReferenceDividerPlus1 = 4;

// Clock-information entry of the power-state table.
constexpr uint32_t kEngineClock = 0;
// Byte offsets into one clock-information entry as read by the level callback: vddc is a word at
// byte 6 and the flags a dword at byte 12.
constexpr uint32_t kMemoryClock = 3;
constexpr uint32_t kVddcField = 6;
constexpr uint32_t kFlagsField = 12;

// Bit indexes into platformCaps, read with KHM_CapEnabled and set with KHM_SetCap.
enum : uint32_t {
  kCap9 = 9,
  kCap12 = 12,
  kCap15 = 15,
  kCapDCModeReported = 25,
  kCapNoSetPowerState = 45,
};

// Writable counterpart of KhwTX20_Level: index 0 is low, 1 is medium, and any other value is high,
// so callers must bound the index first.
KhwTX20PerformanceLevel& Level(KhwTX20PowerState* state, uint32_t index) {
  return index == 0 ? state->low : index == 1 ? state->medium : state->high;
}

// Compares all five fields, so two states can be unequal here while ComparePowerStates, which
// looks only at clocks, calls them equal.
bool LevelsEqual(const KhwTX20PerformanceLevel& a, const KhwTX20PerformanceLevel& b) {
  return a.memoryClock == b.memoryClock && a.engineClock == b.engineClock && a.vddc == b.vddc &&
         a.pcieGen2 == b.pcieGen2 && a.backBias == b.backBias;
}

// The && short-circuits, so the designation is only checked and reported once the index is in
// range. The index bound is the hardware level count that InstallHooks sets.
bool LevelArgumentsValid(KHM_HwMgr* hwMgr, uint32_t designation, uint32_t levelIndex) {
  return Check(levelIndex < hwMgr->platformDescriptor.hardwarePerformanceLevels,
               "(pHwMgr->platformDescriptor.hardwarePerformanceLevels > performanceLevelIndex)", "Invalid Input!") &&
         Check(designation == KHM_PerformanceLevelDesignation_Activity,
               "(KHM_PerformanceLevelDesignation_Activity == performanceLevelDesignation)", "Invalid Input!");
}

// Shift binds tighter than &, so this is (register >> bit) & 1, a single bit as 0 or 1.
uint32_t Bit(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bit) { return KHM_ReadRegister(hwMgr, index) >> bit & 1; }

// Pairs a registry key and default with a pointer to a uint32_t member, so one loop can fill any
// field of the private data.
struct Tunable {
  const char* key;
  uint32_t defaultValue;
  uint32_t KhwTX20Private::*field;
};

constexpr Tunable kTunables[] = {
    {"KT_ActivitySamplingInterval", 1000, &KhwTX20Private::activitySamplingInterval},
    {"KT_HighSamplingInterval", 200000, &KhwTX20Private::highSamplingInterval},
    {"KT_TX10ActivityHysteresis", 5, &KhwTX20Private::activityHysteresis},
    {"KT_TX10RaisingLowPercentage", 10, &KhwTX20Private::raisingLowPercentage},
    {"KT_TX10RaisingMediumPercentage", 25, &KhwTX20Private::raisingMediumPercentage},
    {"KT_TX10LoweringHighPercentage", 25, &KhwTX20Private::loweringHighPercentage},
    {"KT_TX10LoweringMediumPercentage", 10, &KhwTX20Private::loweringMediumPercentage},
    {"KT_TX10GfxIdleThreshold", 512, &KhwTX20Private::gfxIdleThreshold},
    {"KT_TX10TrendDetection", 0, &KhwTX20Private::trendDetection},
    {"KT_TX10VotingRightsClients", 0x3F, &KhwTX20Private::votingRightsClients},
    {"KT_TX10ThermalProtectCounter", 512, &KhwTX20Private::thermalProtectCounter},
    {"KT_TX10StaticScreenThresholdUnit", 0, &KhwTX20Private::staticScreenThresholdUnit},
    {"KT_TX10StaticScreenThreshold", 200, &KhwTX20Private::staticScreenThreshold},
    {"KT_TX10FreqChangeTimeoutUnit", 0, &KhwTX20Private::freqChangeTimeoutUnit},
    {"KT_TX10FreqChangeTimeout", 1024, &KhwTX20Private::freqChangeTimeout},
    {"KT_MGCGCGTTLocal0", 0, &KhwTX20Private::mgcgLocal0},
    {"KT_MGCGCGTTLocal1", 0, &KhwTX20Private::mgcgLocal1},
    {"KT_MGCGCGTSSMCTRL", 0x55940000, &KhwTX20Private::mgcgSsmCtrl},
};

constexpr Tunable kMpllTunables[] = {
    {"KT_TX10MPLLLockTime", 100, &KhwTX20Private::mpllLockTime},
    {"KT_TX10MPLLResetTime", 150, &KhwTX20Private::mpllResetTime},
};

// Size is passed in bytes for the whole coefficient array. If the read fails, the first
// coefficient becomes 36 and the rest 34.
void ReadCoefficients(KHM_HwMgr* hwMgr, const char* key, uint32_t* coefficients) {
  uint32_t size = KhwTX20_TrendCoefficients * sizeof(uint32_t);
  if (KECI_ReadRegistryBytes(hwMgr->pKECI, key, coefficients, &size) == KT_Result_OK) return;
  coefficients[0] = 36;
  for (uint32_t i = 1; i < KhwTX20_TrendCoefficients; ++i) coefficients[i] = 34;
}

// Fills the private data in order: plain tunables, engine divider, MPLL times, trend coefficients,
// ASPM tunables and the GPIO voltage flag. Each registry read is given its default, and the
// function returns OK whatever the individual reads return.
KT_Result ReadTunables(KHM_HwMgr* hwMgr) {
  KhwTX20Private& data = *KhwTX20_Private(hwMgr);
  for (const Tunable& tunable : kTunables) {
    KECI_ReadRegistry(hwMgr->pKECI, tunable.key, &(data.*tunable.field), tunable.defaultValue);
  }
  KT_QupaCtrl_Dividers dividers = {};
  // Divider for engine clock 0 plus one. For example, a pllReferenceDivider of 1 stores 2, and a
  // failed lookup stores the fallback 4.
  data.engineReferenceDividerPlus1 = KT_QupaCtrl_GetEngineClockDividers(hwMgr, 0, &dividers) == KT_Result_OK
                                         ? dividers.pllReferenceDivider + 1
                                         : kDefaultEngineReferenceDividerPlus1;
  for (const Tunable& tunable : kMpllTunables) {
    KECI_ReadRegistry(hwMgr->pKECI, tunable.key, &(data.*tunable.field), tunable.defaultValue);
  }
  ReadCoefficients(hwMgr, "KT_TX10UpTrendCoef", data.upTrendCoefficients);
  ReadCoefficients(hwMgr, "KT_TX10DownTrendCoef", data.downTrendCoefficients);
  KhwTX20_ReadASPMTunables(hwMgr);
  data.voltageControlledByGPIO = KT_QupaCtrl_IsVoltageControlledByGPIO(hwMgr, kVddc);
  return KT_Result_OK;
}

// A failed count lookup is reported as 0 entries rather than as an error.
uint32_t NumberOfEntries(KHM_HwMgr* hwMgr) {
  uint32_t count = 0;
  return KT_Tables_GetNumberOfKinetraTableEntries(hwMgr, &count) == KT_Result_OK ? count : 0;
}

// Reports that no blanking is needed for any pair of states.
uint8_t NoBlanking(KHM_HwMgr*, const void*, const void*) { return 0; }

// The record is kept in the private data rather than on the stack, so it outlives registration and
// the unregister call can pass the same address.
KT_Result RegisterExternalThermalInterrupt(KHM_HwMgr* hwMgr, const KHM_ThermalInterruptInfo* info) {
  KECI_InterruptRecord& record = KhwTX20_Private(hwMgr)->externalThermalInterrupt;
  record = KHM_ThermalInterruptRecord(info);
  return KECI_RegisterInterrupt(hwMgr->pKECI, &record, kExternalThermalSource, 0);
}
KT_Result UnregisterExternalThermalInterrupt(KHM_HwMgr* hwMgr) {
  return KECI_UnregisterInterrupt(hwMgr->pKECI, &KhwTX20_Private(hwMgr)->externalThermalInterrupt,
                                  kExternalThermalSource);
}

// The internal controller uses two records, one high and one low, both in the private data.
KT_Result RegisterInternalThermalInterrupt(KHM_HwMgr* hwMgr, const KHM_ThermalInterruptInfo* info) {
  KhwTX20Private* data = KhwTX20_Private(hwMgr);
  return KHM_RegisterInternalThermalInterrupts(hwMgr, &data->highThermalInterrupt, &data->lowThermalInterrupt, info);
}
KT_Result UnregisterInternalThermalInterrupt(KHM_HwMgr* hwMgr) {
  KhwTX20Private* data = KhwTX20_Private(hwMgr);
  return KHM_UnregisterInternalThermalInterrupts(hwMgr, &data->highThermalInterrupt, &data->lowThermalInterrupt);
}

KT_Result RegisterExternalThrottleInterrupt(KHM_HwMgr* hwMgr, KHM_InterruptCallback callback, void* argument) {
  return KHM_RegisterCallbackInterrupt(hwMgr, &KhwTX20_Private(hwMgr)->throttle, kThrottleSource,
                                       KhwTX20_InvokeThrottleCallback, callback, argument);
}
KT_Result UnregisterExternalThrottleInterrupt(KHM_HwMgr* hwMgr) {
  return KECI_UnregisterInterrupt(hwMgr->pKECI, &KhwTX20_Private(hwMgr)->throttle.record, kThrottleSource);
}

// When the CTF interrupt is not usable, registration is skipped and reported as success. The
// unregister below tests the same condition, so the two stay paired.
KT_Result RegisterCTFInterrupt(KHM_HwMgr* hwMgr, KHM_InterruptCallback callback, void* argument) {
  if (KhwTX20_IsCTFInterruptUsable(hwMgr) == 0) return KT_Result_OK;
  return KHM_RegisterCallbackInterrupt(hwMgr, &KhwTX20_Private(hwMgr)->ctf, kCTFSource, KhwTX20_InvokeCTFCallback,
                                       callback, argument);
}
KT_Result UnregisterCTFInterrupt(KHM_HwMgr* hwMgr) {
  if (KhwTX20_IsCTFInterruptUsable(hwMgr) == 0) return KT_Result_OK;
  return KECI_UnregisterInterrupt(hwMgr->pKECI, &KhwTX20_Private(hwMgr)->ctf.record, kCTFSource);
}

// Thin adapters that give the DPM and power-source functions the hook signatures installed below.
KT_Result EnableSource(KHM_HwMgr* hwMgr, uint32_t source) { return KhwTX20_EnableDPMEventSource(hwMgr, source); }
KT_Result DisableSource(KHM_HwMgr* hwMgr, uint32_t source) { return KhwTX20_DisableDPMEventSource(hwMgr, source); }
KT_Result NotifyPowerSource(KHM_HwMgr* hwMgr, uint32_t source) { return KhwTX20_NotifyHWOfPowerSource(hwMgr, source); }

// One message per block-gating table, as on/off pairs per block. The order must match the
// blockGating indices and KhwTX20_BlockGatingMasterTables.
constexpr const char* kBlockGatingReleaseFailures[KhwTX20_BlockGatingTables] = {
    "Failed to release QVP clock on memory!",  "Failed to release QVP clock off memory!",
    "Failed to release IDCT clock on memory!", "Failed to release IDCT clock off memory!",
    "Failed to release VXC clock on memory!",  "Failed to release VXC clock off memory!",
    "Failed to release GFX clock on memory!",  "Failed to release GFX clock off memory!",
};

// Each construction runs only while every earlier one succeeded. Tables after the first failure
// are left unbuilt, and that failure is returned.
KT_Result BuildTables(KHM_HwMgr* hwMgr) {
  KT_Result result = KHM_ConstructTable(hwMgr, &KhwTX20_SetupAsicMasterTable, &hwMgr->setupAsicTable);
  if (result == KT_Result_OK) {
    result = KHM_ConstructTable(hwMgr, &KHM_GenericTable_ReturnOK, &hwMgr->powerDownAsicTable);
  }
  // With this cap set, the set-power-state and PCIe-lane-width tables are built from the generic
  // failing table, and restrict-performance-levels from the generic OK table.
  const bool capped = KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, kCapNoSetPowerState) != 0;
  const struct {
    const KHM_MasterTableHeader* list;
    KHM_RuntimeTable* table;
  } steps[] = {
      {capped ? &KHM_GenericTable_Fail : &KhwTX20_SetPowerStateMasterTable, &hwMgr->setPowerStateTable},
      {capped ? &KHM_GenericTable_Fail : &KhwTX20_SetPCIeLaneWidthMasterTable, &hwMgr->setPCIeLaneWidthTable},
      {&KhwTX20_DisableDynamicStateManagementMasterTable, &hwMgr->disableDynamicStateManagementTable},
      {&KhwTX20_EnableDynamicStateManagementMasterTable, &hwMgr->enableDynamicStateManagementTable},
      {&KhwTX20_DisplayConfigurationChangedMasterTable, &hwMgr->displayConfigurationChangedTable},
      {capped ? &KHM_GenericTable_ReturnOK : &KhwTX20_RestrictPerformanceLevelsMasterTable,
       &hwMgr->restrictPerformanceLevelsTable},
  };
  for (const auto& step : steps) {
    if (result == KT_Result_OK) result = KHM_ConstructTable(hwMgr, step.list, step.table);
  }
  for (uint32_t i = 0; i < KhwTX20_BlockGatingTables; ++i) {
    if (result == KT_Result_OK) {
      result = KHM_ConstructTable(hwMgr, &KhwTX20_BlockGatingMasterTables[i], &KhwTX20_Private(hwMgr)->blockGating[i]);
    }
  }
  return result;
}

// The thermal hooks depend on thermalControllerType, and the DC-mode hook depends on the DC-mode
// cap as it stands when this runs. Setting that cap later does not change the hook.
void InstallHooks(KHM_HwMgr* hwMgr) {
  KHM_PlatformDescriptor& platform = hwMgr->platformDescriptor;
  hwMgr->getPowerStateSize = KhwTX20_GetPowerStateSize;
  hwMgr->comparePowerStates = KhwTX20_ComparePowerStates;
  hwMgr->isBlankingNeeded = NoBlanking;
  hwMgr->getPCIeLaneWidth = KT_TX10_GetPCIeLaneWidth;
  hwMgr->getNumberOfKinetraTableEntries = NumberOfEntries;
  hwMgr->getKinetraTableEntry = KhwTX20_GetKinetraTableEntry;
  // Controller type 8 takes the internal high/low pair. Every other type goes through the single
  // external-source record.
  if (hwMgr->thermalControllerType == kInternalThermalController) {
    hwMgr->registerThermalInterrupt = RegisterInternalThermalInterrupt;
    hwMgr->unregisterThermalInterrupt = UnregisterInternalThermalInterrupt;
  } else {
    hwMgr->registerThermalInterrupt = RegisterExternalThermalInterrupt;
    hwMgr->unregisterThermalInterrupt = UnregisterExternalThermalInterrupt;
  }
  hwMgr->setAsicBlockGating = KhwTX20_SetAsicBlockGating;
  hwMgr->isSafeForAsicBlock = KhwTX20_IsSafeForAsicBlock;
  hwMgr->isHardwareReportedDCModeActive = KHM_CapEnabled(platform.platformCaps, kCapDCModeReported) != 0
                                              ? KhwTX20_IsHardwareReportedDCModeActive
                                              : KhwTX20_IsHardwareReportedDCModeNeverActive;
  hwMgr->getBiosEventInfo = KhwTX10_GetBiosEventInfo;
  hwMgr->writeBiosEventFlag = KhwTX10_WriteBiosEventFlag;
  hwMgr->readBiosEventCode = KhwTX10_ReadBiosEventCode;
  hwMgr->setPerformanceLevel = KhwTX20_SetPerformanceLevel;
  hwMgr->getPerformanceLevel = KhwTX20_GetPerformanceLevel;
  hwMgr->getCurrentActivityPercent = KhwTX20_GetCurrentActivityPercent;
  hwMgr->getCurrentPerformanceSettings = KhwTX20_GetCurrentPerformanceSettings;
  hwMgr->getBusParameters = KTPCIeBus_GetBusParameters;
  hwMgr->checkStatesEqual = KhwTX20_CheckStatesEqual;
  hwMgr->enableDPMEventSource = EnableSource;
  hwMgr->disableDPMEventSource = DisableSource;
  hwMgr->registerExternalThrottleInterrupt = RegisterExternalThrottleInterrupt;
  hwMgr->unregisterExternalThrottleInterrupt = UnregisterExternalThrottleInterrupt;
  hwMgr->patchBootState = KT_Tables_PatchBootState;
  hwMgr->notifyHWOfPowerSource = NotifyPowerSource;
  hwMgr->isHardwareReportedCTFActive = KhwTX20_IsHardwareReportedCTFActive;
  hwMgr->registerCTFInterrupt = RegisterCTFInterrupt;
  hwMgr->unregisterCTFInterrupt = UnregisterCTFInterrupt;
  hwMgr->getCustomThermalPolicyEntry = KT_Tables_GetCustomThermalPolicyEntry;
  hwMgr->getNumberOfCustomThermalPolicyEntry = KT_Tables_GetNumberOfCustomThermalPolicyEntry;

  KHM_SetCap(platform.platformCaps, kCap12);
  KHM_SetCap(platform.platformCaps, kCap15);
  // hardwarePerformanceLevels is the bound LevelArgumentsValid checks level indexes against.
  platform.performanceLevels = KhwTX20_PerformanceLevels;
  platform.hardwarePerformanceLevels = KhwTX20_PerformanceLevels;
  platform.backEndValue2 = 10;
  KHM_SetCap(platform.platformCaps, kCap9);
  platform.hardwareCapabilities = 0x20000400;
  platform.backEndValue0 = 500;
  platform.backEndValue1 = 500;
  KHM_SetCap(platform.platformCaps, KHM_PlatformCaps_SMC);
}

// Passed to KHM_InitializeBackEnd: the private-data size together with the tunable, table, hook
// and uninitialize callbacks above.
constexpr KHM_BackEndSkeleton kSkeleton = {sizeof(KhwTX20Private), kLongLived, nullptr, KT_Result_InitializationFailed,
    nullptr, ReadTunables, BuildTables, InstallHooks, KhwTX20_UnInitialize};

}  // namespace

extern "C" {

// Returns whatever pBackEndPrivateData holds, which can be null. UnInitialize and
// GetKinetraTableEntry test for null before using it.
KhwTX20Private* KhwTX20_Private(KHM_HwMgr* hwMgr) { return static_cast<KhwTX20Private*>(hwMgr->pBackEndPrivateData); }

// Inclusive range: revision 20 gives 0, while 21 and 40 give 1.
uint8_t KhwTX20_IsTX23(const KHM_HwMgr* hwMgr) {
  return hwMgr->hwRevision >= kFirstTX23Revision && hwMgr->hwRevision <= kLastTX23Revision ? 1 : 0;
}

KT_Result KhwTX20_Initialize(KHM_HwMgr* hwMgr) { return KHM_InitializeBackEnd(hwMgr, &kSkeleton); }

// The context is the manager itself. The throttle record in its private data is what the shared
// registration filled with the caller's callback and argument.
void KhwTX20_InvokeThrottleCallback(void* hwMgr) {
  KHM_InvokeCallback(&KhwTX20_Private(static_cast<KHM_HwMgr*>(hwMgr))->throttle);
}

void KhwTX20_InvokeCTFCallback(void* hwMgr) {
  KHM_InvokeCallback(&KhwTX20_Private(static_cast<KHM_HwMgr*>(hwMgr))->ctf);
}

// The block-gating tables live in the private data, so they are destroyed before it is released.
KT_Result KhwTX20_UnInitialize(KHM_HwMgr* hwMgr) {
  KhwTX20Private* data = KhwTX20_Private(hwMgr);
  if (data == nullptr) return KT_Result_OK;
  KHM_DestroyBackEndTables(hwMgr, data->blockGating, kBlockGatingReleaseFailures, KhwTX20_BlockGatingTables);
  return KHM_ReleaseBackEndPrivate(hwMgr, kReleaseCondition);
}

KhwTX20PowerState* cast_KhwTX20PowerState(void* hardwareState) {
  KHM_CheckPowerStateType(hardwareState, KhwTX20_Magic, kTypeCondition);
  return static_cast<KhwTX20PowerState*>(hardwareState);
}

const KhwTX20PowerState* cast_const_KhwTX20PowerState(const void* hardwareState) {
  return static_cast<const KhwTX20PowerState*>(KHM_CheckPowerStateType(hardwareState, KhwTX20_Magic, kTypeCondition));
}

// Index 0 gives low, 1 gives medium, and anything else gives high.
const KhwTX20PerformanceLevel* KhwTX20_Level(const KhwTX20PowerState* state, uint32_t index) {
  return index == 0 ? &state->low : index == 1 ? &state->medium : &state->high;
}

uint32_t KhwTX20_GetPowerStateSize(KHM_HwMgr*) { return sizeof(KhwTX20PowerState); }

// Builds engine and memory clock pairs in the order high, medium, low, and the shared comparison
// decides from those alone. Vddc, PCIe and back-bias settings never affect the result.
uint32_t KhwTX20_ComparePowerStates(KHM_HwMgr*, const void* state1, const void* state2) {
  const KhwTX20PowerState* a = cast_const_KhwTX20PowerState(state1);
  const KhwTX20PowerState* b = cast_const_KhwTX20PowerState(state2);
  KHM_LevelClocks first[KhwTX20_PerformanceLevels];
  KHM_LevelClocks second[KhwTX20_PerformanceLevels];
  for (uint32_t i = 0; i < KhwTX20_PerformanceLevels; ++i) {
    const KhwTX20PerformanceLevel& x = *KhwTX20_Level(a, kCompareOrder[i]);
    const KhwTX20PerformanceLevel& y = *KhwTX20_Level(b, kCompareOrder[i]);
    first[i] = {x.engineClock, x.memoryClock};
    second[i] = {y.engineClock, y.memoryClock};
  }
  return KHM_ComparePowerStateLevels(first, second, KhwTX20_PerformanceLevels);
}

KT_Result KhwTX20_CheckStatesEqual(KHM_HwMgr*, const void* stateA, const void* stateB, uint8_t* equal) {
  const KhwTX20PowerState* a = cast_const_KhwTX20PowerState(stateA);
  const KhwTX20PowerState* b = cast_const_KhwTX20PowerState(stateB);
  *equal = LevelsEqual(a->high, b->high) && LevelsEqual(a->medium, b->medium) && LevelsEqual(a->low, b->low) ? 1 : 0;
  return KT_Result_OK;
}

// The hardware state is stamped with size and magic before the table reader fills its levels
// through the callback. The flag and ACPI steps run even when the read failed, and that result is
// still returned.
KT_Result KhwTX20_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state) {
  KHM_StartHardwareState(hwMgr, state->hardware, sizeof(KhwTX20PowerState), KhwTX20_Magic);
  const KT_Result result =
      KT_Tables_GetKinetraTableEntry(hwMgr, index, state, KhwTX20_GetKinetraTableEntryCallBackFunction);
  KhwTX20PowerState* hardware = cast_KhwTX20PowerState(state->hardware);
  // stateFlag is 1 exactly when the state's settingsBit14 is 0.
  hardware->stateFlag = state->settingsBit14 == 0 ? 1 : 0;
  if ((state->internalFlags & kAcpiState) != 0 && hwMgr->pBackEndPrivateData != nullptr) {
    KhwTX20_Private(hwMgr)->acpiVddc = hardware->low.vddc;
  }
  return result;
}

// One clock entry is copied into its own level and every higher level. Entries read in order 0, 1,
// 2 leave each level with its own clocks, while a state with only entry 0 gets that entry in low,
// medium and high. Flags bit 0 gives pcieGen2 and bit 2 gives backBias.
KT_Result KhwTX20_GetKinetraTableEntryCallBackFunction(KHM_HwMgr*, void* hardwareState, uint32_t clockIndex,
                                                       const uint8_t* clockInfo) {
  KhwTX20PowerState* state = cast_KhwTX20PowerState(hardwareState);
  if (!Check(clockIndex < KhwTX20_PerformanceLevels, "FALSE", "Wrong clock index.")) return KT_Result_Failed;
  const uint32_t flags = kt::Dword(clockInfo + kFlagsField);
  const KhwTX20PerformanceLevel level = {
      .memoryClock = kt::Clock24(clockInfo + kMemoryClock),
      .engineClock = kt::Clock24(clockInfo + kEngineClock),
      .vddc = kt::Word(clockInfo + kVddcField),
      .backBias = static_cast<uint8_t>(flags >> 2 & 1),
      .pcieGen2 = static_cast<uint8_t>(flags & 1),
  };
  for (uint32_t index = clockIndex; index < KhwTX20_PerformanceLevels; ++index) Level(state, index) = level;
  return KT_Result_OK;
}

// Only engine clock, memory clock and vddc change; vddc is cut to 16 bits, and pcieGen2 and
// backBias keep their values.
KT_Result KhwTX20_SetPerformanceLevel(KHM_HwMgr* hwMgr, void* state, uint32_t designation, uint32_t levelIndex,
                                      const KHM_PerformanceLevel* level) {
  KhwTX20PowerState* tx20State = cast_KhwTX20PowerState(state);
  if (!LevelArgumentsValid(hwMgr, designation, levelIndex)) return KT_Result_BadInput;
  KhwTX20PerformanceLevel& target = Level(tx20State, levelIndex);
  target.engineClock = level->engineClock;
  target.memoryClock = level->memoryClock;
  target.vddc = static_cast<uint16_t>(level->vddc);
  return KT_Result_OK;
}

KT_Result KhwTX20_GetPerformanceLevel(KHM_HwMgr* hwMgr, const void* state, uint32_t designation, uint32_t levelIndex,
                                      KHM_PerformanceLevel* level) {
  const KhwTX20PowerState* tx20State = cast_const_KhwTX20PowerState(state);
  if (!LevelArgumentsValid(hwMgr, designation, levelIndex)) return KT_Result_BadInput;
  const KhwTX20PerformanceLevel& source = *KhwTX20_Level(tx20State, levelIndex);
  level->engineClock = source.engineClock;
  level->memoryClock = source.memoryClock;
  level->vddc = source.vddc;
  return KT_Result_OK;
}

// Designation is written before the index check, so it is set even when the call fails.
KT_Result KhwTX20_GetCurrentPerformanceSettings(KHM_HwMgr* hwMgr, const void* state, KHM_PerformanceLevel* level,
                                                uint32_t* designation, uint32_t* levelIndex) {
  const KhwTX20PowerState* tx20State = cast_const_KhwTX20PowerState(state);
  *designation = KHM_PerformanceLevelDesignation_Activity;
  // The current level is bits 4-7 of the register. For example, 0x25 gives (0x25 >> 4) & 0xF = 2,
  // the high level; 3 or more fails.
  const uint32_t current = KHM_ReadRegister(hwMgr, mmTARGET_AND_CURRENT_PROFILE_INDEX) >> 4 & 0xF;
  if (current >= KhwTX20_PerformanceLevels) return KT_Result_Failed;
  const KhwTX20PerformanceLevel& source = *KhwTX20_Level(tx20State, current);
  *levelIndex = current;
  level->engineClock = source.engineClock;
  level->memoryClock = source.memoryClock;
  level->vddc = source.vddc;
  return KT_Result_OK;
}

// Both counts are masked to 16 bits, so busy * 200 stays below 2^32. For example, busy 50 over
// period 400 gives 25.
KT_Result KhwTX20_GetCurrentActivityPercent(KHM_HwMgr* hwMgr, uint32_t* percent) {
  const uint32_t period = KHM_ReadRegister(hwMgr, mmCG_ACTIVITY_SAMPLING) & 0xFFFF;
  const uint32_t busy = KHM_ReadRegister(hwMgr, mmCG_BUSY_COUNT) & 0xFFFF;
  *percent = period == 0 ? 0 : busy * 200 / period;
  return KT_Result_OK;
}

// Usable exactly when bit 26 of the thermal control register differs from bit 18 of the straps
// register.
uint8_t KhwTX20_IsCTFInterruptUsable(KHM_HwMgr* hwMgr) {
  return Bit(hwMgr, tx20::mmCG_THERMAL_CTRL, 26) != Bit(hwMgr, tx20::mmCC_RCU_CG_STRAPS, 18) ? 1 : 0;
}

// Bit 25 picks the polarity: when set, pad bit 19 is returned as read; when clear, it is inverted.
uint8_t KhwTX20_IsHardwareReportedCTFActive(KHM_HwMgr* hwMgr) {
  const uint32_t pad = Bit(hwMgr, tx20::mmGPIOPAD_Y, 19);
  return static_cast<uint8_t>(Bit(hwMgr, tx20::mmCG_THERMAL_CTRL, 25) != 0 ? pad : pad ^ 1);
}

// DC mode counts as active when pad bit 0 reads 0.
uint8_t KhwTX20_IsHardwareReportedDCModeActive(KHM_HwMgr* hwMgr) { return Bit(hwMgr, tx20::mmGPIOPAD_Y, 0) == 0 ? 1 : 0; }

uint8_t KhwTX20_IsHardwareReportedDCModeNeverActive(KHM_HwMgr*) { return 0; }

// Integer division: a reference clock of 2700 gives 675 when bit 9 is set.
uint32_t KhwTX20_GetReferenceClock(KHM_HwMgr* hwMgr) {
  const uint32_t referenceClock = KT_QupaCtrl_GetReferenceClock(hwMgr);
  return Bit(hwMgr, mmCG_CLKPIN_CNTL, 9) != 0 ? referenceClock / 4 : referenceClock;
}

// Only power source 0 sends a message to the SMC; other sources return success without one. An SMC
// error becomes KT_Result_Failed.
KT_Result KhwTX20_NotifyHWOfPowerSource(KHM_HwMgr* hwMgr, uint32_t powerSource) {
  if (powerSource != 0) return KT_Result_OK;
  return tx20_SendMessageToSmc(hwMgr, KTSMC_Message_PowerSource0) == KTSMC_Result_OK ? KT_Result_OK
                                                                                    : KT_Result_Failed;
}

}  // extern "C"
