/*
 * Builds the TX1x master tables that the hardware manager walks to enable or disable dynamic power
 * management, switch power states, restrict performance levels, react to display changes and
 * change the PCIe lane width. It also defines the table functions and conditions those tables use
 * that are not defined elsewhere. Each table is a list of {condition, function} items closed by
 * {nullptr, nullptr}. The functions share the private block: the stepping block feeds the profile
 * index writes, performanceLevelRestriction decides which profiles are enabled, and
 * voltageControlledByGPIO gates the GPIO voltage items. Most register work is single-bit writes to
 * GENERAL_PWRMGT and read-modify-writes of the PCIe speed control register.
 */
#include "power/backends/tx1x/KhwTX1xTables.h"

#include <algorithm>

#include "power/core/KECI.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/readers/KT_PCIeLanes.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/backends/tx10/KhwTX10Helpers.h"
#include "power/backends/tx1x/KhwTX1xState.h"
#include "power/backends/tx1x/KhwTX1xSpreadSpectrum.h"
#include "power/backends/tx1x/KhwTX1xStepping.h"
#include "power/backends/tx1x/KhwTX1xSteppingTables.h"
#include "power/backends/tx1x/KhwTX1xTuning.h"
#include "power/backends/tx1x/KhwTX1xVoltageSteps.h"

namespace {

// Positions of the stepping block's per-profile index arrays.
constexpr uint32_t kHighIndex = 0;
constexpr uint32_t kMediumIndex = 1;
constexpr uint32_t kLowIndex = 2;

// Memory level 3 and voltage step 1 belong to the medium profile while a switch is in progress;
// voltage step 3 holds the switch voltage loaded by ProgramSwitchVoltage.
constexpr uint32_t kTransitionMemoryLevel = 3;
constexpr uint32_t kTransitionVoltageStep = 1;
constexpr uint32_t kSwitchVoltageStep = 3;
constexpr uint8_t kVddc = 1;

// Platform cap bits tested through KHM_CapEnabled: 29 gates voltage stepping and 16 gates back
// bias.
constexpr uint32_t kCapVoltageStepping = 29;
constexpr uint32_t kCapBackBias = 16;
// Value used when the KT_UseDisplayGap registry key is absent; only a value of 0 turns the gap
// off.
constexpr uint32_t kDisplayGapDefault = 1;

// mmGENERAL_PWRMGT
constexpr uint32_t kVoltageSelectShift = 6;
// Written into the two-bit voltage select field at bit 6 to pick voltage step 3.
constexpr uint32_t kVoltageSelectStep3 = 3;
constexpr uint32_t kVoltageControlBit = 10;
constexpr uint32_t kBackBiasEnableBit = 16;
constexpr uint32_t kBackBiasSwitchBit = 17;
constexpr uint32_t kBackBiasControlBit = 18;
constexpr uint32_t kEventSourcesOffBit = 3;
// mmMCLK_PWRMGT_CNTL
constexpr uint32_t kDisplayGapBit = 25;
// mmCG_DISPLAY_GAP_CNTL
constexpr uint32_t kDisplayGapSetting = 0x0F73FFF0;
constexpr uint32_t kDisplayGap1Shift = 24;
constexpr uint32_t kDisplayGap2Shift = 26;
// Port register 0xA4
constexpr uint32_t kTargetGen2 = 1u << 0;
constexpr uint32_t kSpeedChangeRequest = 1u << 7;
constexpr uint32_t kSpeedChangeBusy = 1u << 11;
// The advertise field is two bits wide starting here. kBothEndsGen2 needs bits 23 and 24 both set
// before the target may be raised.
constexpr uint32_t kGen2Advertise = 12;
constexpr uint32_t kBothEndsGen2 = 3u << 23;
constexpr uint32_t kLvtmaSyncBit = 8;

// Restriction values stored by TF_KhwTX1x_StoreRestriction: medium is enabled only below 2, high
// only at 0 or 3, and at 3 low is also disabled. Example: 1 enables medium but not high, and 5
// enables neither.
constexpr uint32_t kRestrictedToLowAndMedium = 2;
constexpr uint32_t kRestrictedToHigh = 3;

// Writes a one-bit field, so value is expected to be 0 or 1.
void WriteBit(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bit, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, index, bit, 1, value);
}

