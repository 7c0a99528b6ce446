/*
 * Sets up the TX1x back end. KhwTX1x_Initialize hands KHM_InitializeBackEnd a skeleton naming the
 * private-data size and the steps that read tunables, build the runtime and block-gating tables,
 * install hooks and tear down. The hooks installed into KHM_HwMgr read and write
 * KhwTX1xPowerState. Its three levels are filled from table entries by a callback, and for
 * revisions up to 40 each level gets its PCIe Gen2 flag from its voltage. Interrupt records,
 * block-gating tables and tuning values live in the private data reached through
 * pBackEndPrivateData, so every hook that uses KhwTX1x_Private needs that data allocated first.
 */
#include "power/backends/tx1x/KhwTX1x.h"

#include "power/readers/KHM_BiosEvents.h"
#include "power/core/KHM_BackEndSkeleton.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KHM_ThermalInterrupts.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_PCIeLanes.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/readers/KT_Tables.h"
#include "power/readers/KTPCIeBus.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/backends/tx1x/KhwTX1xTables.h"
#include "power/backends/tx1x/KhwTX1xTuning.h"

namespace {

using kt::Check;

constexpr uint32_t kLongLived = 2;
constexpr const char* kReleaseCondition =
    "(KT_Result_OK == KECI_ReleaseMemory(pHwMgr->pKECI, pHwMgr->pBackEndPrivateData))";
constexpr const char* kTypeCondition = "(KhwTX1x_Magic == pPowerState->magic)";
// Levels in the order two states are compared.
constexpr uint32_t kCompareOrder[KhwTX1x_PerformanceLevels] = {2, 0, 1};
constexpr uint32_t kBootState = 0x1;
// Revisions at or below this get the Gen2 voltage rule; later ones get a feedback divider shift of
// 1 and, with an internal controller, the internal thermal interrupt cap.
constexpr uint32_t kLastRevisionWithGen2Rule = 40;
// A level whose vddc exceeds this, so 1100 or more, gets the Gen2 flag under that rule.
constexpr uint16_t kGen2Millivolts = 1099;
constexpr uint8_t kVddc = 1;
constexpr uint32_t kExternalThermalSource = 0x80020000;
// This is the same source value as the external thermal interrupt, but it has its own record in
// private data.
constexpr uint32_t kThrottleSource = 0x80020000;
constexpr uint32_t kCTFSource = 0xFF00004E;
constexpr uint8_t kInternalThermalController = 7;
constexpr uint8_t kNoThermalController = 0;
// Profile index 3 has no matching level in a power state.
constexpr uint32_t kContextSwitchProfile = 3;
// This one is a mask, unlike the bit positions below, which go to the field reader as shifts.
constexpr uint32_t kCtfPolarity = 1u << 23;
constexpr uint32_t kCtfEnable = 24;
constexpr uint32_t kCtfStrap = 18;
constexpr uint32_t kDcPad = 17;
constexpr uint32_t kCtfPad = 19;

// Clock-information entry of the power-state table.
constexpr uint32_t kEngineClock = 0;
// Byte offsets into the clockInfo entry that the table callback reads.
constexpr uint32_t kMemoryClock = 3;
constexpr uint32_t kVddcField = 6;
constexpr uint32_t kFlagsField = 12;

// Bit numbers for KHM_SetCap and KHM_CapEnabled on the platform caps.
enum : uint32_t {
  kCapTorvexOnly = 12,
  kCap15 = 15,
  kCap9 = 9,
  kCapDCModeReported = 25,
  kCapInternalThermalInterrupt = 32,
  kCapForceHighDPMLevel = 39,
  kCap42 = 42,
};

// Levels by index: 0 low, 1 medium, 2 high.
KhwTX1xPerformanceLevel& Level(KhwTX1xPowerState* state, uint32_t index) {
  // Any index other than 0 or 1 yields the high level, so the callers must check the index.
  return index == 0 ? state->low : index == 1 ? state->medium : state->high;
}
const KhwTX1xPerformanceLevel& Level(const KhwTX1xPowerState* state, uint32_t index) {
  return index == 0 ? state->low : index == 1 ? state->medium : state->high;
}

uint8_t FlagsOf(uint32_t entryFlags) {
  // Entry bits map to level flags: bit 1 to EntryBit1, bit 2 to BackBias and bit 0 to PCIeGen2. So
  // 0x5 gives BackBias and PCIeGen2, and other bits are dropped.
  uint8_t flags = 0;
  if (entryFlags & 0x2) flags |= KhwTX1x_LevelFlagEntryBit1;
  if (entryFlags & 0x4) flags |= KhwTX1x_LevelFlagBackBias;
  if (entryFlags & 0x1) flags |= KhwTX1x_LevelFlagPCIeGen2;
  return flags;
}

bool LevelsEqual(const KhwTX1xPerformanceLevel& a, const KhwTX1xPerformanceLevel& b) {
  // EntryBit1 is left out, so levels that differ only in it count as equal.
  constexpr uint8_t kCompared = KhwTX1x_LevelFlagBackBias | KhwTX1x_LevelFlagPCIeGen2;
  return a.memoryClock == b.memoryClock && a.engineClock == b.engineClock && a.vddc == b.vddc &&
         (a.flags & kCompared) == (b.flags & kCompared);
}

bool LevelArgumentsValid(uint32_t designation, uint32_t levelIndex) {
  // The designation is checked only after the index passes; only the activity designation with
  // index 0 to 2 is accepted.
  return Check(levelIndex < KhwTX1x_PerformanceLevels, "(3 > performanceLevelIndex)", "Invalid Input!") &&
         Check(designation == KHM_PerformanceLevelDesignation_Activity,
               "(KHM_PerformanceLevelDesignation_Activity == performanceLevelDesignation)", "Invalid Input!");
}

uint32_t NumberOfEntries(KHM_HwMgr* hwMgr) {
  uint32_t count = 0;
  // A failed count query reads as zero entries.
  return KT_Tables_GetNumberOfKinetraTableEntries(hwMgr, &count) == KT_Result_OK ? count : 0;
}

// Never asks for blanking, whatever the two states.
uint8_t NoBlanking(KHM_HwMgr*, const void*, const void*) { return 0; }

KT_Result RegisterExternalThermalInterrupt(KHM_HwMgr* hwMgr, const KHM_ThermalInterruptInfo* info) {
  KECI_InterruptRecord& record = KhwTX1x_Private(hwMgr)->externalThermalInterrupt;
  // The record is rebuilt from info on each registration and kept in private data, so the
  // unregister call passes the same record.
  record = KHM_ThermalInterruptRecord(info);
  return KECI_RegisterInterruptWithPolarity(hwMgr->pKECI, &record, kExternalThermalSource, 0, 1);
}
KT_Result UnregisterExternalThermalInterrupt(KHM_HwMgr* hwMgr) {
  return KECI_UnregisterInterrupt(hwMgr->pKECI, &KhwTX1x_Private(hwMgr)->externalThermalInterrupt, kExternalThermalSource);
}

// Internal controllers use two records, one high and one low.
KT_Result RegisterInternalThermalInterrupt(KHM_HwMgr* hwMgr, const KHM_ThermalInterruptInfo* info) {
  KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  return KHM_RegisterInternalThermalInterrupts(hwMgr, &data->highThermalInterrupt, &data->lowThermalInterrupt, info);
}
KT_Result UnregisterInternalThermalInterrupt(KHM_HwMgr* hwMgr) {
  KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  return KHM_UnregisterInternalThermalInterrupts(hwMgr, &data->highThermalInterrupt, &data->lowThermalInterrupt);
}

KT_Result RegisterExternalThrottleInterrupt(KHM_HwMgr* hwMgr, KHM_InterruptCallback callback, void* argument) {
  return KHM_RegisterCallbackInterrupt(hwMgr, &KhwTX1x_Private(hwMgr)->throttle, kThrottleSource,
                                       KhwTX1x_InvokeThrottleCallback, callback, argument);
}
// Unregistration passes the record inside the throttle entry that registration filled.
KT_Result UnregisterExternalThrottleInterrupt(KHM_HwMgr* hwMgr) {
  return KECI_UnregisterInterrupt(hwMgr->pKECI, &KhwTX1x_Private(hwMgr)->throttle.record, kThrottleSource);
}

KT_Result RegisterCTFInterrupt(KHM_HwMgr* hwMgr, KHM_InterruptCallback callback, void* argument) {
  // Register and unregister both skip when CTF is unsupported, and both read the same bits, so
  // they agree unless those bits change in between.
  if (KhwTX1x_IsCTFSupported(hwMgr) == 0) return KT_Result_OK;
  return KHM_RegisterCallbackInterrupt(hwMgr, &KhwTX1x_Private(hwMgr)->ctf, kCTFSource, KhwTX1x_InvokeCTFCallback,
                                       callback, argument);
}
KT_Result UnregisterCTFInterrupt(KHM_HwMgr* hwMgr) {
  if (KhwTX1x_IsCTFSupported(hwMgr) == 0) return KT_Result_OK;
  return KECI_UnregisterInterrupt(hwMgr->pKECI, &KhwTX1x_Private(hwMgr)->ctf.record, kCTFSource);
}

// The tables in the order the back end builds them, with their lists.
struct TableRow {
  // Pointer to the KHM_HwMgr member that the table is built into.
  KHM_RuntimeTable KHM_HwMgr::*table;
  const KHM_MasterTableHeader* list;
};

// powerDownAsicTable gets the generic list rather than a TX1x one.
constexpr TableRow kTables[] = {
    {&KHM_HwMgr::setupAsicTable, &KhwTX1x_SetupAsicMasterTable},
    {&KHM_HwMgr::powerDownAsicTable, &KHM_GenericTable_ReturnOK},
    {&KHM_HwMgr::setPowerStateTable, &KhwTX1x_SetPowerStateMasterTable},
    {&KHM_HwMgr::setPCIeLaneWidthTable, &KhwTX1x_SetPCIeLaneWidthMasterTable},
    {&KHM_HwMgr::disableDynamicStateManagementTable, &KhwTX1x_DisableDynamicStateManagementMasterTable},
    {&KHM_HwMgr::enableDynamicStateManagementTable, &KhwTX1x_EnableDynamicStateManagementMasterTable},
    {&KHM_HwMgr::restrictPerformanceLevelsTable, &KhwTX1x_RestrictPerformanceLevelsMasterTable},
    {&KHM_HwMgr::displayConfigurationChangedTable, &KhwTX1x_DisplayConfigurationChangedMasterTable},
};

// Passed along with blockGating, so table i pairs with message i.
constexpr const char* kBlockGatingReleaseFailures[KhwTX1x_BlockGatingTables] = {
    "Failed to release QVP clock on memory!",  "Failed to release QVP clock off memory!",
    "Failed to release IDCT clock on memory!", "Failed to release IDCT clock off memory!",
    "Failed to release VXC clock on memory!",  "Failed to release VXC clock off memory!",
    "Failed to release GFX clock on memory!",  "Failed to release GFX clock off memory!",
};

KT_Result BuildTables(KHM_HwMgr* hwMgr) {
  KT_Result result = KT_Result_OK;
  // After the first failure the remaining tables are skipped but the loops run on. The first
  // failing result is returned, and the later tables stay unbuilt.
  for (const TableRow& row : kTables) {
    if (result == KT_Result_OK) result = KHM_ConstructTable(hwMgr, row.list, &(hwMgr->*row.table));
  }
  for (uint32_t i = 0; i < KhwTX1x_BlockGatingTables; ++i) {
    if (result == KT_Result_OK) {
      result = KHM_ConstructTable(hwMgr, &KhwTX1x_BlockGatingMasterTables[i], &KhwTX1x_Private(hwMgr)->blockGating[i]);
    }
  }
  return result;
}

void InstallThermalInterrupt(KHM_HwMgr* hwMgr) {
  // Controller type 7 uses the high and low internal records, type 0 gets no-op hooks, and any
  // other type uses the single external record.
  switch (hwMgr->thermalControllerType) {
    case kInternalThermalController:
      hwMgr->registerThermalInterrupt = RegisterInternalThermalInterrupt;
      hwMgr->unregisterThermalInterrupt = UnregisterInternalThermalInterrupt;
      if (hwMgr->hwRevision > kLastRevisionWithGen2Rule) {
        KHM_SetCap(hwMgr->platformDescriptor.platformCaps, kCapInternalThermalInterrupt);
      }
      break;
    case kNoThermalController:
      hwMgr->registerThermalInterrupt = KHM_RegisterThermalInterruptNoOp;
      hwMgr->unregisterThermalInterrupt = KHM_UnregisterThermalInterruptNoOp;
      break;
    default:
      hwMgr->registerThermalInterrupt = RegisterExternalThermalInterrupt;
      hwMgr->unregisterThermalInterrupt = UnregisterExternalThermalInterrupt;
      break;
  }
}

void InstallHooks(KHM_HwMgr* hwMgr) {
  KHM_PlatformDescriptor& platform = hwMgr->platformDescriptor;
  hwMgr->getPowerStateSize = KhwTX1x_GetPowerStateSize;
  hwMgr->comparePowerStates = KhwTX1x_ComparePowerStates;
  hwMgr->isBlankingNeeded = NoBlanking;
  hwMgr->getKinetraTableEntry = KhwTX1x_GetKinetraTableEntry;
  hwMgr->getNumberOfKinetraTableEntries = NumberOfEntries;
  hwMgr->getBiosEventInfo = KhwTX10_GetBiosEventInfo;
  hwMgr->writeBiosEventFlag = KhwTX10_WriteBiosEventFlag;
  hwMgr->readBiosEventCode = KhwTX10_ReadBiosEventCode;
  hwMgr->getPCIeLaneWidth = KT_TX10_GetPCIeLaneWidth;
  hwMgr->isSafeForAsicBlock = KhwTX1x_IsSafeForAsicBlock;
  hwMgr->setAsicBlockGating = KhwTX1x_SetAsicBlockGating;

  KHM_SetCap(platform.platformCaps, kCapTorvexOnly);
  KHM_SetCap(platform.platformCaps, kCap15);
  platform.performanceLevels = KhwTX1x_PerformanceLevels;
  platform.backEndValue2 = 50;

  hwMgr->setPerformanceLevel = KhwTX1x_SetPerformanceLevel;
  hwMgr->getPerformanceLevel = KhwTX1x_GetPerformanceLevel;
  hwMgr->getCurrentActivityPercent = KhwTX1x_GetCurrentActivityPercent;
  hwMgr->getCurrentPerformanceSettings = KhwTX1x_GetCurrentPerformanceSettings;
  hwMgr->getBusParameters = KTPCIeBus_GetBusParameters;
  hwMgr->checkStatesEqual = KhwTX1x_CheckStatesEqual;
  // The hook is chosen once here from cap 25, so that cap must be set before hooks are installed;
  // a later change to the cap picks no other function.
  hwMgr->isHardwareReportedDCModeActive = KHM_CapEnabled(platform.platformCaps, kCapDCModeReported) != 0
                                              ? KhwTX1x_IsHardwareReportedDCModeActive
                                              : KhwTX1x_IsHardwareReportedDCModeNeverActive;
  InstallThermalInterrupt(hwMgr);
  hwMgr->registerCTFInterrupt = RegisterCTFInterrupt;
  hwMgr->unregisterCTFInterrupt = UnregisterCTFInterrupt;
  hwMgr->isHardwareReportedCTFActive = KhwTX1x_IsHardwareReportedCTFActive;
  hwMgr->enableDPMEventSource = KhwTX1x_EnableDPMEventSource;
  hwMgr->disableDPMEventSource = KhwTX1x_DisableDPMEventSource;
  hwMgr->registerExternalThrottleInterrupt = RegisterExternalThrottleInterrupt;
  hwMgr->unregisterExternalThrottleInterrupt = UnregisterExternalThrottleInterrupt;
  hwMgr->patchBootState = KT_Tables_PatchBootState;
  hwMgr->getCustomThermalPolicyEntry = KT_Tables_GetCustomThermalPolicyEntry;
  hwMgr->getNumberOfCustomThermalPolicyEntry = KT_Tables_GetNumberOfCustomThermalPolicyEntry;

  // Revisions above 40 give shift 1, and all others give 0.
  const uint32_t shift = hwMgr->hwRevision > kLastRevisionWithGen2Rule ? 1 : 0;
  KhwTX1x_Private(hwMgr)->feedbackDividerShift = shift;
  // forceHigh starts at shift, so unless the registry read changes it, cap 39 is set above
  // revision 40 and not at or below it.
  uint32_t forceHigh = shift;
  KECI_ReadRegistry(hwMgr->pKECI, "KT_ForceHighDPMLevel", &forceHigh, shift);
  if (forceHigh != 0) KHM_SetCap(platform.platformCaps, kCapForceHighDPMLevel);

  KHM_SetCap(platform.platformCaps, kCap9);
  KHM_SetCap(platform.platformCaps, kCap42);
  platform.hardwareCapabilities = 0x20000400;
  platform.backEndValue0 = 500;
  platform.backEndValue1 = 500;
  platform.hardwarePerformanceLevels = KhwTX1x_PerformanceLevels;
}

KT_Result ReadTunables(KHM_HwMgr* hwMgr) {
  KhwTX1x_ReadTuningParameters(hwMgr);
  KhwTX1x_ReadASPMParameters(hwMgr);
  // The GPIO voltage-control answer for kVddc is stored in private data; the step returns OK
  // whatever the readers find.
  KhwTX1x_Private(hwMgr)->voltageControlledByGPIO = KT_QupaCtrl_IsVoltageControlledByGPIO(hwMgr, kVddc);
  return KT_Result_OK;
}

// The skeleton is positional: the private-data size comes first, and ReadTunables, BuildTables,
// InstallHooks and KhwTX1x_UnInitialize appear among its entries.
constexpr KHM_BackEndSkeleton kSkeleton = {sizeof(KhwTX1xPrivate), kLongLived, nullptr, KT_Result_InitializationFailed,
    nullptr, ReadTunables, BuildTables, InstallHooks, KhwTX1x_UnInitialize};

}  // namespace

