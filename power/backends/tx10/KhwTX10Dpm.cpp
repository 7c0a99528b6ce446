/*
 * Names each field of the shared DPM register block as a small C accessor and builds the DPM table
 * functions and start-up writes on top of them. Helpers in the anonymous namespace turn a step,
 * level, tap or profile number into a register index. Every accessor reaches the hardware through
 * KhwTX10_WriteRegisterField, KhwTX10_ReadRegisterField, the KHM wait helpers or a plain
 * KHM_ReadRegister/KHM_WriteRegister pair. The file keeps no state of its own, so every value
 * lives only in the registers. KhwTX10_WriteDPMParameters, KhwTX10_WriteDPMEngineStep and
 * KhwTX10_WriteDPMProfiles combine the accessors into the DPM setup.
 */
#include "power/backends/tx10/KhwTX10Dpm.h"

#include <initializer_list>

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx10/KhwTX10Helpers.h"

namespace {

// Bit 29 of CG_SPLL_FUNC_CNTL is passed as both value and mask, so the wait ends only when that
// bit reads 1.
constexpr uint32_t kLock = 1u << 29;
constexpr uint32_t kBothDisplays = 3;
// Number of set/clear rounds of bit 25 in the start sequence; each round waits on bit 29 twice, so
// four waits in all.
constexpr uint32_t kRelocks = 2;
// Width of each upper voltage-GPIO field, and also the stride between the per-profile slices
// inside VID_UPPER_GPIO_CNTL.
constexpr uint32_t kUpperPins = 3;
// Fills a whole 16-bit threshold field with ones.
constexpr uint32_t kAllOnes = 0xFFFF;
// Taps 0-14: tap 0 is written on its own and the loop covers taps 1 to 14.
constexpr uint32_t kFirTaps = 15;
constexpr uint32_t kProfiles = 4;
// Steps 0-19; only step 0 gets a clock, the loop clears bit 31 on the other nineteen.
constexpr uint32_t kSteps = 20;
// Goes into the 13-bit field at bits 19-31 of step part 1; 4096 fits under that field's limit of
// 8191.
constexpr uint32_t kStepTime = 0x1000;

// One-bit field writes, so only the named bit of the register is written.
void SetBit(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bit) { KhwTX10_WriteRegisterField(hwMgr, index, bit, 1, 1); }
void ClearBit(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bit) { KhwTX10_WriteRegisterField(hwMgr, index, bit, 1, 0); }

// Both parts add the same 2*step offset to their own base, so step 3 uses base + 6 for part 1 and
// for part 2.
uint32_t StepPart1(uint32_t step) { return mmSCLK_FREQ_SETTING_STEP_0_PART1 + KhwTX10_SclkStepRegisterOffset(step); }
uint32_t StepPart2(uint32_t step) { return mmSCLK_FREQ_SETTING_STEP_0_PART2 + KhwTX10_SclkStepRegisterOffset(step); }
uint32_t MpllLevel(uint32_t level) { return mmMPLL_FREQ_LEVEL_0 + KhwTX10_MpllLevelRegisterOffset(level); }
// Goes through the reversed mapping, so profile 0 lands on CTXSW_PROFILE_INDEX + 3 and profile 3
// on the base itself.
uint32_t Profile(uint32_t profile) { return mmCTXSW_PROFILE_INDEX + KhwTX10_ProfileIndexRegister(profile); }

// Turns a condition into the table's early-exit result; when the condition is false the table
// carries on with OK.
KT_Result ExitWhen(bool exit) { return exit ? KT_Result_TableImmediateExit : KT_Result_OK; }

}  // namespace

