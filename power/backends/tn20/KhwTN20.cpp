/*
 * Implements the TN20 integrated-chip back end on top of the generic back-end skeleton:
 * KhwTN20_Initialize hands a constant skeleton to KHM_InitializeBackEnd, whose stages read
 * tunables, build tables and install hooks. The tunable stage seeds three switching flags (memory
 * clock, voltage, HT link) from platform caps, and the integrated system information table can
 * then only clear them. Power-state entries are read through the Kinetra table callback, which may
 * clear these flags again, so one odd entry turns a feature off for every state. Each hardware
 * power state holds a min and a max performance level, and the set, get, compare and equality
 * hooks all work on that pair while consulting the same shared flags.
 */
#include "power/backends/tn20/KhwTN20.h"

#include "power/readers/KHM_BiosEvents.h"
#include "power/core/KHM_BackEndSkeleton.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_Tables.h"
#include "power/readers/KTPCIeBus.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/readers/KT_Tables.h"
#include "power/backends/tn20/KhwTN20HTLink.h"
#include "power/backends/tn20/KhwTN20SPMemory.h"
#include "power/backends/tn20/KhwTN20Tables.h"
#include "power/backends/tx10/KhwTX10Dpm.h"

namespace {

using kt::Check;

constexpr const char* kInvalidInput = "Invalid Input!";
constexpr uint32_t kLongLived = 2;
// The condition text passed to KHM_CheckPowerStateType by both casts at the end of the file.
constexpr const char* kTypeCondition = "(KhwTN20_Magic == pPowerState->magic)";
// BIOS data table number of the integrated system information table, fetched in
// KhwTN20_GetSystemInfoData.
constexpr uint32_t kSystemInfoTable = 30;
// The next three caps seed voltageSwitching, memoryClockSwitching and updateHTLink in
// ReadTunables; kCapSysInfoFlag3 and kCapAlways are only ever set here, never read.
constexpr uint32_t kCapVoltageSwitching = 33;
constexpr uint32_t kCapMemoryClockSwitching = 34;
constexpr uint32_t kCapVoltageMode3 = 35;
constexpr uint32_t kCapUpdateHTLink = 37;
constexpr uint32_t kCapSysInfoFlag3 = 38;
constexpr uint32_t kCapAlways = 15;
// Platform option that keeps HT link updating enabled even when system-info flag bit 4 is clear.
constexpr uint32_t kOptionHTLink = 14;
// A default HT link frequency below this disables HT link updating in ApplyDerivedRules.
constexpr uint32_t kMinimumLinkFreq = 120000;
// uiLabel forced onto the entry when the chip reports a single power state.
constexpr uint32_t kLabelPerformance = 5;
// Fallback used when KECI fails or reports a zero refresh rate, so KhwTN20_GetRefreshRate never
// returns zero.
constexpr uint32_t kDefaultRefreshRate = 60;

// Throttle registers read here.
constexpr uint32_t kRegC00 = 0xC00;
constexpr uint32_t kRegC1D = 0xC1D;
constexpr uint32_t kRegC1F = 0xC1F;

// A plain cast of the manager's back-end pointer; it yields null when no private data exists,
// which KhwTN20_UnInitialize and KhwTN20_GetSystemInfoData test for.
KhwTN20PrivateData* Private(KHM_HwMgr* hwMgr) { return static_cast<KhwTN20PrivateData*>(hwMgr->pBackEndPrivateData); }

// The system information's fields (byte offsets).
void ReadSystemInfo(KhwTN20PrivateData* d, const uint8_t* info) {
  // Offset 0x14 supplies both the default and the low memory clock; when it is zero, memory
  // switching is turned off and the default comes from 0x10 instead, while the low clock stays 0.
  d->bootEngineClock = kt::Dword(info + 0x04);
  const uint32_t defaultClock = kt::Dword(info + 0x14);
  d->defaultMemoryClock = defaultClock;
  d->lowMemoryClock = defaultClock;
  if (defaultClock == 0) {
    d->memoryClockSwitching = 0;
    d->defaultMemoryClock = kt::Dword(info + 0x10);
  }
  d->highMemoryClock = kt::Dword(info + 0x18);
  // Flag bits 1 to 6 of the dword at 0x34 become one-bit fields; bit 0 and bits above 6 are
  // ignored.
  const uint32_t flags = kt::Dword(info + 0x34);
  d->singlePowerState = (flags >> 1) & 1;
  d->sysInfoFlag2 = (flags >> 2) & 1;
  d->sysInfoFlag3 = (flags >> 3) & 1;
  d->driverProgramsHTLink = (flags >> 4) & 1;
  d->clampHTLinkWidth = (flags >> 5) & 1;
  d->forceHighVddc = (flags >> 6) & 1;
  d->sidePortMemoryType = info[0x48];
  // Only side-port memory types 1 to 3 are kept; any other byte zeroes the type and disables
  // memory clock switching.
  if (d->sidePortMemoryType < 1 || d->sidePortMemoryType > 3) {
    d->sidePortMemoryType = 0;
    d->memoryClockSwitching = 0;
  }
  d->sysInfoVoltageMode3 = kt::Dword(info + 0x50) == 3 ? 1 : 0;
  const uint16_t control = kt::Word(info + 0x54);
  d->nbVoltageControl = control;
  // Bit 15 of the control word is the PWM polarity later used by PwmRangeDefault; the full word is
  // kept as well.
  d->pwmPolarityFlag = (control >> 15) & 1;
  d->nbVoltageHigh = kt::Word(info + 0x56);
  d->nbVoltageLow = kt::Word(info + 0x58);
  d->nbVoltageAux = kt::Word(info + 0x5A);
  d->defaultHTLinkFreq = kt::Dword(info + 0x5C);
  d->minHTLinkWidth = kt::Word(info + 0x60);
  d->maxHTLinkWidth = kt::Word(info + 0x62);
  d->HTLinkFreqSelector2 = kt::Dword(info + 0x6C);
  d->HTLinkFreqSelector1 = kt::Dword(info + 0x70);
}

// Every rule here can only clear a flag or set a cap, never re-enable a switching feature.
void ApplyDerivedRules(KHM_HwMgr* hwMgr, KhwTN20PrivateData* d) {
  // With flag 2 clear, voltage switching needs distinct voltages and a nonzero control word; with
  // it set, both voltages and the control word must be nonzero. Example: flag 2 clear, low = high
  // = 1100 turns switching off.
  if (d->nbVoltageHigh < d->nbVoltageLow) d->voltageSwitching = 0;
  if (d->sysInfoFlag2 == 0) {
    if (d->nbVoltageLow == d->nbVoltageHigh || d->nbVoltageControl == 0) d->voltageSwitching = 0;
  } else if (d->nbVoltageLow == 0 || d->nbVoltageHigh == 0 || d->nbVoltageControl == 0) {
    d->voltageSwitching = 0;
  }
  // Memory switching needs two different nonzero clocks; a zero at offset 0x14 makes the low clock
  // 0 and fails this test.
  if (d->lowMemoryClock == 0 || d->highMemoryClock == 0 || d->lowMemoryClock == d->highMemoryClock) {
    d->memoryClockSwitching = 0;
  }
  if (d->sysInfoFlag3 != 0) KHM_SetCap(hwMgr->platformDescriptor.platformCaps, kCapSysInfoFlag3);
  // HT link updating survives only if the table lets the driver program the link or the platform
  // option is on, and also the default frequency is at least 120000 and selector 2 is not below
  // selector 1.
  if (d->driverProgramsHTLink == 0 && KECI_IsPlatformOptionEnabled(hwMgr->pKECI, kOptionHTLink) == 0) {
    d->updateHTLink = 0;
  }
  if (d->defaultHTLinkFreq < kMinimumLinkFreq || d->HTLinkFreqSelector2 < d->HTLinkFreqSelector1) {
    d->updateHTLink = 0;
  }
}

// The value is preset to the default before the registry read, and the read's result is not
// checked.
void Read(KHM_HwMgr* hwMgr, const char* key, uint32_t* value, uint32_t defaultValue) {
  *value = defaultValue;
  KECI_ReadRegistry(hwMgr->pKECI, key, value, defaultValue);
}

// Reads keys[i] into values[i] for count entries, all with the same default.
void ReadKeys(KHM_HwMgr* hwMgr, const char* const* keys, uint32_t* values, uint32_t defaultValue, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) Read(hwMgr, keys[i], &values[i], defaultValue);
}