extern "C" {

// There is no null check here; UnInitialize is the one shown caller that tests for null.
KhwTX1xPrivate* KhwTX1x_Private(KHM_HwMgr* hwMgr) { return static_cast<KhwTX1xPrivate*>(hwMgr->pBackEndPrivateData); }

KT_Result KhwTX1x_Initialize(KHM_HwMgr* hwMgr) { return KHM_InitializeBackEnd(hwMgr, &kSkeleton); }

void KhwTX1x_InvokeThrottleCallback(void* hwMgr) {
  // The void pointer is the hardware manager, whose private throttle entry holds the callback.
  KHM_InvokeCallback(&KhwTX1x_Private(static_cast<KHM_HwMgr*>(hwMgr))->throttle);
}

void KhwTX1x_InvokeCTFCallback(void* hwMgr) {
  KHM_InvokeCallback(&KhwTX1x_Private(static_cast<KHM_HwMgr*>(hwMgr))->ctf);
}

KT_Result KhwTX1x_UnInitialize(KHM_HwMgr* hwMgr) {
  KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  if (data == nullptr) return KT_Result_OK;
  // The block-gating tables live inside the private data, so they are destroyed before that data
  // is released.
  KHM_DestroyBackEndTables(hwMgr, data->blockGating, kBlockGatingReleaseFailures, KhwTX1x_BlockGatingTables);
  return KHM_ReleaseBackEndPrivate(hwMgr, kReleaseCondition);
}

KhwTX1xPowerState* cast_KhwTX1xPowerState(void* hardwareState) {
  // The state is checked against KhwTX1x_Magic before the cast.
  KHM_CheckPowerStateType(hardwareState, KhwTX1x_Magic, kTypeCondition);
  return static_cast<KhwTX1xPowerState*>(hardwareState);
}

const KhwTX1xPowerState* cast_const_KhwTX1xPowerState(const void* hardwareState) {
  return static_cast<const KhwTX1xPowerState*>(KHM_CheckPowerStateType(hardwareState, KhwTX1x_Magic, kTypeCondition));
}

uint32_t KhwTX1x_GetPowerStateSize(KHM_HwMgr*) { return sizeof(KhwTX1xPowerState); }

uint32_t KhwTX1x_ComparePowerStates(KHM_HwMgr*, const void* state1, const void* state2) {
  const KhwTX1xPowerState* a = cast_const_KhwTX1xPowerState(state1);
  const KhwTX1xPowerState* b = cast_const_KhwTX1xPowerState(state2);
  // Only the engine and memory clocks enter the comparison, in high, low, medium order; vddc and
  // flags do not.
  KHM_LevelClocks first[KhwTX1x_PerformanceLevels];
  KHM_LevelClocks second[KhwTX1x_PerformanceLevels];
  for (uint32_t i = 0; i < KhwTX1x_PerformanceLevels; ++i) {
    const KhwTX1xPerformanceLevel& x = Level(a, kCompareOrder[i]);
    const KhwTX1xPerformanceLevel& y = Level(b, kCompareOrder[i]);
    first[i] = {x.engineClock, x.memoryClock};
    second[i] = {y.engineClock, y.memoryClock};
  }
  return KHM_ComparePowerStateLevels(first, second, KhwTX1x_PerformanceLevels);
}

KT_Result KhwTX1x_CheckStatesEqual(KHM_HwMgr*, const void* stateA, const void* stateB, uint8_t* equal) {
  const KhwTX1xPowerState* a = cast_const_KhwTX1xPowerState(stateA);
  const KhwTX1xPowerState* b = cast_const_KhwTX1xPowerState(stateB);
  *equal = LevelsEqual(a->high, b->high) && LevelsEqual(a->medium, b->medium) && LevelsEqual(a->low, b->low) ? 1 : 0;
  return KT_Result_OK;
}

KT_Result KhwTX1x_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state) {
  // The size and magic are set before the table reader runs, so the cast in the callback passes
  // the type check.
  KHM_StartHardwareState(hwMgr, state->hardware, sizeof(KhwTX1xPowerState), KhwTX1x_Magic);
  KT_Result result = KT_Tables_GetKinetraTableEntry(hwMgr, index, state, KhwTX1x_GetKinetraTableEntryCallBackFunction);
  // Boot states, marked by internalFlags bit 0, keep the Gen2 flags from the table.
  if (result == KT_Result_OK && (state->internalFlags & kBootState) == 0) {
    result = KhwTX1x_ApplyVoltageGen2Rule(hwMgr, cast_KhwTX1xPowerState(state->hardware));
  }
  return result;
}