extern "C" {

// Each engine-clock step takes two register slots, so step n starts 2n registers past the base.
uint32_t KhwTX10_SclkStepRegisterOffset(uint32_t step) { return 2 * step; }
uint32_t KhwTX10_MpllLevelRegisterOffset(uint32_t level) { return level; }
uint32_t KhwTX10_FIRFilterTapRegisterOffset(uint32_t tap) { return tap; }
// ~profile & 3 reverses the order: 0→3, 1→2, 2→1, 3→0. Only the low two bits count, so 5 (binary
// 101) gives 2, the same register as profile 1.
uint32_t KhwTX10_ProfileIndexRegister(uint32_t profile) { return ~profile & 3; }
// Same reversal as the profile index. It selects both the lower GPIO control register and the
// three-bit slice in the upper one.
uint32_t KhwTX10_VidGpioRegisterOffset(uint32_t profile) { return ~profile & 3; }

void KhwTX10_SetGeneralPwrmgtBit0(KHM_HwMgr* hwMgr) { SetBit(hwMgr, mmGENERAL_PWRMGT, 0); }
void KhwTX10_ClearGeneralPwrmgtBit0(KHM_HwMgr* hwMgr) { ClearBit(hwMgr, mmGENERAL_PWRMGT, 0); }
void KhwTX10_SetGeneralPwrmgtBit1(KHM_HwMgr* hwMgr) { SetBit(hwMgr, mmGENERAL_PWRMGT, 1); }
void KhwTX10_SetGeneralPwrmgtBit3(KHM_HwMgr* hwMgr) { SetBit(hwMgr, mmGENERAL_PWRMGT, 3); }
void KhwTX10_ClearGeneralPwrmgtBit3(KHM_HwMgr* hwMgr) { ClearBit(hwMgr, mmGENERAL_PWRMGT, 3); }
void KhwTX10_SetGeneralPwrmgtBit5(KHM_HwMgr* hwMgr) { SetBit(hwMgr, mmGENERAL_PWRMGT, 5); }
void KhwTX10_ClearGeneralPwrmgtBit5(KHM_HwMgr* hwMgr) { ClearBit(hwMgr, mmGENERAL_PWRMGT, 5); }
// Returns bit 0 of GENERAL_PWRMGT as 0 or 1; both exit table functions test only this bit.
uint32_t KhwTX10_IsGeneralPwrmgtBit0Set(KHM_HwMgr* hwMgr) {
  return KhwTX10_ReadRegisterField(hwMgr, mmGENERAL_PWRMGT, 0, 1);
}
void KhwTX10_SetSclkPwrmgtCntlBit0(KHM_HwMgr* hwMgr) { SetBit(hwMgr, mmSCLK_PWRMGT_CNTL, 0); }
void KhwTX10_ClearSclkPwrmgtCntlBit0(KHM_HwMgr* hwMgr) { ClearBit(hwMgr, mmSCLK_PWRMGT_CNTL, 0); }
void KhwTX10_SetMclkPwrmgtCntlBit0(KHM_HwMgr* hwMgr) { SetBit(hwMgr, mmMCLK_PWRMGT_CNTL, 0); }
void KhwTX10_ClearMclkPwrmgtCntlBit0(KHM_HwMgr* hwMgr) { ClearBit(hwMgr, mmMCLK_PWRMGT_CNTL, 0); }
void KhwTX10_SetCgSpllFuncCntlBit25(KHM_HwMgr* hwMgr) { SetBit(hwMgr, mmCG_SPLL_FUNC_CNTL, 25); }
void KhwTX10_ClearCgSpllFuncCntlBit25(KHM_HwMgr* hwMgr) { ClearBit(hwMgr, mmCG_SPLL_FUNC_CNTL, 25); }
// Waits for bit 29 to read 1. The start sequence calls this after setting bit 25 and again after
// clearing it, and both calls wait for set, not clear.
void KhwTX10_WaitForCgSpllFuncCntlBit29(KHM_HwMgr* hwMgr) {
  KHM_WaitOnRegister(hwMgr, mmCG_SPLL_FUNC_CNTL, kLock, kLock);
}

// Bit 8 is written before bit 9, so between the two writes the chip sees the new bit 8 beside the
// old bit 9.
void KhwTX10_WriteTrendDetectionMode(KHM_HwMgr* hwMgr, uint32_t mode) {
  KhwTX10_WriteRegisterField(hwMgr, mmSCLK_PWRMGT_CNTL, 8, 1, mode != 0 ? 1 : 0);
  if (mode == 1) ClearBit(hwMgr, mmSCLK_PWRMGT_CNTL, 9);
  if (mode == 2) SetBit(hwMgr, mmSCLK_PWRMGT_CNTL, 9);
}

void KhwTX10_WriteCgFreqTranVoting(KHM_HwMgr* hwMgr, uint32_t value) {
  KHM_WriteRegister(hwMgr, mmCG_FREQ_TRAN_VOTING, value);
}

// Period goes into bits 0-15 before the unit goes into bits 16-19, in two separate writes.
void KhwTX10_WriteCgBusySamplingParameters(KHM_HwMgr* hwMgr, uint32_t unit, uint32_t period) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_BUSY_SAMPLING_PARAMETERS, 0, 16, period);
  KhwTX10_WriteRegisterField(hwMgr, mmCG_BUSY_SAMPLING_PARAMETERS, 16, 4, unit);
}