// Precondition: input is a non-null KHM_PowerStateChange, as it is for every item in the
// set-power-state list.
const KhwTX1xPowerState* Current(const void* input) {
  return cast_const_KhwTX1xPowerState(static_cast<const KHM_PowerStateChange*>(input)->currentState);
}
const KhwTX1xPowerState* New(const void* input) {
  return cast_const_KhwTX1xPowerState(static_cast<const KHM_PowerStateChange*>(input)->newState);
}
// Reduces a level's flag to 0 or 1 so that two levels can be compared or ANDed.
uint32_t Gen2(const KhwTX1xPerformanceLevel& level) { return (level.flags & KhwTX1x_LevelFlagPCIeGen2) != 0 ? 1 : 0; }
uint32_t BackBias(const KhwTX1xPerformanceLevel& level) {
  return (level.flags & KhwTX1x_LevelFlagBackBias) != 0 ? 1 : 0;
}

// One profile's index fields, written in this order by ProgramProfile. Among the per-profile calls
// only the high profile passes bit11 as 1, and bit12 always carries a PCIe Gen2 value from the
// stepping block.
struct ProfileFields {
  uint32_t voltageStep;
  uint32_t memoryLevel;
  uint32_t engineStep;
  uint32_t bit11;
  uint32_t bit12;
};

void ProgramProfile(KHM_HwMgr* hwMgr, uint32_t profile, const ProfileFields& fields) {
  KhwTX10_WriteProfileIndexForProfileBits0_1(hwMgr, profile, fields.voltageStep);
  KhwTX10_WriteProfileIndexForProfileBits2_3(hwMgr, profile, fields.memoryLevel);
  KhwTX10_WriteProfileIndexForProfileBits4_8(hwMgr, profile, fields.engineStep);
  KhwTX10_WriteProfileIndexForProfileBit11(hwMgr, profile, fields.bit11);
  KhwTX10_WriteProfileIndexForProfileBit12(hwMgr, profile, fields.bit12);
}

// A profile from the stepping block's indexes for it.
void ProgramSteppedProfile(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t position, uint32_t bit11) {
  // position picks the entry in the stepping arrays (0 high, 1 medium, 2 low), while pcieGen2 is
  // indexed by the chip's profile number, so both arguments must name the same profile.
  const KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  ProgramProfile(hwMgr, profile,
                 {stepping.voltageStep[position], stepping.memoryLevel[position], stepping.engineStep[position], bit11,
                  stepping.pcieGen2[profile]});
}

// Speed control sits behind the PCIe port index register; the helpers below re-read it before
// every write.
uint32_t ReadSpeedControl(KHM_HwMgr* hwMgr) {
  return KHM_ReadIndirectRegister(hwMgr, mmPCIE_PORT_INDEX, ixPCIE_LC_SPEED_CNTL);
}
void WriteSpeedControl(KHM_HwMgr* hwMgr, uint32_t value) {
  KHM_WriteIndirectRegister(hwMgr, mmPCIE_PORT_INDEX, ixPCIE_LC_SPEED_CNTL, value);
}

// Loads the voltage into step 3 and selects step 3 in GENERAL_PWRMGT bits 6-7 even when the entry
// write fails; the entry's result is what gets returned.
KT_Result ProgramSwitchVoltage(KHM_HwMgr* hwMgr, uint32_t voltage) {
  const KT_Result result = KhwTX1x_ProgramVoltageSteppingEntry(hwMgr, kSwitchVoltageStep, voltage);
  KhwTX10_WriteRegisterField(hwMgr, mmGENERAL_PWRMGT, kVoltageSelectShift, 2, kVoltageSelectStep3);
  return result;
}