KT_Result KhwTX1x_GetKinetraTableEntryCallBackFunction(KHM_HwMgr*, void* hardwareState, uint32_t clockIndex,
                                                       const uint8_t* clockInfo) {
  KhwTX1xPowerState* state = cast_KhwTX1xPowerState(hardwareState);
  if (!Check(clockIndex < KhwTX1x_PerformanceLevels, "FALSE", "Wrong clock index.")) return KT_Result_Failed;
  const KhwTX1xPerformanceLevel level = {
      .memoryClock = kt::Clock24(clockInfo + kMemoryClock),
      .engineClock = kt::Clock24(clockInfo + kEngineClock),
      .vddc = kt::Word(clockInfo + kVddcField),
      .flags = FlagsOf(kt::Dword(clockInfo + kFlagsField)),
  };
  // Writes clockIndex and every higher level. A call for 0 fills all three, and a later call for 1
  // overwrites medium and high, leaving low from entry 0.
  for (uint32_t index = clockIndex; index < KhwTX1x_PerformanceLevels; ++index) Level(state, index) = level;
  return KT_Result_OK;
}

KT_Result KhwTX1x_ApplyVoltageGen2Rule(KHM_HwMgr* hwMgr, KhwTX1xPowerState* state) {
  // Above revision 40 the flags from the table stay as they are.
  if (hwMgr->hwRevision > kLastRevisionWithGen2Rule) return KT_Result_OK;
  for (uint32_t index = 0; index < KhwTX1x_PerformanceLevels; ++index) {
    KhwTX1xPerformanceLevel& level = Level(state, index);
    level.flags = static_cast<uint8_t>(level.flags & ~KhwTX1x_LevelFlagPCIeGen2);
    // Gen2 depends on vddc alone here: 1100 sets it, and 1099 clears it even if the table set it.
    if (level.vddc > kGen2Millivolts) level.flags |= KhwTX1x_LevelFlagPCIeGen2;
  }
  return KT_Result_OK;
}