// Four field writes: both raising halves first, then both lowering halves, each 16 bits wide.
void KhwTX10_WriteThresholds(KHM_HwMgr* hwMgr, uint32_t raising0, uint32_t raising1, uint32_t lowering0,
                             uint32_t lowering1) {
  KhwTX10_WriteRegisterField(hwMgr, mmRAISING_THRESHOLDS, 0, 16, raising0);
  KhwTX10_WriteRegisterField(hwMgr, mmRAISING_THRESHOLDS, 16, 16, raising1);
  KhwTX10_WriteRegisterField(hwMgr, mmLOWERING_THRESHOLDS, 0, 16, lowering0);
  KhwTX10_WriteRegisterField(hwMgr, mmLOWERING_THRESHOLDS, 16, 16, lowering1);
}

// The tap register is the base plus the tap number. Coefficient0 goes into bits 0-9 and
// coefficient1 into bits 10-19.
void KhwTX10_SetFIRFilterCoefficients(KHM_HwMgr* hwMgr, uint32_t tap, uint32_t coefficient0, uint32_t coefficient1) {
  const uint32_t index = mmCG_FIR_FILTER_COEFF_TAP_0 + KhwTX10_FIRFilterTapRegisterOffset(tap);
  KhwTX10_WriteRegisterField(hwMgr, index, 0, 10, coefficient0);
  KhwTX10_WriteRegisterField(hwMgr, index, 10, 10, coefficient1);
}

void KhwTX10_WriteThermalProtectCounterBits23_27(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmTHERMAL_PROTECT_COUNTER, 23, 5, value);
}
void KhwTX10_WriteThermalProtectCounterBits0_22(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmTHERMAL_PROTECT_COUNTER, 0, 23, value);
}
void KhwTX10_WriteCgStaticScreenParameterBits16_19(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_STATIC_SCREEN_PARAMETER, 16, 4, value);
}
void KhwTX10_WriteCgStaticScreenParameterBits0_15(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_STATIC_SCREEN_PARAMETER, 0, 16, value);
}
void KhwTX10_WriteCgGfxIdleThresholdsBits0_15(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_GFX_IDLE_THRESHOLDS, 0, 16, value);
}
void KhwTX10_WriteFreqChangeTimeoutBits16_20(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmFREQ_CHANGE_TIMEOUT, 16, 5, value);
}
void KhwTX10_WriteFreqChangeTimeoutBits0_15(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmFREQ_CHANGE_TIMEOUT, 0, 16, value);
}
void KhwTX10_WriteCgCtxCgtt3dRampBits0_8(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_CTX_CGTT3D_RAMP, 0, 9, value);
}
void KhwTX10_WriteCgCtxCgtt3dRampBits9_22(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_CTX_CGTT3D_RAMP, 9, 14, value);
}
void KhwTX10_WriteCgVddc3dOnOffRampBits0_8(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_VDDC3D_ON_OFF_RAMP, 0, 9, value);
}
void KhwTX10_WriteCgVddc3dOnOffRampBits9_22(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_VDDC3D_ON_OFF_RAMP, 9, 14, value);
}
void KhwTX10_WriteCgVddc3dOnOffRampBits23_26(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_VDDC3D_ON_OFF_RAMP, 23, 4, value);
}
void KhwTX10_WriteMpllTimeBits0_15(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmMPLL_TIME, 0, 16, value);
}
void KhwTX10_WriteMpllTimeBits16_31(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmMPLL_TIME, 16, 16, value);
}
void KhwTX10_WriteVidResponseTimeBits0_12(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmVID_RESPONSE_TIME, 0, 13, value);
}
void KhwTX10_WriteVidResponseTimeBits13_15(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmVID_RESPONSE_TIME, 13, 3, value);
}
void KhwTX10_WriteVidResponseTimeBits16_18(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmVID_RESPONSE_TIME, 16, 3, value);
}