// The list exits at once if management is already on. It fills the stepping block before engine
// steps and stepping parameters use it, and programs all three profiles before enabling them. Low
// is always enabled; medium and high are enabled according to the restriction. The GPIO pads are
// released and Gen2 enabled only after dynamic power management starts. DisableDisplayGap follows
// ProgramDisplayGap so the registry key can undo it.
constexpr KHM_MasterTableItem kEnableList[] = {
    {nullptr, TF_KhwTX10_ExitIfPowerManagementEnabled},
    {KHM_CondCap16, TF_KhwTX1x_EnableBackBias},
    {KHM_CondEngineSS, TF_KhwTX1x_EnableEngineSpreadSpectrum},
    {nullptr, TF_KhwTX1x_ProgramMPLLTime},
    {nullptr, TF_KhwTX1x_ProgramBusySampling},
    {nullptr, TF_KhwTX1x_ProgramGfxIdleThreshold},
    {nullptr, TF_KhwTX1x_ProgramTrendFilter},
    {nullptr, TF_KhwTX1x_ProgramThermalProtection},
    {nullptr, TF_KhwTX1x_ProgramStaticScreen},
    {nullptr, TF_KhwTX1x_ProgramFreqChangeTimeout},
    {nullptr, TF_KhwTX1x_ProgramRamps},
    {nullptr, TF_KhwTX1x_ProgramVoltageResponseTime},
    {nullptr, TF_KhwTX1x_ProgramSPLLStepUnit},
    {nullptr, TF_KhwTX1x_ProgramDisplayGap},
    {KhwTX1x_CondDisplayGapOff, TF_KhwTX1x_DisableDisplayGap},
    {nullptr, TF_KhwTX1x_SetTargetProfileBits4_5},
    {nullptr, TF_KhwTX1x_InitSteppingFromState},
    {KhwTX1x_CondVoltageByGPIO, TF_KhwTX1x_EnableVoltageGPIOs},
    {nullptr, TF_KhwTX1x_ProgramEngineSteps},
    {nullptr, TF_KhwTX1x_ProgramSteppingParameters},
    {nullptr, TF_KhwTX1x_ProgramLowestSteppingParameters},
    {nullptr, TF_KhwTX1x_ProgramLowProfile},
    {nullptr, TF_KhwTX1x_ProgramMediumProfile},
    {nullptr, TF_KhwTX1x_ProgramHighProfile},
    {nullptr, TF_KhwTX1x_ProgramVotingRights},
    {nullptr, TF_KhwTX1x_ProgramThresholds},
    {nullptr, TF_KhwTX10_EnableLowProfile},
    {nullptr, TF_KhwTX1x_EnableMediumProfileIfAllowed},
    {nullptr, TF_KhwTX1x_EnableHighProfileIfAllowed},
    {nullptr, TF_KhwTX1x_SetupGFXActivityInterrupts},
    {nullptr, TF_KhwTX10_StartDynamicPowerManagement},
    {KhwTX1x_CondVoltageByGPIO, TF_KhwTX1x_ReleaseVoltageGPIOPads},
    {KHM_CondDynamicPCIEGen2, TF_KhwTX1x_EnablePCIeGen2},
    {nullptr, nullptr}};

// The list first parks the chip in low: it enables low and medium, clears voting and thresholds,
// waits for low, then disables high and medium. Only after that does it turn off back bias, spread
// spectrum, GPIO voltage, Gen2 and the interrupts. SetLowVoltage and DisablePCIeGen2 take a single
// state as input here.
constexpr KHM_MasterTableItem kDisableList[] = {
    {nullptr, TF_KhwTX10_ExitIfPowerManagementDisabled},
    {nullptr, TF_KhwTX10_EnableLowProfile},
    {nullptr, TF_KhwTX10_EnableMediumProfile},
    {nullptr, TF_KhwTX1x_DisableDisplayGap},
    {nullptr, TF_KhwTX1x_ClearVotingRights},
    {nullptr, TF_KhwTX10_ResetThresholds},
    {KHM_CondGFXClockGatingAny, TF_KhwTX10_SetGeneralPwrmgtBit3},
    {nullptr, TF_KhwTX10_WaitForLowProfile},
    {nullptr, TF_KhwTX10_DisableHighProfile},
    {nullptr, TF_KhwTX10_DisableMediumProfile},
    {KHM_CondCap16, TF_KhwTX1x_DisableBackBias},
    {nullptr, TF_KhwTX1x_DisableSpreadSpectrum},
    {KhwTX1x_CondVoltageByGPIO, TF_KhwTX1x_SetLowVoltage},
    {KHM_CondDynamicPCIEGen2, TF_KhwTX1x_DisablePCIeGen2},
    {nullptr, TF_KhwTX1x_CleanupGFXActivityInterrupts},
    {nullptr, TF_KhwTX10_StopDynamicPowerManagement},
    {nullptr, nullptr}};