// Ranges 0 and 1 take the low default, 2 and 3 the high. With flag 2 set the result is 5 or 9
// whatever the polarity; otherwise polarity picks which side gets 0x1A and which gets 0. Example:
// polarity clear, flag 2 clear, range 3 gives 0.
uint32_t PwmRangeDefault(const KhwTN20PrivateData* d, uint32_t range) {
  const bool low = range < 2;
  if (d->pwmPolarityFlag != 0) {
    if (low) return d->sysInfoFlag2 != 0 ? 5 : 0;
    return d->sysInfoFlag2 != 0 ? 9 : 0x1A;
  }
  if (low) return d->sysInfoFlag2 != 0 ? 5 : 0x1A;
  return d->sysInfoFlag2 != 0 ? 9 : 0;
}

// Fixed-answer hooks: no blanking, 16 PCIe lanes, never in DC or CTF mode, always safe for block
// gating, thermal and CTF registration accepted without doing anything, DPM event sources and
// external throttling unsupported.
uint32_t GetPowerStateSize(KHM_HwMgr*) { return sizeof(KhwTN20PowerState); }
uint8_t NoBlanking(KHM_HwMgr*, const void*, const void*) { return 0; }
uint32_t SixteenLanes(KHM_HwMgr*) { return 16; }
uint8_t Never(KHM_HwMgr*) { return 0; }
uint8_t AlwaysSafe(KHM_HwMgr*, const void*, uint32_t) { return 1; }
KT_Result AcceptInterrupt(KHM_HwMgr*, const KHM_ThermalInterruptInfo*) { return KT_Result_OK; }
KT_Result ReturnOK(KHM_HwMgr*) { return KT_Result_OK; }
KT_Result AcceptCallback(KHM_HwMgr*, KHM_InterruptCallback, void*) { return KT_Result_OK; }
KT_Result NoEventSource(KHM_HwMgr*, uint32_t) { return KT_Result_NotSupported; }
KT_Result NoThrottle(KHM_HwMgr*, KHM_InterruptCallback, void*) { return KT_Result_NotSupported; }
KT_Result NoThrottleToRelease(KHM_HwMgr*) { return KT_Result_NotSupported; }