void KhwTX10_SetSclkStepPart2ForStepBit31(KHM_HwMgr* hwMgr, uint32_t step) { SetBit(hwMgr, StepPart2(step), 31); }
void KhwTX10_ClearSclkStepPart2ForStepBit31(KHM_HwMgr* hwMgr, uint32_t step) { ClearBit(hwMgr, StepPart2(step), 31); }
void KhwTX10_SetSclkStepPart2ForStepBit30(KHM_HwMgr* hwMgr, uint32_t step) { SetBit(hwMgr, StepPart2(step), 30); }
void KhwTX10_ClearSclkStepPart2ForStepBit30(KHM_HwMgr* hwMgr, uint32_t step) { ClearBit(hwMgr, StepPart2(step), 30); }
void KhwTX10_SetSclkStepPart2ForStepBit9(KHM_HwMgr* hwMgr, uint32_t step) { SetBit(hwMgr, StepPart2(step), 9); }
void KhwTX10_ClearSclkStepPart2ForStepBit9(KHM_HwMgr* hwMgr, uint32_t step) { ClearBit(hwMgr, StepPart2(step), 9); }
// The four part-1 fields (bits 0-7, 8-15, 16-18, 19-31) cover all 32 bits of the step's first
// register.
void KhwTX10_WriteSclkStepPart1ForStepBits0_7(KHM_HwMgr* hwMgr, uint32_t step, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, StepPart1(step), 0, 8, value);
}
void KhwTX10_WriteSclkStepPart1ForStepBits8_15(KHM_HwMgr* hwMgr, uint32_t step, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, StepPart1(step), 8, 8, value);
}
void KhwTX10_WriteSclkStepPart1ForStepBits16_18(KHM_HwMgr* hwMgr, uint32_t step, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, StepPart1(step), 16, 3, value);
}
void KhwTX10_WriteSclkStepPart1ForStepBits19_31(KHM_HwMgr* hwMgr, uint32_t step, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, StepPart1(step), 19, 13, value);
}

void KhwTX10_SetMpllFreqLevelForLevelBit19(KHM_HwMgr* hwMgr, uint32_t level) { SetBit(hwMgr, MpllLevel(level), 19); }
void KhwTX10_ClearMpllFreqLevelForLevelBit19(KHM_HwMgr* hwMgr, uint32_t level) {
  ClearBit(hwMgr, MpllLevel(level), 19);
}
// MPLL level n is base + n. Its fields are bits 0-7, 8-15 and 16-18, with the separate flag at bit
// 19.
void KhwTX10_WriteMpllFreqLevelForLevelBits0_7(KHM_HwMgr* hwMgr, uint32_t level, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, MpllLevel(level), 0, 8, value);
}
void KhwTX10_WriteMpllFreqLevelForLevelBits8_15(KHM_HwMgr* hwMgr, uint32_t level, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, MpllLevel(level), 8, 8, value);
}
void KhwTX10_WriteMpllFreqLevelForLevelBits16_18(KHM_HwMgr* hwMgr, uint32_t level, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, MpllLevel(level), 16, 3, value);
}