// The chip settles in low and medium is loaded as a transition profile: the new low engine clock,
// the current low memory clock and a switch voltage. The voltage is raised if needed and the chip
// moves to medium. Low is then rebuilt from lowest entries, the chip returns to it and the voltage
// is lowered. Finally all three profiles are reprogrammed from the new state and re-enabled. The
// transition profile relies on the stepping block holding the current state until
// InitSteppingFromNewState.
constexpr KHM_MasterTableItem kSetPowerStateList[] = {
    {nullptr, TF_KhwTX1x_ClearVotingRights},
    {nullptr, TF_KhwTX10_EnableLowProfile},
    {nullptr, TF_KhwTX10_ResetThresholds},
    {KHM_CondGFXClockGatingAny, TF_KhwTX10_SetGeneralPwrmgtBit3},
    {nullptr, TF_KhwTX10_WaitForLowProfile},
    {nullptr, TF_KhwTX10_DisableHighProfile},
    {nullptr, TF_KhwTX10_DisableMediumProfile},
    {nullptr, TF_KhwTX1x_ProgramTransitionEngineSteps},
    {nullptr, TF_KhwTX1x_ProgramTransitionProfile},
    {KhwTX1x_CondVoltageByGPIO, TF_KhwTX1x_ProgramTransitionVoltage},
    {KhwTX1x_CondVoltageStepping, TF_KhwTX1x_ProgramTransitionVoltageCurrent},
    {KhwTX1x_CondBackBias, TF_KhwTX1x_ProgramSwitchBackBias},
    {KHM_CondDynamicPCIEGen2, TF_KhwTX1x_ChangePCIeGen2ForSwitch},
    {KhwTX1x_CondVoltageByGPIO, TF_KhwTX1x_ClearGeneralPwrmgtBit10},
    {KhwTX1x_CondBackBias, TF_KhwTX1x_ClearGeneralPwrmgtBit18},
    {KhwTX1x_CondVoltageStepping, TF_KhwTX1x_RaiseVoltage},
    {KhwTX1x_CondVoltageByGPIO, TF_KhwTX1x_WaitForVoltageResponse},
    {nullptr, TF_KhwTX10_EnableMediumProfile},
    {nullptr, TF_KhwTX10_DisableLowProfile},
    {nullptr, TF_KhwTX10_WaitForLeavingLowProfile},
    {nullptr, TF_KhwTX1x_ProgramLowestEngineStep},
    {nullptr, TF_KhwTX1x_DisableTransitionEngineSteps},
    {nullptr, TF_KhwTX1x_InitSteppingFromNewState},
    {nullptr, TF_KhwTX1x_ProgramLowestSteppingParameters},
    {nullptr, TF_KhwTX1x_ProgramLowestLowProfile},
    {nullptr, TF_KhwTX10_EnableLowProfile},
    {nullptr, TF_KhwTX10_WaitForLowProfile},
    {nullptr, TF_KhwTX10_DisableMediumProfile},
    {KhwTX1x_CondVoltageStepping, TF_KhwTX1x_LowerVoltage},
    {KhwTX1x_CondVoltageByGPIO, TF_KhwTX1x_SetGeneralPwrmgtBit10},
    {KhwTX1x_CondBackBias, TF_KhwTX1x_SetGeneralPwrmgtBit18},
    {KHM_CondDynamicPCIEGen2, TF_KhwTX1x_EnablePCIeGen2},
    {nullptr, TF_KhwTX1x_SetLvtmaDataSyncBit8},
    {nullptr, TF_KhwTX1x_ProgramEngineStepsFromNewState},
    {nullptr, TF_KhwTX1x_ProgramSteppingParameters},
    {nullptr, TF_KhwTX1x_ProgramLowProfile},
    {nullptr, TF_KhwTX1x_ProgramMediumProfile},
    {nullptr, TF_KhwTX1x_ProgramHighProfile},
    {nullptr, TF_KhwTX1x_EnableMediumProfileIfAllowed},
    {nullptr, TF_KhwTX1x_EnableHighProfileIfAllowed},
    {KHM_CondGFXClockGatingAny, TF_KhwTX1x_EnableEventSourcesIfAny},
    {nullptr, TF_KhwTX1x_ProgramVotingRights},
    {nullptr, TF_KhwTX1x_ProgramThresholds},
    {nullptr, nullptr}};