// A single-power-state chip always reports one entry; a failed count query reports zero entries.
uint32_t NumberOfEntries(KHM_HwMgr* hwMgr) {
  if (Private(hwMgr)->singlePowerState != 0) return 1;
  uint32_t count = 0;
  return KT_Tables_GetNumberOfKinetraTableEntries(hwMgr, &count) == KT_Result_OK ? count : 0;
}

KT_Result GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state) {
  // Stamping size and magic before the table read lets the casts inside the callback pass their
  // type check.
  KHM_StartHardwareState(hwMgr, state->hardware, sizeof(KhwTN20PowerState), KhwTN20_Magic);
  const KT_Result result =
      KT_Tables_GetKinetraTableEntry(hwMgr, index, state, KhwTN20_GetKinetraTableEntryCallBackFunction);
  // The label is forced after the read, even when the read failed.
  if (Private(hwMgr)->singlePowerState != 0) state->uiLabel = kLabelPerformance;
  return result;
}

KT_Result PatchBootState(KHM_HwMgr* hwMgr, void* hardwareState) {
  KhwTN20PowerState* state = cast_KhwTN20PowerState(hardwareState);
  const KhwTN20PrivateData* d = Private(hwMgr);
  // The brace list fills the level's fields in declaration order; min is then a copy that differs
  // only in using the minimum HT link width.
  state->max = {d->defaultMemoryClock, d->bootEngineClock, d->defaultHTLinkFreq, 2, d->maxHTLinkWidth};
  state->min = state->max;
  state->min.HTLinkWidth = d->minHTLinkWidth;
  return KT_Result_OK;
}

// Only indices 0 (min) and 1 (max) and only the Activity designation pass; Check reports whichever
// test fails first.
bool LevelArgumentsValid(uint32_t designation, uint32_t levelIndex) {
  return Check(levelIndex < 2, "(2 > performanceLevelIndex)", kInvalidInput) &&
         Check(designation == KHM_PerformanceLevelDesignation_Activity,
               "(KHM_PerformanceLevelDesignation_Activity == performanceLevelDesignation)", kInvalidInput);
}

KT_Result SetPerformanceLevel(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t designation, uint32_t levelIndex,
                              const KHM_PerformanceLevel* level) {
  KhwTN20PowerState* state = cast_KhwTN20PowerState(hardwareState);
  if (!LevelArgumentsValid(designation, levelIndex)) return KT_Result_BadInput;
  const KhwTN20PrivateData* d = Private(hwMgr);
  // Memory clock and HT link settings go into both levels whatever the index, so setting level 1
  // also overwrites level 0's memory clock; only the engine clock goes into the indexed level, and
  // vddcLevel is left unchanged.
  const uint32_t memory = d->memoryClockSwitching != 0 ? level->memoryClock : d->defaultMemoryClock;
  state->min.memoryClock = state->max.memoryClock = memory;
  if (d->updateHTLink != 0) {
    state->min.HTLinkFreq = state->max.HTLinkFreq = level->extra0;
    state->min.HTLinkWidth = state->max.HTLinkWidth = level->extra1;
  } else {
    state->min.HTLinkFreq = state->max.HTLinkFreq = d->defaultHTLinkFreq;
    state->min.HTLinkWidth = d->minHTLinkWidth;
    state->max.HTLinkWidth = d->maxHTLinkWidth;
  }
  (levelIndex == 0 ? state->min : state->max).engineClock = level->engineClock;
  return KT_Result_OK;
}