void KhwTX10_SetProfileIndexForProfileBit10(KHM_HwMgr* hwMgr, uint32_t profile) { SetBit(hwMgr, Profile(profile), 10); }
void KhwTX10_ClearProfileIndexForProfileBit10(KHM_HwMgr* hwMgr, uint32_t profile) {
  ClearBit(hwMgr, Profile(profile), 10);
}
void KhwTX10_SetProfileIndexForProfileBit9(KHM_HwMgr* hwMgr, uint32_t profile) { SetBit(hwMgr, Profile(profile), 9); }
void KhwTX10_ClearProfileIndexForProfileBit9(KHM_HwMgr* hwMgr, uint32_t profile) {
  ClearBit(hwMgr, Profile(profile), 9);
}
// All profile-index fields (bits 0-1, 2-3, 4-8 and flags 9-12) sit in the register
// Profile(profile) picks.
void KhwTX10_WriteProfileIndexForProfileBits0_1(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, Profile(profile), 0, 2, value);
}
void KhwTX10_WriteProfileIndexForProfileBits2_3(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, Profile(profile), 2, 2, value);
}
void KhwTX10_WriteProfileIndexForProfileBits4_8(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, Profile(profile), 4, 5, value);
}
void KhwTX10_WriteProfileIndexForProfileBit11(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, Profile(profile), 11, 1, value);
}
void KhwTX10_WriteProfileIndexForProfileBit12(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, Profile(profile), 12, 1, value);
}
uint32_t KhwTX10_ReadProfileIndexForProfileBits0_1(KHM_HwMgr* hwMgr, uint32_t profile) {
  return KhwTX10_ReadRegisterField(hwMgr, Profile(profile), 0, 2);
}
uint32_t KhwTX10_ReadProfileIndexForProfileBits2_3(KHM_HwMgr* hwMgr, uint32_t profile) {
  return KhwTX10_ReadRegisterField(hwMgr, Profile(profile), 2, 2);
}
uint32_t KhwTX10_ReadProfileIndexForProfileBits4_8(KHM_HwMgr* hwMgr, uint32_t profile) {
  return KhwTX10_ReadRegisterField(hwMgr, Profile(profile), 4, 5);
}
// Reads bits 2-3; bits 4-5 of the same register are written by the next function, and bits 0-1 are
// only ever waited on.
uint32_t KhwTX10_ReadCurrentProfileIndex(KHM_HwMgr* hwMgr) {
  return KhwTX10_ReadRegisterField(hwMgr, mmTARGET_AND_CURRENT_PROFILE_INDEX, 2, 2);
}
void KhwTX10_WriteTargetAndCurrentProfileIndexBits4_5(KHM_HwMgr* hwMgr, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, mmTARGET_AND_CURRENT_PROFILE_INDEX, 4, 2, value);
}

// Two waits on one register: bits 0-1 must equal the profile, then bits 2-3 must. For profile 2
// that is value 2 under mask 0x3, then value 8 under mask 0xC.
void KhwTX10_WaitForProfile(KHM_HwMgr* hwMgr, uint32_t profile) {
  KHM_WaitOnRegister(hwMgr, mmTARGET_AND_CURRENT_PROFILE_INDEX, profile, 0x3);
  KHM_WaitOnRegister(hwMgr, mmTARGET_AND_CURRENT_PROFILE_INDEX, profile << 2, 0xC);
}

// Same masks and shift as KhwTX10_WaitForProfile, but each wait ends when the field differs from
// the profile.
void KhwTX10_WaitForProfileChangeFrom(KHM_HwMgr* hwMgr, uint32_t profile) {
  KHM_WaitForRegisterUnequal(hwMgr, mmTARGET_AND_CURRENT_PROFILE_INDEX, profile, 0x3);
  KHM_WaitForRegisterUnequal(hwMgr, mmTARGET_AND_CURRENT_PROFILE_INDEX, profile << 2, 0xC);
}

// The 64-bit mask is split: the low 32 bits fill LOWER_GPIO_ENABLE, and bits 32-34 go into bits
// 0-2 of UPPER_GPIO_ENABLE.
void KhwTX10_WriteVoltageGPIOEnable(KHM_HwMgr* hwMgr, uint64_t mask) {
  KhwTX10_WriteRegisterField(hwMgr, mmLOWER_GPIO_ENABLE, 0, 32, static_cast<uint32_t>(mask));
  KhwTX10_WriteRegisterField(hwMgr, mmUPPER_GPIO_ENABLE, 0, kUpperPins, static_cast<uint32_t>(mask >> 32));
}

