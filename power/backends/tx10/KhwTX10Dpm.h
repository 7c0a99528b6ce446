/* The dynamic-power-management (DPM) register block that the TX10, TX1x and
   TN20 chips share: the global power-management control, the engine-clock
   steps, the memory-PLL levels, the four performance-profile index
   registers, the busy-sampling and threshold registers, the voltage-response
   timers and the voltage GPIO controls (their indexes and the field writer
   lie in KhwTX10DpmRegisters.h). The one module that touches them field by
   field: every field writer is one KHM_ReadRegister and one
   KHM_WriteRegister of the same register; writers of two fields do one such
   cycle per field, so the chip sees the value in between. Step, level, tap
   and profile numbers are not checked (callers keep to 0-19, 0-3, 0-14 and
   0-3). Profiles: 0 low, 1 medium, 2 high, 3 context switch. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX10_KHWTX10DPM_H
#define VELMORAN_POWER_BACKENDS_TX10_KHWTX10DPM_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/backends/tx10/KhwTX10DpmRegisters.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Register offsets inside the repeated groups. */
uint32_t KhwTX10_SclkStepRegisterOffset(uint32_t step);
uint32_t KhwTX10_MpllLevelRegisterOffset(uint32_t level);
uint32_t KhwTX10_FIRFilterTapRegisterOffset(uint32_t tap);
uint32_t KhwTX10_ProfileIndexRegister(uint32_t profile);
uint32_t KhwTX10_VidGpioRegisterOffset(uint32_t profile);

/* Global and clock-control accessors. */
void KhwTX10_SetGeneralPwrmgtBit0(KHM_HwMgr* hwMgr);
void KhwTX10_ClearGeneralPwrmgtBit0(KHM_HwMgr* hwMgr);
void KhwTX10_SetGeneralPwrmgtBit1(KHM_HwMgr* hwMgr);
void KhwTX10_SetGeneralPwrmgtBit3(KHM_HwMgr* hwMgr);
void KhwTX10_ClearGeneralPwrmgtBit3(KHM_HwMgr* hwMgr);
void KhwTX10_SetGeneralPwrmgtBit5(KHM_HwMgr* hwMgr);
void KhwTX10_ClearGeneralPwrmgtBit5(KHM_HwMgr* hwMgr);
uint32_t KhwTX10_IsGeneralPwrmgtBit0Set(KHM_HwMgr* hwMgr);
void KhwTX10_SetSclkPwrmgtCntlBit0(KHM_HwMgr* hwMgr);
void KhwTX10_ClearSclkPwrmgtCntlBit0(KHM_HwMgr* hwMgr);
void KhwTX10_SetMclkPwrmgtCntlBit0(KHM_HwMgr* hwMgr);
void KhwTX10_ClearMclkPwrmgtCntlBit0(KHM_HwMgr* hwMgr);
void KhwTX10_SetCgSpllFuncCntlBit25(KHM_HwMgr* hwMgr);
void KhwTX10_ClearCgSpllFuncCntlBit25(KHM_HwMgr* hwMgr);
void KhwTX10_WaitForCgSpllFuncCntlBit29(KHM_HwMgr* hwMgr);
/* Bit 8 = (mode != 0), then mode 1 clears bit 9, mode 2 sets it, any other
   leaves it. */