KT_Result GetPerformanceLevel(KHM_HwMgr* hwMgr, const void* hardwareState, uint32_t designation, uint32_t levelIndex,
                              KHM_PerformanceLevel* level) {
  const KhwTN20PowerState* state = cast_const_KhwTN20PowerState(hardwareState);
  if (!LevelArgumentsValid(designation, levelIndex)) return KT_Result_BadInput;
  const KhwTN20PrivateData* d = Private(hwMgr);
  // Mirrors SetPerformanceLevel: vddc is always reported as 0, and with HT link updating off the
  // width is the maximum even for level 0.
  const KhwTN20PerformanceLevel& indexed = levelIndex == 0 ? state->min : state->max;
  level->engineClock = indexed.engineClock;
  level->memoryClock = d->memoryClockSwitching != 0 ? indexed.memoryClock : d->defaultMemoryClock;
  level->vddc = 0;
  level->extra0 = d->updateHTLink != 0 ? indexed.HTLinkFreq : d->defaultHTLinkFreq;
  level->extra1 = d->updateHTLink != 0 ? indexed.HTLinkWidth : d->maxHTLinkWidth;
  return KT_Result_OK;
}

// Width and frequency come in the order opposite to the performance levels'
// (only their product is used).
KT_Result GetCurrentPerformanceSettings(KHM_HwMgr* hwMgr, const void* hardwareState, KHM_PerformanceLevel* level,
                                        uint32_t* designation, uint32_t* levelIndex) {
  // Always reports Activity level 0, with the engine clock measured from the SPLL rather than
  // taken from the state.
  const KhwTN20PowerState* state = cast_const_KhwTN20PowerState(hardwareState);
  *designation = KHM_PerformanceLevelDesignation_Activity;
  *levelIndex = 0;
  const uint32_t spll = KHM_ReadRegister(hwMgr, mmCG_SPLL_FUNC_CNTL);
  const uint32_t feedback = KHM_ReadRegister(hwMgr, kRegC1D) & 0xFFF;
  // Post divider is the sum of two 4-bit fields plus 2, and the reference divider is a 3-bit field
  // plus 1. Example: fields 1 and 1, reference field 0, feedback 100 and reference clock 10000
  // give 10000 * 100 / (4 * 1) = 250000.
  const uint32_t post = ((spll >> 16) & 0xF) + ((spll >> 20) & 0xF) + 2;
  const uint32_t reference = ((spll >> 2) & 7) + 1;
  level->engineClock = KT_QupaCtrl_GetReferenceClock(hwMgr) * feedback / (post * reference);
  level->memoryClock = state->max.memoryClock;
  level->vddc = 0;
  level->extra0 = state->max.HTLinkWidth;
  level->extra1 = state->max.HTLinkFreq;
  return KT_Result_OK;
}

// Unlike KhwTN20_ComparePowerStates, equality also requires matching vddcLevel, in both min and
// max.
KT_Result CheckStatesEqual(KHM_HwMgr*, const void* stateA, const void* stateB, uint8_t* equal) {
  const KhwTN20PowerState* a = cast_const_KhwTN20PowerState(stateA);
  const KhwTN20PowerState* b = cast_const_KhwTN20PowerState(stateB);
  const auto same = [](const KhwTN20PerformanceLevel& x, const KhwTN20PerformanceLevel& y) {
    return x.memoryClock == y.memoryClock && x.engineClock == y.engineClock && x.HTLinkFreq == y.HTLinkFreq &&
           x.vddcLevel == y.vddcLevel && x.HTLinkWidth == y.HTLinkWidth;
  };
  *equal = same(a->min, b->min) && same(a->max, b->max) ? 1 : 0;
  return KT_Result_OK;
}

// Most hooks are this file's stubs and handlers; BIOS events reuse the TX10 functions and
// thermal-policy entries come from the shared table reader.
void InstallHooks(KHM_HwMgr* hwMgr) {
  hwMgr->getPowerStateSize = GetPowerStateSize;
  hwMgr->comparePowerStates = KhwTN20_ComparePowerStates;
  hwMgr->isBlankingNeeded = NoBlanking;
  hwMgr->getPCIeLaneWidth = SixteenLanes;
  hwMgr->getNumberOfKinetraTableEntries = NumberOfEntries;
  hwMgr->getKinetraTableEntry = GetKinetraTableEntry;
  hwMgr->registerThermalInterrupt = AcceptInterrupt;
  hwMgr->unregisterThermalInterrupt = ReturnOK;
  hwMgr->setAsicBlockGating = KhwTN20_SetAsicBlockGating;
  hwMgr->isSafeForAsicBlock = AlwaysSafe;
  hwMgr->isHardwareReportedDCModeActive = Never;
  hwMgr->getBiosEventInfo = KhwTX10_GetBiosEventInfo;
  hwMgr->writeBiosEventFlag = KhwTX10_WriteBiosEventFlag;
  hwMgr->readBiosEventCode = KhwTX10_ReadBiosEventCode;
  hwMgr->setPerformanceLevel = SetPerformanceLevel;
  hwMgr->getPerformanceLevel = GetPerformanceLevel;
  hwMgr->getCurrentActivityPercent = KhwTN20_GetCurrentActivityPercent;
  hwMgr->getCurrentPerformanceSettings = GetCurrentPerformanceSettings;
  hwMgr->getBusParameters = KTPCIeBus_GetBusParameters;
  hwMgr->checkStatesEqual = CheckStatesEqual;
  hwMgr->enableDPMEventSource = NoEventSource;
  hwMgr->disableDPMEventSource = NoEventSource;
  hwMgr->registerExternalThrottleInterrupt = NoThrottle;
  hwMgr->unregisterExternalThrottleInterrupt = NoThrottleToRelease;
  hwMgr->patchBootState = PatchBootState;
  hwMgr->isHardwareReportedCTFActive = Never;
  hwMgr->registerCTFInterrupt = AcceptCallback;
  hwMgr->unregisterCTFInterrupt = ReturnOK;
  hwMgr->getCustomThermalPolicyEntry = KT_Tables_GetCustomThermalPolicyEntry;
  hwMgr->getNumberOfCustomThermalPolicyEntry = KT_Tables_GetNumberOfCustomThermalPolicyEntry;
}