// Profile 1 maps to offset 2, giving CTXSW_VID_LOWER_GPIO_CNTL + 2 and bits 6-8 of
// VID_UPPER_GPIO_CNTL. Profile 0 maps to offset 3 and bits 9-11.
void KhwTX10_WriteVoltageGPIOControlForProfile(KHM_HwMgr* hwMgr, uint32_t profile, uint64_t value) {
  const uint32_t offset = KhwTX10_VidGpioRegisterOffset(profile);
  KhwTX10_WriteRegisterField(hwMgr, mmCTXSW_VID_LOWER_GPIO_CNTL + offset, 0, 32, static_cast<uint32_t>(value));
  KhwTX10_WriteRegisterField(hwMgr, mmVID_UPPER_GPIO_CNTL, kUpperPins * offset, kUpperPins,
                             static_cast<uint32_t>(value >> 32));
}

// Only the low 32 bits of the mask are used. Each of MASK, EN and A, in that order, is read whole
// and written back with those pins cleared.
void KhwTX10_ClearGPIOPadBits(KHM_HwMgr* hwMgr, uint64_t mask) {
  const uint32_t pins = static_cast<uint32_t>(mask);
  for (uint32_t index : {mmGPIOPAD_MASK, mmGPIOPAD_EN, mmGPIOPAD_A}) {
    KHM_WriteRegister(hwMgr, index, KHM_ReadRegister(hwMgr, index) & ~pins);
  }
}

// These table functions ignore input, output, storage and resultSoFar, and return OK after the one
// bit-10 write.
KT_Result TF_KhwTX10_EnableLowProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_SetProfileIndexForProfileBit10(hwMgr, 0);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_EnableMediumProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_SetProfileIndexForProfileBit10(hwMgr, 1);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_EnableHighProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_SetProfileIndexForProfileBit10(hwMgr, 2);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_DisableLowProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_ClearProfileIndexForProfileBit10(hwMgr, 0);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_DisableMediumProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_ClearProfileIndexForProfileBit10(hwMgr, 1);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_DisableHighProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_ClearProfileIndexForProfileBit10(hwMgr, 2);
  return KT_Result_OK;
}
// Profile 3 maps to register offset 0 through the reversed mapping.
KT_Result TF_KhwTX10_DisableContextSwitchProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_ClearProfileIndexForProfileBit10(hwMgr, 3);
  return KT_Result_OK;
}
// The result is OK whatever the wait observed; these functions report nothing about the wait.
KT_Result TF_KhwTX10_WaitForLowProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WaitForProfile(hwMgr, 0);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_WaitForLeavingLowProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WaitForProfileChangeFrom(hwMgr, 0);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_WaitForLeavingMediumProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WaitForProfileChangeFrom(hwMgr, 1);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_WaitForLeavingHighProfile(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WaitForProfileChangeFrom(hwMgr, 2);
  return KT_Result_OK;
}

// Bit 0 of SCLK_PWRMGT_CNTL and MCLK_PWRMGT_CNTL stays set across the vertical-blank wait and both
// relocks, and the function returns OK whatever the waits see.
KT_Result TF_KhwTX10_StartDynamicPowerManagement(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_SetSclkPwrmgtCntlBit0(hwMgr);
  KhwTX10_SetMclkPwrmgtCntlBit0(hwMgr);
  KhwTX10_SetGeneralPwrmgtBit0(hwMgr);
  KhwTX10_DisplayBlock_WaitForVBlank(hwMgr, kBothDisplays);
  // Runs twice, and each round ends only after bit 29 reads 1 following the clear.
  for (uint32_t i = 0; i < kRelocks; ++i) {
    KhwTX10_SetCgSpllFuncCntlBit25(hwMgr);
    KhwTX10_WaitForCgSpllFuncCntlBit29(hwMgr);
    KhwTX10_ClearCgSpllFuncCntlBit25(hwMgr);
    KhwTX10_WaitForCgSpllFuncCntlBit29(hwMgr);
  }
  KhwTX10_ClearSclkPwrmgtCntlBit0(hwMgr);
  KhwTX10_ClearMclkPwrmgtCntlBit0(hwMgr);
  return KT_Result_OK;
}