// StoreRestriction must come first so the IfAllowed items see the new value; the chip is parked in
// low before the allowed profiles are enabled again.
constexpr KHM_MasterTableItem kRestrictList[] = {
    {nullptr, TF_KhwTX1x_StoreRestriction},
    {nullptr, TF_KhwTX1x_ClearVotingRights},
    {nullptr, TF_KhwTX10_EnableLowProfile},
    {nullptr, TF_KhwTX10_ResetThresholds},
    {nullptr, TF_KhwTX10_WaitForLowProfile},
    {nullptr, TF_KhwTX10_DisableHighProfile},
    {nullptr, TF_KhwTX10_DisableMediumProfile},
    {nullptr, TF_KhwTX1x_EnableMediumProfileIfAllowed},
    {nullptr, TF_KhwTX1x_EnableHighProfileIfAllowed},
    {nullptr, TF_KhwTX1x_DisableLowProfileIfRestricted},
    {nullptr, TF_KhwTX1x_ProgramVotingRights},
    {nullptr, TF_KhwTX1x_ProgramThresholds},
    {nullptr, nullptr}};

// The header's first field, sizeof(uint32_t), matches the uint32_t bitmap that GetActiveDisplays
// writes into storage.
constexpr KHM_MasterTableItem kDisplayConfigurationList[] = {
    {nullptr, TF_KhwTX1x_GetActiveDisplays}, {nullptr, TF_KhwTX1x_ProgramDisplayGapForDisplays}, {nullptr, nullptr}};

// Waits for the GUI to go idle, sets the lane width, then waits until registers read back normally
// again.
constexpr KHM_MasterTableItem kLaneWidthList[] = {{nullptr, TF_KHM_WaitForGuiIdle},
                                                  {nullptr, TF_KT_TX10_SetPCIeLaneWidth},
                                                  {nullptr, TF_KhwTX1x_WaitForRegisterAccess},
                                                  {nullptr, nullptr}};

}  // namespace

extern "C" {

const KHM_MasterTableHeader KhwTX1x_EnableDynamicStateManagementMasterTable = {0, 0, kEnableList};
const KHM_MasterTableHeader KhwTX1x_DisableDynamicStateManagementMasterTable = {0, 0, kDisableList};
const KHM_MasterTableHeader KhwTX1x_SetPowerStateMasterTable = {0, 0, kSetPowerStateList};
const KHM_MasterTableHeader KhwTX1x_RestrictPerformanceLevelsMasterTable = {0, 0, kRestrictList};
const KHM_MasterTableHeader KhwTX1x_DisplayConfigurationChangedMasterTable = {sizeof(uint32_t), 0,
                                                                              kDisplayConfigurationList};
const KHM_MasterTableHeader KhwTX1x_SetPCIeLaneWidthMasterTable = {
    0, KHM_TableFlag_Synchronized | KHM_TableFlag_SyncModeFour, kLaneWidthList};

// Reads KT_UseDisplayGap with a default of 1, so this returns 1, and DisableDisplayGap runs, only
// when the key is set to 0.
uint8_t KhwTX1x_CondDisplayGapOff(KHM_HwMgr* hwMgr) {
  uint32_t useDisplayGap = kDisplayGapDefault;
  KECI_ReadRegistry(hwMgr->pKECI, "KT_UseDisplayGap", &useDisplayGap, kDisplayGapDefault);
  return useDisplayGap == 0 ? 1 : 0;
}

uint8_t KhwTX1x_CondVoltageByGPIO(KHM_HwMgr* hwMgr) { return KhwTX1x_Private(hwMgr)->voltageControlledByGPIO != 0 ? 1 : 0; }

// True only when voltage is GPIO-controlled and cap 29 is set, so the voltage stepping items never
// run without the GPIO items' condition.
uint8_t KhwTX1x_CondVoltageStepping(KHM_HwMgr* hwMgr) {
  return KhwTX1x_CondVoltageByGPIO(hwMgr) != 0 &&
                 KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, kCapVoltageStepping) != 0
             ? 1
             : 0;
}