void KhwTX10_WriteTrendDetectionMode(KHM_HwMgr* hwMgr, uint32_t mode);
void KhwTX10_WriteCgFreqTranVoting(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteCgBusySamplingParameters(KHM_HwMgr* hwMgr, uint32_t unit, uint32_t period);
void KhwTX10_WriteThresholds(KHM_HwMgr* hwMgr, uint32_t raising0, uint32_t raising1, uint32_t lowering0,
                             uint32_t lowering1);
void KhwTX10_SetFIRFilterCoefficients(KHM_HwMgr* hwMgr, uint32_t tap, uint32_t coefficient0, uint32_t coefficient1);
void KhwTX10_WriteThermalProtectCounterBits23_27(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteThermalProtectCounterBits0_22(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteCgStaticScreenParameterBits16_19(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteCgStaticScreenParameterBits0_15(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteCgGfxIdleThresholdsBits0_15(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteFreqChangeTimeoutBits16_20(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteFreqChangeTimeoutBits0_15(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteCgCtxCgtt3dRampBits0_8(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteCgCtxCgtt3dRampBits9_22(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteCgVddc3dOnOffRampBits0_8(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteCgVddc3dOnOffRampBits9_22(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteCgVddc3dOnOffRampBits23_26(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteMpllTimeBits0_15(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteMpllTimeBits16_31(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteVidResponseTimeBits0_12(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteVidResponseTimeBits13_15(KHM_HwMgr* hwMgr, uint32_t value);
void KhwTX10_WriteVidResponseTimeBits16_18(KHM_HwMgr* hwMgr, uint32_t value);

/* Engine-clock steps (n), memory-PLL levels (n), profiles (p). */
void KhwTX10_SetSclkStepPart2ForStepBit31(KHM_HwMgr* hwMgr, uint32_t step);
void KhwTX10_ClearSclkStepPart2ForStepBit31(KHM_HwMgr* hwMgr, uint32_t step);
void KhwTX10_SetSclkStepPart2ForStepBit30(KHM_HwMgr* hwMgr, uint32_t step);
void KhwTX10_ClearSclkStepPart2ForStepBit30(KHM_HwMgr* hwMgr, uint32_t step);
void KhwTX10_SetSclkStepPart2ForStepBit9(KHM_HwMgr* hwMgr, uint32_t step);
void KhwTX10_ClearSclkStepPart2ForStepBit9(KHM_HwMgr* hwMgr, uint32_t step);
void KhwTX10_WriteSclkStepPart1ForStepBits0_7(KHM_HwMgr* hwMgr, uint32_t step, uint32_t value);
void KhwTX10_WriteSclkStepPart1ForStepBits8_15(KHM_HwMgr* hwMgr, uint32_t step, uint32_t value);
void KhwTX10_WriteSclkStepPart1ForStepBits16_18(KHM_HwMgr* hwMgr, uint32_t step, uint32_t value);
void KhwTX10_WriteSclkStepPart1ForStepBits19_31(KHM_HwMgr* hwMgr, uint32_t step, uint32_t value);
void KhwTX10_SetMpllFreqLevelForLevelBit19(KHM_HwMgr* hwMgr, uint32_t level);
void KhwTX10_ClearMpllFreqLevelForLevelBit19(KHM_HwMgr* hwMgr, uint32_t level);
void KhwTX10_WriteMpllFreqLevelForLevelBits0_7(KHM_HwMgr* hwMgr, uint32_t level, uint32_t value);
void KhwTX10_WriteMpllFreqLevelForLevelBits8_15(KHM_HwMgr* hwMgr, uint32_t level, uint32_t value);
void KhwTX10_WriteMpllFreqLevelForLevelBits16_18(KHM_HwMgr* hwMgr, uint32_t level, uint32_t value);
void KhwTX10_SetProfileIndexForProfileBit10(KHM_HwMgr* hwMgr, uint32_t profile);
void KhwTX10_ClearProfileIndexForProfileBit10(KHM_HwMgr* hwMgr, uint32_t profile);
void KhwTX10_SetProfileIndexForProfileBit9(KHM_HwMgr* hwMgr, uint32_t profile);
void KhwTX10_ClearProfileIndexForProfileBit9(KHM_HwMgr* hwMgr, uint32_t profile);
void KhwTX10_WriteProfileIndexForProfileBits0_1(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value);
void KhwTX10_WriteProfileIndexForProfileBits2_3(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value);
void KhwTX10_WriteProfileIndexForProfileBits4_8(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value);
void KhwTX10_WriteProfileIndexForProfileBit11(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value);
void KhwTX10_WriteProfileIndexForProfileBit12(KHM_HwMgr* hwMgr, uint32_t profile, uint32_t value);
uint32_t KhwTX10_ReadProfileIndexForProfileBits0_1(KHM_HwMgr* hwMgr, uint32_t profile);
uint32_t KhwTX10_ReadProfileIndexForProfileBits2_3(KHM_HwMgr* hwMgr, uint32_t profile);
uint32_t KhwTX10_ReadProfileIndexForProfileBits4_8(KHM_HwMgr* hwMgr, uint32_t profile);
uint32_t KhwTX10_ReadCurrentProfileIndex(KHM_HwMgr* hwMgr);
void KhwTX10_WriteTargetAndCurrentProfileIndexBits4_5(KHM_HwMgr* hwMgr, uint32_t value);
/* Target, then current profile equal to p / different from p. */
void KhwTX10_WaitForProfile(KHM_HwMgr* hwMgr, uint32_t profile);
void KhwTX10_WaitForProfileChangeFrom(KHM_HwMgr* hwMgr, uint32_t profile);

/* Voltage GPIOs: bits 0-31 of a value or mask are the lower pins, bits
   32-34 the upper ones. */
void KhwTX10_WriteVoltageGPIOEnable(KHM_HwMgr* hwMgr, uint64_t mask);
void KhwTX10_WriteVoltageGPIOControlForProfile(KHM_HwMgr* hwMgr, uint32_t profile, uint64_t value);
void KhwTX10_ClearGPIOPadBits(KHM_HwMgr* hwMgr, uint64_t mask);

/* Table functions (they use only the manager). */
KT_Result TF_KhwTX10_EnableLowProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                      KT_Result resultSoFar);
KT_Result TF_KhwTX10_EnableMediumProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);
KT_Result TF_KhwTX10_EnableHighProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTX10_DisableLowProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTX10_DisableMediumProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);
KT_Result TF_KhwTX10_DisableHighProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KhwTX10_DisableContextSwitchProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                 KT_Result resultSoFar);
KT_Result TF_KhwTX10_WaitForLowProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTX10_WaitForLeavingLowProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTX10_WaitForLeavingMediumProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                 KT_Result resultSoFar);
KT_Result TF_KhwTX10_WaitForLeavingHighProfile(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                               KT_Result resultSoFar);
/* SCLK and MCLK power management bit 0 on, DPM on, the first enabled
   display's vertical blank, two engine-PLL relocks (bit 25 set, lock; bit 25
   cleared, lock), bit 0 of both off again. */
KT_Result TF_KhwTX10_StartDynamicPowerManagement(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                 KT_Result resultSoFar);
KT_Result TF_KhwTX10_StopDynamicPowerManagement(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                KT_Result resultSoFar);
/* The DPM parameters a chip starts from where the TX10 and TN20 differ; the
   rest are the block's own. */
typedef struct KhwTX10DpmDefaults {
  uint32_t raising0, raising1, lowering0, lowering1; /* the thresholds */
  uint32_t firstTapCoefficient;  /* both coefficients of FIR tap 0 */
  uint32_t otherTapCoefficient;  /* both of taps 1-14 */
  uint32_t freqTranVoting;
  uint32_t activeProfile;        /* the profile with bit 10 set, and the target and current index */
} KhwTX10DpmDefaults;

/* The parameter writes before the DPM power state: busy sampling,
   thresholds, idle thresholds, the FIR filter, trend detection, voting, the
   protection counter, static screen, frequency-change timeout, the 3D ramps
   and the voltage response time. */
void KhwTX10_WriteDPMParameters(KHM_HwMgr* hwMgr, const KhwTX10DpmDefaults* defaults);
/* The profile-index writes after it: profiles 0-2 pointing at level 0 with
   bit 11 set, bit 10 of profiles 3 down to 0 set only on the active one,
   then the target and current index. */
void KhwTX10_WriteDPMProfiles(KHM_HwMgr* hwMgr, const KhwTX10DpmDefaults* defaults);

/* The DPM power state's engine clock as the one step: its dividers into
   step 0 with the step time, step 0 the last, steps 1-19 not; a clock
   without dividers is the assertion "(KT_Result_OK == result)" with "Failed
   to calculate Engine Clock Parameters." and its result, nothing written. */
KT_Result KhwTX10_WriteDPMEngineStep(KHM_HwMgr* hwMgr, uint32_t engineClock);

/* KT_Result_TableImmediateExit when DPM is off / on, else OK. */
KT_Result TF_KhwTX10_ExitIfPowerManagementDisabled(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                   KT_Result resultSoFar);
KT_Result TF_KhwTX10_ExitIfPowerManagementEnabled(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                  KT_Result resultSoFar);
KT_Result TF_KhwTX10_ResetThresholds(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                     KT_Result resultSoFar);
KT_Result TF_KhwTX10_ClearGeneralPwrmgtBit3(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                            KT_Result resultSoFar);
KT_Result TF_KhwTX10_SetGeneralPwrmgtBit3(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);
KT_Result TF_KhwTX10_SetGeneralPwrmgtBit1(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
