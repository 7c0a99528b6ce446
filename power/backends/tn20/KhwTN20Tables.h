/* The TN20 back end's runtime tables: starting and stopping the chip's DPM,
   changing power state (north-bridge voltage, engine-clock range, memory
   clock, link), powering down, a display change, and the clock gating of
   the QVP, IDCT, VXC and GFX blocks. Registers named by number are the
   chip's throttle registers (dword indexes 0xC00-0xC33). Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TN20_KHWTN20TABLES_H
#define VELMORAN_POWER_BACKENDS_TN20_KHWTN20TABLES_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/backends/tn20/KhwTN20State.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The manager's tables in their order, stopping at the first failure. */
KT_Result KhwTN20_ConstructRuntimeTables(KHM_HwMgr* hwMgr);
/* Engine-clock step 0 at the state's minimum engine clock, the only step
   enabled. */
KT_Result KhwTN20_InitializeDPMPowerState(KHM_HwMgr* hwMgr, const KhwTN20PowerState* state);

/* Block 0 GFX, 1 QVP, 2 VXC, 3 IDCT; gate 1 the block's clock-off table,
   other values its clock-on table; other blocks: OK, nothing done. */
KT_Result KhwTN20_SetAsicBlockGating(KHM_HwMgr* hwMgr, uint32_t block, uint32_t gate);
KT_Result KhwTN20_ClockGating_Initialize(KHM_HwMgr* hwMgr);
/* Destroys all eight tables; the first failure is the result. */
KT_Result KhwTN20_ClockGating_Uninitialize(KHM_HwMgr* hwMgr);

uint8_t KhwTN20_CondNotRevision1(KHM_HwMgr* hwMgr);
uint8_t KhwTN20_CondVoltageSwitching(KHM_HwMgr* hwMgr);
uint8_t KhwTN20_CondVoltageSwitchingNotSpecial(KHM_HwMgr* hwMgr);
uint8_t KhwTN20_CondDriverProgramsHTLink(KHM_HwMgr* hwMgr);
uint8_t KhwTN20_CondMemoryClockSwitching(KHM_HwMgr* hwMgr);
uint8_t KhwTN20_CondUpdateHTLink(KHM_HwMgr* hwMgr);


/* Table functions; the set-power-state ones take {current, new}. The memory
   clock switch does nothing once switching is off for good. */
KT_Result TF_KhwTN20_ClearRegC20Bits20_31(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);
KT_Result TF_KhwTN20_InitializeDPMParameters(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                             KT_Result resultSoFar);
KT_Result TF_KhwTN20_EnableDynamicClockGating(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTN20_StartDPM(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                              KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramSlowClockFeedbackDivider(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                     KT_Result resultSoFar);
KT_Result TF_KhwTN20_InitFeedbackDividerRange(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramVoltageThrottling(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTN20_RewriteRegC00(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                   KT_Result resultSoFar);
KT_Result TF_KhwTN20_ClearNorthBridgeOptions(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                             KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramFbDivTimer(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramTrendCoefficients(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramRefreshTimers(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);
KT_Result TF_KhwTN20_ClearRegC00Bits29_30(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramFeedbackStepRegisters(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                  KT_Result resultSoFar);
KT_Result TF_KhwTN20_DisableDynamicClockGating(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                               KT_Result resultSoFar);
KT_Result TF_KhwTN20_ClearRegC00Bits27_28(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);
KT_Result TF_KhwTN20_ClearRegC00Bit31(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                      KT_Result resultSoFar);
KT_Result TF_KhwTN20_SetHighVoltage(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                    KT_Result resultSoFar);
KT_Result TF_KhwTN20_WaitVoltageSettle(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTN20_SetEngineClockScaling(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                           KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramDisplayActivityBit(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                               KT_Result resultSoFar);
KT_Result TF_KhwTN20_SetRegC00Bits27_28(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KhwTN20_SwitchMemoryClock(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTN20_ProgramVoltageAfterChange(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                               KT_Result resultSoFar);
KT_Result TF_KhwTN20_VXCClockOn(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                KT_Result resultSoFar);
KT_Result TF_KhwTN20_VXCClockOff(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                 KT_Result resultSoFar);
KT_Result TF_KhwTN20_InitDPMState(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                  KT_Result resultSoFar);
#ifdef __cplusplus
}
#endif

#endif