uint8_t KhwTX1x_CondBackBias(KHM_HwMgr* hwMgr) {
  return KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, kCapBackBias) != 0 ? 1 : 0;
}

// Clears the Gen2 target, raises the change request, waits for the busy bit to read 0, then drops
// the request. Each step re-reads the register before it writes.
void KhwTX1x_ChangePCIeLinkSpeed(KHM_HwMgr* hwMgr) {
  WriteSpeedControl(hwMgr, ReadSpeedControl(hwMgr) & ~kTargetGen2);
  WriteSpeedControl(hwMgr, ReadSpeedControl(hwMgr) | kSpeedChangeRequest);
  KHM_WaitOnIndirectRegister(hwMgr, mmPCIE_PORT_INDEX, ixPCIE_LC_SPEED_CNTL, 0, kSpeedChangeBusy);
  WriteSpeedControl(hwMgr, ReadSpeedControl(hwMgr) & ~kSpeedChangeRequest);
}

KT_Result TF_KhwTX1x_ProgramLowProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  ProgramSteppedProfile(hwMgr, KhwTX1x_LowProfile, kLowIndex, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramMediumProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  ProgramSteppedProfile(hwMgr, KhwTX1x_MediumProfile, kMediumIndex, 0);
  return KT_Result_OK;
}

// The high profile is the only one programmed here with bit11 set.
KT_Result TF_KhwTX1x_ProgramHighProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  ProgramSteppedProfile(hwMgr, KhwTX1x_HighProfile, kHighIndex, 1);
  return KT_Result_OK;
}

// Every index field is 0, matching the lowest-entry parameters and engine step 0 programmed just
// before in the set-power-state list; only the Gen2 bit keeps the low profile's value.
KT_Result TF_KhwTX1x_ProgramLowestLowProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  ProgramProfile(hwMgr, KhwTX1x_LowProfile, {0, 0, 0, 0, KhwTX1x_Private(hwMgr)->stepping.pcieGen2[KhwTX1x_LowProfile]});
  return KT_Result_OK;
}