KT_Result KhwTX1x_SetPerformanceLevel(KHM_HwMgr*, void* state, uint32_t designation, uint32_t levelIndex,
                                      const KHM_PerformanceLevel* level) {
  KhwTX1xPowerState* tx1x = cast_KhwTX1xPowerState(state);
  if (!LevelArgumentsValid(designation, levelIndex)) return KT_Result_BadInput;
  KhwTX1xPerformanceLevel& target = Level(tx1x, levelIndex);
  target.engineClock = level->engineClock;
  target.memoryClock = level->memoryClock;
  // Flags are left as they were, and vddc keeps only its low 16 bits.
  target.vddc = static_cast<uint16_t>(level->vddc);
  return KT_Result_OK;
}

KT_Result KhwTX1x_GetPerformanceLevel(KHM_HwMgr*, const void* state, uint32_t designation, uint32_t levelIndex,
                                      KHM_PerformanceLevel* level) {
  const KhwTX1xPowerState* tx1x = cast_const_KhwTX1xPowerState(state);
  if (!LevelArgumentsValid(designation, levelIndex)) return KT_Result_BadInput;
  const KhwTX1xPerformanceLevel& source = Level(tx1x, levelIndex);
  level->engineClock = source.engineClock;
  level->memoryClock = source.memoryClock;
  level->vddc = source.vddc;
  return KT_Result_OK;
}