// Clears only GENERAL_PWRMGT bit 0; the SCLK and MCLK bit 0s and the relock state are left as they
// are.
KT_Result TF_KhwTX10_StopDynamicPowerManagement(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_ClearGeneralPwrmgtBit0(hwMgr);
  return KT_Result_OK;
}
// DPM off means bit 0 reads 0, which gives KT_Result_TableImmediateExit.
KT_Result TF_KhwTX10_ExitIfPowerManagementDisabled(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return ExitWhen(KhwTX10_IsGeneralPwrmgtBit0Set(hwMgr) == 0);
}
KT_Result TF_KhwTX10_ExitIfPowerManagementEnabled(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return ExitWhen(KhwTX10_IsGeneralPwrmgtBit0Set(hwMgr) != 0);
}
// Writes 0xFFFF into all four 16-bit threshold halves.
KT_Result TF_KhwTX10_ResetThresholds(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteThresholds(hwMgr, kAllOnes, kAllOnes, kAllOnes, kAllOnes);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_ClearGeneralPwrmgtBit3(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_ClearGeneralPwrmgtBit3(hwMgr);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_SetGeneralPwrmgtBit3(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_SetGeneralPwrmgtBit3(hwMgr);
  return KT_Result_OK;
}
KT_Result TF_KhwTX10_SetGeneralPwrmgtBit1(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_SetGeneralPwrmgtBit1(hwMgr);
  return KT_Result_OK;
}

// The block's own fixed values are written inline, and the chip-specific ones come from defaults,
// which is dereferenced and must not be null. Where a register takes two fields, each field is a
// separate write, and the thermal counter, static-screen and timeout registers get their upper
// field first.
void KhwTX10_WriteDPMParameters(KHM_HwMgr* hwMgr, const KhwTX10DpmDefaults* defaults) {
  KhwTX10_WriteCgBusySamplingParameters(hwMgr, 2, 0x41EB);
  KhwTX10_WriteThresholds(hwMgr, defaults->raising0, defaults->raising1, defaults->lowering0, defaults->lowering1);
  KhwTX10_WriteCgGfxIdleThresholdsBits0_15(hwMgr, 0x200);
  KhwTX10_SetFIRFilterCoefficients(hwMgr, 0, defaults->firstTapCoefficient, defaults->firstTapCoefficient);
  for (uint32_t tap = 1; tap < kFirTaps; ++tap) {
    KhwTX10_SetFIRFilterCoefficients(hwMgr, tap, defaults->otherTapCoefficient, defaults->otherTapCoefficient);
  }
  // Mode 0 clears bit 8 and leaves bit 9 as it was.
  KhwTX10_WriteTrendDetectionMode(hwMgr, 0);
  KhwTX10_WriteCgFreqTranVoting(hwMgr, defaults->freqTranVoting);
  KhwTX10_WriteThermalProtectCounterBits23_27(hwMgr, 0);
  KhwTX10_WriteThermalProtectCounterBits0_22(hwMgr, 0x200);
  KhwTX10_WriteCgStaticScreenParameterBits16_19(hwMgr, 0);
  KhwTX10_WriteCgStaticScreenParameterBits0_15(hwMgr, 200);
  KhwTX10_WriteFreqChangeTimeoutBits16_20(hwMgr, 0);
  KhwTX10_WriteFreqChangeTimeoutBits0_15(hwMgr, 0x400);
  KhwTX10_WriteCgVddc3dOnOffRampBits23_26(hwMgr, 0);
  KhwTX10_WriteCgVddc3dOnOffRampBits0_8(hwMgr, 0x100);
  KhwTX10_WriteCgVddc3dOnOffRampBits9_22(hwMgr, 7);
  KhwTX10_WriteCgCtxCgtt3dRampBits0_8(hwMgr, 0x20);
  KhwTX10_WriteCgCtxCgtt3dRampBits9_22(hwMgr, 0x40);
  KhwTX10_WriteVidResponseTimeBits13_15(hwMgr, 3);
  KhwTX10_WriteVidResponseTimeBits0_12(hwMgr, 1000);
  KhwTX10_WriteVidResponseTimeBits16_18(hwMgr, 3);
}

// The first loop touches only profiles 0-2, so profile 3's index fields keep whatever they held.
// If activeProfile is above 3, all four bit 10s are cleared, and the value still goes into the
// two-bit field at bits 4-5.
void KhwTX10_WriteDPMProfiles(KHM_HwMgr* hwMgr, const KhwTX10DpmDefaults* defaults) {
  for (uint32_t profile = 0; profile < 3; ++profile) {
    KhwTX10_WriteProfileIndexForProfileBits0_1(hwMgr, profile, 0);
    KhwTX10_WriteProfileIndexForProfileBits2_3(hwMgr, profile, 0);
    KhwTX10_WriteProfileIndexForProfileBits4_8(hwMgr, profile, 0);
    KhwTX10_WriteProfileIndexForProfileBit11(hwMgr, profile, 1);
  }
  // profile-- > 0 tests before decrementing, so the body sees 3, 2, 1, 0. Through the reversed
  // mapping that visits register offsets 0, 1, 2, 3 in rising order.
  for (uint32_t profile = kProfiles; profile-- > 0;) {
    if (profile == defaults->activeProfile) {
      KhwTX10_SetProfileIndexForProfileBit10(hwMgr, profile);
    } else {
      KhwTX10_ClearProfileIndexForProfileBit10(hwMgr, profile);
    }
  }
  KhwTX10_WriteTargetAndCurrentProfileIndexBits4_5(hwMgr, defaults->activeProfile);
}

KT_Result KhwTX10_WriteDPMEngineStep(KHM_HwMgr* hwMgr, uint32_t engineClock) {
  // The dividers start zeroed so that nothing is left unset for the getter.
  KT_QupaCtrl_Dividers dividers{};
  const KT_Result result = KT_QupaCtrl_GetEngineClockDividers(hwMgr, engineClock, &dividers);
  // On failure the getter's result is returned before any register is written, so step 0 keeps its
  // old contents.
  if (!kt::Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to calculate Engine Clock Parameters.")) {
    return result;
  }
  KhwTX10_WriteSclkStepPart1ForStepBits16_18(hwMgr, 0, dividers.pllReferenceDivider);
  KhwTX10_WriteSclkStepPart1ForStepBits8_15(hwMgr, 0, dividers.pllFeedbackDivider);
  KhwTX10_WriteSclkStepPart1ForStepBits0_7(hwMgr, 0, dividers.pllPostDivider);
  // The odd-feedback flag lands in bit 9 of step 0's part 2: set when it is nonzero, cleared
  // otherwise.
  if (dividers.oddFeedbackDivider != 0) {
    KhwTX10_SetSclkStepPart2ForStepBit9(hwMgr, 0);
  } else {
    KhwTX10_ClearSclkStepPart2ForStepBit9(hwMgr, 0);
  }
  // Only step 0 receives the step time; no other step's part 1 is written.
  KhwTX10_WriteSclkStepPart1ForStepBits19_31(hwMgr, 0, kStepTime);
  KhwTX10_ClearSclkStepPart2ForStepBit30(hwMgr, 0);
  KhwTX10_SetSclkStepPart2ForStepBit31(hwMgr, 0);
  // Clears bit 31 on steps 1-19; step 19's part 2 is the PART2 base + 38.
  for (uint32_t step = 1; step < kSteps; ++step) KhwTX10_ClearSclkStepPart2ForStepBit31(hwMgr, step);
  return KT_Result_OK;
}

}  // extern "C"