// The medium profile at the new low engine clock, on the current state's
// low memory clock (level 3) and voltage step 1.
KT_Result TF_KhwTX1x_ProgramTransitionProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // memoryLevel and memoryClocks still describe the current state here, so memory level 3 receives
  // the current low memory clock. engineStep[kMediumIndex] is the index just stored by
  // ProgramTransitionEngineSteps.
  const KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  KhwTX1x_ProgramMCLKSteppingEntry(hwMgr, kTransitionMemoryLevel,
                                   stepping.memoryClocks[stepping.memoryLevel[kLowIndex]]);
  KhwTX10_WriteProfileIndexForProfileBits0_1(hwMgr, KhwTX1x_MediumProfile, kTransitionVoltageStep);
  KhwTX10_WriteProfileIndexForProfileBits2_3(hwMgr, KhwTX1x_MediumProfile, kTransitionMemoryLevel);
  KhwTX10_WriteProfileIndexForProfileBits4_8(hwMgr, KhwTX1x_MediumProfile, stepping.engineStep[kMediumIndex]);
  KhwTX10_WriteProfileIndexForProfileBit11(hwMgr, KhwTX1x_MediumProfile, 0);
  // Clears bit 0 of the register at mmCG_SPLL_SPREAD_SPECTRUM_LOW offset by the medium profile
  // number.
  WriteBit(hwMgr, uint32_t{mmCG_SPLL_SPREAD_SPECTRUM_LOW} + KhwTX1x_MediumProfile, 0, 0);
  KhwTX10_WriteProfileIndexForProfileBit12(hwMgr, KhwTX1x_MediumProfile, stepping.pcieGen2[KhwTX1x_LowProfile]);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_StoreRestriction(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  // input is a uint32_t restriction value, stored as given with no range check.
  KhwTX1x_Private(hwMgr)->performanceLevelRestriction = *static_cast<const uint32_t*>(input);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_EnableMediumProfileIfAllowed(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  if (KhwTX1x_Private(hwMgr)->performanceLevelRestriction < kRestrictedToLowAndMedium) {
    KhwTX10_SetProfileIndexForProfileBit10(hwMgr, KhwTX1x_MediumProfile);
  }
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_EnableHighProfileIfAllowed(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const uint32_t restriction = KhwTX1x_Private(hwMgr)->performanceLevelRestriction;
  if (restriction == 0 || restriction == kRestrictedToHigh) KhwTX10_SetProfileIndexForProfileBit10(hwMgr, KhwTX1x_HighProfile);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_DisableLowProfileIfRestricted(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  if (KhwTX1x_Private(hwMgr)->performanceLevelRestriction == kRestrictedToHigh) {
    KhwTX10_ClearProfileIndexForProfileBit10(hwMgr, KhwTX1x_LowProfile);
  }
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramTransitionVoltage(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  // Uses the higher of the two low-level vddc values; for example, current 1050 and new 1100 put
  // 1100 into step 3.
  return ProgramSwitchVoltage(hwMgr, std::max(Current(input)->low.vddc, New(input)->low.vddc));
}

// Runs after ProgramTransitionVoltage only when voltage stepping is on, and overwrites step 3 with
// the current low vddc; RaiseVoltage later walks it up to the new value.
KT_Result TF_KhwTX1x_ProgramTransitionVoltageCurrent(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  return ProgramSwitchVoltage(hwMgr, Current(input)->low.vddc);
}

KT_Result TF_KhwTX1x_ClearGeneralPwrmgtBit10(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // The set-power-state list clears bit 10 before the raise and the voltage wait, and sets it
  // again after the lowering step.
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kVoltageControlBit, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_SetGeneralPwrmgtBit10(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kVoltageControlBit, 1);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_SetLowVoltage(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  // input here is a single state from the disable list, not a pair; its low-level vddc is applied
  // to voltage id 1.
  KT_QupaCtrl_SetVoltage(hwMgr->pKECI, cast_const_KhwTX1xPowerState(input)->low.vddc, kVddc);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_EnableBackBias(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Sets bits 16 and 18; switch bit 17 is left for ProgramSwitchBackBias.
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kBackBiasEnableBit, 1);
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kBackBiasControlBit, 1);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_DisableBackBias(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Clears the switch bit first, then the enable and control bits.
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kBackBiasSwitchBit, 0);
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kBackBiasEnableBit, 0);
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kBackBiasControlBit, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramSwitchBackBias(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  // Bit 17 becomes 1 only when both states' low levels carry the back-bias flag; for example,
  // current flagged and new not flagged gives 0.
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kBackBiasSwitchBit, BackBias(New(input)->low) & BackBias(Current(input)->low));
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ClearGeneralPwrmgtBit18(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kBackBiasControlBit, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_SetGeneralPwrmgtBit18(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  WriteBit(hwMgr, mmGENERAL_PWRMGT, kBackBiasControlBit, 1);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ChangePCIeGen2ForSwitch(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  // Retrains the link only when the low level's Gen2 flag differs between the states;
  // EnablePCIeGen2 later in the list may raise the target again.
  if (Gen2(Current(input)->low) != Gen2(New(input)->low)) KhwTX1x_ChangePCIeLinkSpeed(hwMgr);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_EnablePCIeGen2(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const uint32_t value = ReadSpeedControl(hwMgr);
  // Sets the two-bit advertise field to 1, then raises the Gen2 target only if bits 23 and 24 both
  // read 1 after that write.
  WriteSpeedControl(hwMgr, (value & ~(3u << kGen2Advertise)) | 1u << kGen2Advertise);
  if ((ReadSpeedControl(hwMgr) & kBothEndsGen2) == kBothEndsGen2) {
    WriteSpeedControl(hwMgr, ReadSpeedControl(hwMgr) | kTargetGen2);
  }
  KhwTX10_SetGeneralPwrmgtBit5(hwMgr);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_DisablePCIeGen2(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  // input is a single state. If its low level is not Gen2, the speed change runs first and clears
  // the target; after that the advertise field and bit 5 are cleared.
  if (Gen2(cast_const_KhwTX1xPowerState(input)->low) == 0) KhwTX1x_ChangePCIeLinkSpeed(hwMgr);
  WriteSpeedControl(hwMgr, ReadSpeedControl(hwMgr) & ~(3u << kGen2Advertise));
  KhwTX10_ClearGeneralPwrmgtBit5(hwMgr);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramDisplayGap(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // The whole gap control register gets the fixed setting; ProgramDisplayGapForDisplays later
  // rewrites only its two 2-bit fields at bits 24 and 26.
  KHM_WriteRegister(hwMgr, mmCG_DISPLAY_GAP_CNTL, kDisplayGapSetting);
  WriteBit(hwMgr, mmMCLK_PWRMGT_CNTL, kDisplayGapBit, 1);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_DisableDisplayGap(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  WriteBit(hwMgr, mmMCLK_PWRMGT_CNTL, kDisplayGapBit, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_GetActiveDisplays(KHM_HwMgr* hwMgr, const void*, void*, void* storage, KT_Result) {
  // Writes the active display bitmap into storage and returns the call's result.
  return KECI_GetActiveDisplayControllerBitmap(hwMgr->pKECI, static_cast<uint32_t*>(storage));
}

// Display 1 on: gap fields 1 and 3; else display 2 on: 3 and 1; else both 3.
KT_Result TF_KhwTX1x_ProgramDisplayGapForDisplays(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  uint32_t gap1 = 3;
  uint32_t gap2 = 3;
  // The read-modify-write keeps every bit outside the two fields. Example: D1 on gives gap1 1 and
  // gap2 3, while both off gives 3 and 3; D2 is tested only when D1 is off.
  const uint32_t value = KHM_ReadRegister(hwMgr, mmCG_DISPLAY_GAP_CNTL);
  if ((KHM_ReadRegister(hwMgr, mmD1CRTC_CONTROL) & 1) != 0) {
    gap1 = 1;
  } else if ((KHM_ReadRegister(hwMgr, mmD2CRTC_CONTROL) & 1) != 0) {
    gap2 = 1;
  }
  const uint32_t fields = 3u << kDisplayGap1Shift | 3u << kDisplayGap2Shift;
  KHM_WriteRegister(hwMgr, mmCG_DISPLAY_GAP_CNTL,
                    (value & ~fields) | gap1 << kDisplayGap1Shift | gap2 << kDisplayGap2Shift);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramVotingRights(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // The voting clients come from the tuning table; each list clears voting early and writes it
  // back near its end.
  KhwTX10_WriteCgFreqTranVoting(hwMgr, KhwTX1x_Private(hwMgr)->tuning[KhwTX1xTuning_VotingRightsClients]);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ClearVotingRights(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteCgFreqTranVoting(hwMgr, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_SetTargetProfileBits4_5(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Writes 1 to bits 4-5 of both the target and the current profile index before any profile is
  // programmed.
  KhwTX10_WriteTargetAndCurrentProfileIndexBits4_5(hwMgr, 1);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_EnableEventSourcesIfAny(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Clears bit 3 only when event sources are configured; it runs under the same clock-gating
  // condition that set bit 3 earlier in the switch.
  if (KhwTX1x_Private(hwMgr)->dpmEventSources != 0) WriteBit(hwMgr, mmGENERAL_PWRMGT, kEventSourcesOffBit, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_SetLvtmaDataSyncBit8(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  WriteBit(hwMgr, mmLVTMA_DATA_SYNCHRONIZATION, kLvtmaSyncBit, 1);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_SetupGFXActivityInterrupts(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Runs before dynamic power management starts; the cleanup runs in the disable list before it
  // stops.
  return KhwTX10_GFXActivity_SetupInterrupts(hwMgr, &KhwTX1x_Private(hwMgr)->gfxActivity);
}

KT_Result TF_KhwTX1x_CleanupGFXActivityInterrupts(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return KhwTX10_GFXActivity_CleanupInterrupts(hwMgr, &KhwTX1x_Private(hwMgr)->gfxActivity);
}

// The chip reads all ones while its link retrains after a lane change.
KT_Result TF_KhwTX1x_WaitForRegisterAccess(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Waits until the profile index register, read under a full mask, returns anything other than
  // all ones.
  KHM_WaitForRegisterUnequal(hwMgr, mmTARGET_AND_CURRENT_PROFILE_INDEX, 0xFFFFFFFF, 0xFFFFFFFF);
  return KT_Result_OK;
}

}  // extern "C"
