/* TX1x table functions of the clock and voltage stepping: the stepping
   block from a state, engine steps, the per-profile parameters and the
   voltage walk of a state switch. Enable-list functions take a state as
   input, set-power-state functions the {current, new} pair. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XSTEPPINGTABLES_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XSTEPPINGTABLES_H

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* input is a KhwTX1xPowerState. output, storage and resultSoFar are unused, and a null input gives
   KT_Result_Failed. */
KT_Result TF_KhwTX1x_InitSteppingFromState(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                           KT_Result resultSoFar);
/* input is a KHM_PowerStateChange; the stepping block is filled from its newState. */
KT_Result TF_KhwTX1x_InitSteppingFromNewState(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
/* Fills the engine steps from a state: low at step 0, then medium chained from it, then high
   chained from medium. */
KT_Result TF_KhwTX1x_ProgramEngineSteps(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramEngineStepsFromNewState(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                    KT_Result resultSoFar);
/* Chains steps from the current state's low engine clock to the new one's and keeps the end index
   as the medium index. */
KT_Result TF_KhwTX1x_ProgramTransitionEngineSteps(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                  KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramLowestEngineStep(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                             KT_Result resultSoFar);
/* Disables the steps stored by ProgramTransitionEngineSteps, so it must be paired with that
   function and run after it. */
KT_Result TF_KhwTX1x_DisableTransitionEngineSteps(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                  KT_Result resultSoFar);
/* Runs several parameter programmers and returns the first failure among their combined results. */
KT_Result TF_KhwTX1x_ProgramSteppingParameters(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                               KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramLowestSteppingParameters(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                     KT_Result resultSoFar);
KT_Result TF_KhwTX1x_EnableVoltageGPIOs(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ReleaseVoltageGPIOPads(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                            KT_Result resultSoFar);
KT_Result TF_KhwTX1x_WaitForVoltageResponse(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                            KT_Result resultSoFar);
/* Both take a KHM_PowerStateChange and step only when the low-level vddc moves in their own
   direction. */
KT_Result TF_KhwTX1x_RaiseVoltage(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                  KT_Result resultSoFar);
KT_Result TF_KhwTX1x_LowerVoltage(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                  KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