void SetDescriptor(KHM_HwMgr* hwMgr) {
  KHM_PlatformDescriptor& platform = hwMgr->platformDescriptor;
  // Two performance levels, matching the two indices LevelArgumentsValid accepts.
  platform.performanceLevels = 2;
  platform.backEndValue2 = 10;
  platform.backEndValue0 = 500;
  platform.backEndValue1 = 500;
  platform.hardwarePerformanceLevels = 2;
  platform.hardwareCapabilities = 0x20000400;
}

// Each step only while the ones before succeeded.
KT_Result BuildTables(KHM_HwMgr* hwMgr) {
  KT_Result result = KhwTN20_InitializeMemoryClockSwitching(hwMgr);
  if (result == KT_Result_OK) result = KhwTN20_InitializeUpdateHTLinkSettings(hwMgr);
  if (result == KT_Result_OK) result = KhwTN20_ConstructRuntimeTables(hwMgr);
  if (result == KT_Result_OK) result = KhwTN20_ClockGating_Initialize(hwMgr);
  return result;
}

// The caps must be read first: the system info read only clears these flags, so seeding them
// afterwards would undo the derived rules.
KT_Result ReadTunables(KHM_HwMgr* hwMgr) {
  KhwTN20PrivateData* d = Private(hwMgr);
  const uint32_t* caps = hwMgr->platformDescriptor.platformCaps;
  d->voltageSwitching = KHM_CapEnabled(caps, kCapVoltageSwitching) != 0 ? 1 : 0;
  d->memoryClockSwitching = KHM_CapEnabled(caps, kCapMemoryClockSwitching) != 0 ? 1 : 0;
  d->updateHTLink = KHM_CapEnabled(caps, kCapUpdateHTLink) != 0 ? 1 : 0;
  const KT_Result result = KhwTN20_GetSystemInfoData(hwMgr);
  if (!Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Could not retrieve data from System Info Table!")) {
    return result;
  }
  // Registry settings come after the system info because the PWM range defaults depend on its
  // polarity bit and flag 2.
  KhwTN20_ReadRegistrySettings(hwMgr);
  return KT_Result_OK;
}

void Install(KHM_HwMgr* hwMgr) {
  InstallHooks(hwMgr);
  // KhwTN20_SetPlatformCaps reads sysInfoVoltageMode3, which only the system info read fills.
  KhwTN20_SetPlatformCaps(hwMgr);
  SetDescriptor(hwMgr);
}

// Positional skeleton fields: private data size, kLongLived, the failure result, the tunable,
// table and install stages, and the uninitializer.
constexpr KHM_BackEndSkeleton kSkeleton = {sizeof(KhwTN20PrivateData), kLongLived, nullptr, KT_Result_InitializationFailed,
    nullptr, ReadTunables, BuildTables, Install, KhwTN20_UnInitialize};

}  // namespace