KT_Result KhwTX1x_GetCurrentActivityPercent(KHM_HwMgr* hwMgr, uint32_t* percent) {
  const uint32_t period = KhwTX10_ReadRegisterField(hwMgr, mmCG_BUSY_SAMPLING_PARAMETERS, 0, 16);
  const uint32_t busy = KhwTX10_ReadRegisterField(hwMgr, mmTARGET_AND_CURRENT_PROFILE_INDEX, 16, 16);
  *percent = period == 0 ? 0 : busy * 200 / period;
  return KT_Result_OK;
}

KT_Result KhwTX1x_GetCurrentPerformanceSettings(KHM_HwMgr* hwMgr, const void* state, KHM_PerformanceLevel* level,
                                                uint32_t* designation, uint32_t* levelIndex) {
  const KhwTX1xPowerState* tx1x = cast_const_KhwTX1xPowerState(state);
  *designation = KHM_PerformanceLevelDesignation_Activity;
  const uint32_t profile = KhwTX10_ReadCurrentProfileIndex(hwMgr);
  if (profile == kContextSwitchProfile) return KT_Result_Failed;
  const KhwTX1xPerformanceLevel& source = Level(tx1x, profile);
  *levelIndex = profile;
  level->engineClock = source.engineClock;
  level->memoryClock = source.memoryClock;
  level->vddc = source.vddc;
  return KT_Result_OK;
}