extern "C" {

// Exported accessor so code outside this unit reaches the same private data.
KhwTN20PrivateData* KhwTN20_Private(KHM_HwMgr* hwMgr) { return Private(hwMgr); }

KT_Result KhwTN20_Initialize(KHM_HwMgr* hwMgr) { return KHM_InitializeBackEnd(hwMgr, &kSkeleton); }

// With no private data there is nothing to tear down. Each teardown runs even if an earlier one
// failed, with failures only warned about, and the private data is released last, its result being
// returned.
KT_Result KhwTN20_UnInitialize(KHM_HwMgr* hwMgr) {
  KhwTN20PrivateData* d = Private(hwMgr);
  if (d == nullptr) return KT_Result_OK;
  kt::Warn(KhwTN20_UninitializeUpdateHTLinkSettings(hwMgr) == KT_Result_OK, "(KT_Result_OK == result)",
           "HTLinkSetup was not properly uninitialized!");
  kt::Warn(KhwTN20_ClockGating_Uninitialize(hwMgr) == KT_Result_OK, "(KT_Result_OK == result)",
           "ClockGating was not properly uninitialized!");
  kt::Warn(KhwTN20_UninitializeMemoryClockSwitching(hwMgr) == KT_Result_OK, "(KT_Result_OK == result)",
           "SP Memoryclock was not properly uninitialized!");
  return KHM_ReleaseBackEndPrivate(hwMgr, "(KT_Result_OK == result)");
}

// Requires the private data to exist, since every field read lands there.
KT_Result KhwTN20_GetSystemInfoData(KHM_HwMgr* hwMgr) {
  KhwTN20PrivateData* d = Private(hwMgr);
  if (!Check(d != nullptr, "(NULL != pData)", "Missing Private Data Structure!")) return KT_Result_Failed;
  void* table = nullptr;
  KECI_RetrieveBiosDataTable(hwMgr->pKECI, kSystemInfoTable, &table);
  if (!Check(table != nullptr, "(NULL != pSysInfo)", "Could not retrieve the Integrated System Info Table!")) {
    return KT_Result_Failed;
  }
  const auto* info = static_cast<const uint8_t*>(table);
  // The size word at offset 0 must cover the last field read, the dword at 0x70 ending at 0x74; a
  // short table is released before failing.
  if (!Check(kt::Word(info) >= KhwTN20_SystemInfoSize, "(pSysInfo->usStructureSize >= 0x74)",
             "Integrated System Info Table is too short!")) {
    KECI_ReleaseMemory(hwMgr->pKECI, table);
    return KT_Result_Failed;
  }
  ReadSystemInfo(d, info);
  ApplyDerivedRules(hwMgr, d);
  // The table is released on the success path too, and the release's result becomes the function's
  // result.
  return KECI_ReleaseMemory(hwMgr->pKECI, table);
}

// Each tunable has its own default; the four PWM range defaults come from the system information
// via PwmRangeDefault.
void KhwTN20_ReadRegistrySettings(KHM_HwMgr* hwMgr) {
  KhwTN20PrivateData* d = Private(hwMgr);
  KhwTN20Tuning& t = d->tuning;
  Read(hwMgr, "KT_TN20CGFREQTRANVOTING", &t.freqTranVoting, 0x303000F);
  Read(hwMgr, "KT_TN20FbDivTimerVal", &t.fbDivTimerVal, 10000);
  static constexpr const char* kUp[] = {"KT_TN20FVTHROTUPTRENDCOEF0", "KT_TN20FVTHROTUPTRENDCOEF1",
                                        "KT_TN20FVTHROTUPTRENDCOEF2", "KT_TN20FVTHROTUPTRENDCOEF3",
                                        "KT_TN20FVTHROTUPTRENDCOEF4"};
  static constexpr const char* kDown[] = {"KT_TN20FVTHROTDOWNTRENDCOEF0", "KT_TN20FVTHROTDOWNTRENDCOEF1",
                                          "KT_TN20FVTHROTDOWNTRENDCOEF2", "KT_TN20FVTHROTDOWNTRENDCOEF3",
                                          "KT_TN20FVTHROTDOWNTRENDCOEF4"};
  ReadKeys(hwMgr, kUp, t.upTrendCoef, 0x4010040, 5);
  ReadKeys(hwMgr, kDown, t.downTrendCoef, 0x4010040, 5);
  Read(hwMgr, "KT_TN20FVTHROTFBUPSTEPREG0", &t.fbUpStep[0], 0x1001);
  Read(hwMgr, "KT_TN20FVTHROTFBUPSTEPREG1", &t.fbUpStep[1], 0x2002);
  Read(hwMgr, "KT_TN20FVTHROTFBDOWNSTEPREG0", &t.fbDownStep[0], 0x4001);
  Read(hwMgr, "KT_TN20FVTHROTFBDOWNSTEPREG1", &t.fbDownStep[1], 0x20010);
  Read(hwMgr, "KT_TN20FVTHROTPWMUPSTEPREG0", &t.pwmUpStep[0], 0x2001);
  Read(hwMgr, "KT_TN20FVTHROTPWMUPSTEPREG1", &t.pwmUpStep[1], 0x4003);
  Read(hwMgr, "KT_TN20FVTHROTPWMDOWNSTEPREG0", &t.pwmDownStep[0], 0x2001);
  Read(hwMgr, "KT_TN20FVTHROTPWMDOWNSTEPREG1", &t.pwmDownStep[1], 0x4003);
  Read(hwMgr, "KT_TN20FVTHROTPWMFBDIVRANGEREG0", &t.pwmFbDivRange[0], 0x37);
  Read(hwMgr, "KT_TN20FVTHROTPWMFBDIVRANGEREG1", &t.pwmFbDivRange[1], 0x4B);
  Read(hwMgr, "KT_TN20FVTHROTPWMFBDIVRANGEREG2", &t.pwmFbDivRange[2], 0x8B);
  static constexpr const char* kRanges[] = {"KT_TN20FVTHROTPWMRANGE0", "KT_TN20FVTHROTPWMRANGE1",
                                            "KT_TN20FVTHROTPWMRANGE2", "KT_TN20FVTHROTPWMRANGE3"};
  for (uint32_t range = 0; range < 4; ++range) Read(hwMgr, kRanges[range], &t.pwmRange[range], PwmRangeDefault(d, range));
  Read(hwMgr, "KT_TN20SLOWCLOCKFEEDBACKDIV", &t.slowClockFeedbackDiv, 0x6E);
  Read(hwMgr, "KT_TN20CGCLKGATING", &t.cgClkGating, 0xE204);
  KhwTN20_ReadCGIntGfxMisc2Setting(hwMgr);
}

// Special device IDs default to 0; otherwise revision (0x13 or 3) and whether both ASIC caps are
// on pick one of four values. Example: not special, revision 3, caps off gives 0x108120.
void KhwTN20_ReadCGIntGfxMisc2Setting(KHM_HwMgr* hwMgr) {
  uint32_t defaultValue = 0;
  if (KhwTN20_IsSpecialDeviceId(hwMgr) == 0) {
    const bool revision3 = hwMgr->hwRevision == 0x13 || hwMgr->hwRevision == 3;
    const bool caps = KECI_IsAsicCapEnabled(hwMgr->pKECI, 0xDB) != 0 && KECI_IsAsicCapEnabled(hwMgr->pKECI, 0xDC) != 0;
    if (caps) {
      defaultValue = revision3 ? 0x1108120 : 0x108149;
    } else {
      defaultValue = revision3 ? 0x108120 : 0x108115;
    }
  }
  Read(hwMgr, "KT_TN20CGINTGFXMISC2", &Private(hwMgr)->tuning.cgIntGfxMisc2, defaultValue);
}

void KhwTN20_SetPlatformCaps(KHM_HwMgr* hwMgr) {
  uint32_t* caps = hwMgr->platformDescriptor.platformCaps;
  // The voltage mode 3 cap needs both the system info mode and a special device ID; kCapAlways is
  // set unconditionally.
  if (Private(hwMgr)->sysInfoVoltageMode3 != 0 && KhwTN20_IsSpecialDeviceId(hwMgr) != 0) {
    KHM_SetCap(caps, kCapVoltageMode3);
  }
  KHM_SetCap(caps, kCapAlways);
}

uint8_t KhwTN20_IsSpecialDeviceId(KHM_HwMgr* hwMgr) {
  return hwMgr->chipId == 0x9610 || hwMgr->chipId == 0x9611 || hwMgr->chipId == 0x9614 ? 1 : 0;
}

uint32_t KhwTN20_GetRefreshRate(KHM_HwMgr* hwMgr) {
  uint32_t rate = 0;
  if (KECI_GetRefreshRate(hwMgr->pKECI, &rate) != KT_Result_OK || rate == 0) return kDefaultRefreshRate;
  return rate;
}

// The non-const cast returns its own argument whatever the check yields; the const cast returns
// whatever the check returns.
KhwTN20PowerState* cast_KhwTN20PowerState(void* hardwareState) {
  KHM_CheckPowerStateType(hardwareState, KhwTN20_Magic, kTypeCondition);
  return static_cast<KhwTN20PowerState*>(hardwareState);
}

const KhwTN20PowerState* cast_const_KhwTN20PowerState(const void* hardwareState) {
  return static_cast<const KhwTN20PowerState*>(KHM_CheckPowerStateType(hardwareState, KhwTN20_Magic, kTypeCondition));
}

KT_Result KhwTN20_GetKinetraTableEntryCallBackFunction(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t clockIndex,
                                                       const uint8_t* clockInfo) {
  KhwTN20PowerState* state = cast_KhwTN20PowerState(hardwareState);
  // Only clock index 0 is accepted, so both levels come from a single clock-info record.
  if (!Check(clockIndex == 0, "(0 == index)", "Wrong clock index.")) return KT_Result_Failed;
  KhwTN20PrivateData* d = Private(hwMgr);
  uint32_t memory = d->defaultMemoryClock;
  // Byte 6 selects the memory clock: 1 high, 2 low, anything else the default with memory
  // switching turned off for every state.
  switch (clockInfo[6]) {
    case 1:
      memory = d->highMemoryClock;
      break;
    case 2:
      memory = d->lowMemoryClock;
      break;
    default:
      d->memoryClockSwitching = 0;
      break;
  }
  state->min.memoryClock = state->max.memoryClock = memory;
  // Min and max engine clocks are 24-bit values at byte offsets 0 and 3.
  state->min.engineClock = kt::Clock24(clockInfo);
  state->max.engineClock = kt::Clock24(clockInfo + 3);
  // Byte 10 gives the VDDC level: 1 or 2 apply to both levels, 3 splits min 1 and max 2, 0
  // disables voltage switching, and any other value fails the entry.
  switch (clockInfo[10]) {
    case 0:
      state->min.vddcLevel = state->max.vddcLevel = 0;
      d->voltageSwitching = 0;
      break;
    case 1:
    case 2:
      state->min.vddcLevel = state->max.vddcLevel = clockInfo[10];
      break;
    case 3:
      state->max.vddcLevel = 2;
      state->min.vddcLevel = 1;
      break;
    default:
      state->min.vddcLevel = state->max.vddcLevel = 0;
      d->voltageSwitching = 0;
      Check(false, "FALSE", "Unknown VDDC setting in Kinetra table!");
      return KT_Result_Failed;
  }
  // forceHighVddc overrides whatever byte 10 chose.
  if (d->forceHighVddc != 0) state->min.vddcLevel = state->max.vddcLevel = 2;
  // With HT link updating off, the state's link frequencies are left as they are.
  if (d->updateHTLink != 0) {
    uint32_t frequency = kt::Word(clockInfo + 14);
    // Word 14 picks selector 1 or 2; 0 uses the default and stops HT updating for all later
    // entries; any other value is taken as the frequency itself.
    switch (frequency) {
      case 1:
        frequency = d->HTLinkFreqSelector1;
        break;
      case 2:
        frequency = d->HTLinkFreqSelector2;
        break;
      case 0:
        frequency = d->defaultHTLinkFreq;
        d->updateHTLink = 0;
        break;
      default:
        break;
    }
    state->min.HTLinkFreq = state->max.HTLinkFreq = frequency;
  }
  uint32_t width = clockInfo[12];
  // The width byte is clamped to the maximum only when the table's clamp flag is set.
  if (d->clampHTLinkWidth != 0 && width > d->maxHTLinkWidth) width = d->maxHTLinkWidth;
  state->min.HTLinkWidth = state->max.HTLinkWidth = width;
  return KT_Result_OK;
}

uint32_t KhwTN20_ComparePowerStates(KHM_HwMgr*, const void* stateA, const void* stateB) {
  const KhwTN20PowerState* a = cast_const_KhwTN20PowerState(stateA);
  const KhwTN20PowerState* b = cast_const_KhwTN20PowerState(stateB);
  // notAbove is a componentwise less-or-equal over engine clock, memory clock, HT frequency and
  // width; vddcLevel is not compared.
  const auto notAbove = [](const KhwTN20PerformanceLevel& x, const KhwTN20PerformanceLevel& y) {
    return x.engineClock <= y.engineClock && x.memoryClock <= y.memoryClock && x.HTLinkFreq <= y.HTLinkFreq &&
           x.HTLinkWidth <= y.HTLinkWidth;
  };
  // The max levels decide only when the min levels are equal in all four fields. Example: equal
  // mins and a.max engine 50000 against b.max 40000 give notAbove(x, y) false and notAbove(y, x)
  // true.
  const bool minEqual = notAbove(a->min, b->min) && notAbove(b->min, a->min);
  const KhwTN20PerformanceLevel& x = minEqual ? a->max : a->min;
  const KhwTN20PerformanceLevel& y = minEqual ? b->max : b->min;
  return KHM_PowerStateOrder(notAbove(x, y), notAbove(y, x));
}

KT_Result KhwTN20_GetCurrentActivityPercent(KHM_HwMgr* hwMgr, uint32_t* percent) {
  // Idle count is the low 24 bits of one register, and the factor (1 to 4) comes from bits 25 and
  // 26 of another.
  const uint32_t count = KHM_ReadRegister(hwMgr, kRegC1F) & 0xFFFFFF;
  const uint32_t factor = ((KHM_ReadRegister(hwMgr, kRegC00) >> 25) & 3) + 1;
  const uint32_t reference = KT_QupaCtrl_GetReferenceClock(hwMgr);
  const uint32_t rate = KhwTN20_GetRefreshRate(hwMgr);
  // The refresh rate falls back to 60, so this check only reports.
  if (!Check(rate != 0, "(0 != refreshRate)", "Refresh rate cannot be Zero!")) return KT_Result_Failed;
  // Example: reference 1, factor 1, count 30, rate 60 gives idle 3000 / 60 = 50, so activity 50;
  // an idle value above 100 is warned about and clamped, giving 0.
  uint32_t idle = reference * factor * count * 100u / rate;
  if (!kt::Warn(idle <= 100, "100 >= idlePercent", "Activity measurement is out of range!")) idle = 100;
  *percent = 100 - idle;
  return KT_Result_OK;
}

}  // extern "C"