uint8_t KhwTX1x_IsCTFSupported(KHM_HwMgr* hwMgr) {
  const uint32_t enable = KhwTX10_ReadRegisterField(hwMgr, mmCG_THERMAL_CTRL, kCtfEnable, 1);
  const uint32_t strap = KhwTX10_ReadRegisterField(hwMgr, mmCC_RCU_CG_STRAPS, kCtfStrap, 1);
  // CTF is supported when the enable and strap bits differ, as in enable 1 with strap 0 or enable
  // 0 with strap 1; equal bits mean no CTF.
  return enable != strap ? 1 : 0;
}

uint8_t KhwTX1x_IsHardwareReportedCTFActive(KHM_HwMgr* hwMgr) {
  const bool activeHigh = (KHM_ReadRegister(hwMgr, mmCG_THERMAL_CTRL) & kCtfPolarity) != 0;
  const uint32_t pad = KhwTX10_ReadRegisterField(hwMgr, mmGPIOPAD_Y, kCtfPad, 1);
  // With the polarity bit set the pad value is used as it is, otherwise it is inverted, so pad 0
  // with polarity clear reports 1.
  return static_cast<uint8_t>(activeHigh ? pad : pad ^ 1);
}

uint8_t KhwTX1x_IsHardwareReportedDCModeActive(KHM_HwMgr* hwMgr) {
  // Pad 17 reading 0 means DC mode.
  return KhwTX10_ReadRegisterField(hwMgr, mmGPIOPAD_Y, kDcPad, 1) == 0 ? 1 : 0;
}

uint8_t KhwTX1x_IsHardwareReportedDCModeNeverActive(KHM_HwMgr*) { return 0; }

KT_Result KhwTX1x_DisableDynamicStateManagement(KHM_HwMgr* hwMgr, const void* state) {
  // Forwards to the shared disable, with no step of its own for TX1x.
  return KHM_DisableDynamicStateManagement(hwMgr, state);
}

}  // extern "C"
