/* The TX20 back end's lists for the hardware manager's runtime tables
   (setup, enable and disable of dynamic state management, display
   configuration, level restriction, block gating) and the table functions
   in them: power-management option bits, thresholds and trend logic, the
   SMC's start and stop, clock gating, PCI Express link power and the
   graphics activity interrupts. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX20_KHWTX20SEQUENCES_H
#define VELMORAN_POWER_BACKENDS_TX20_KHWTX20SEQUENCES_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/core/KHM_Tables.h"
#include "power/backends/tx20/KhwTX20State.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const KHM_MasterTableHeader KhwTX20_SetupAsicMasterTable;
extern const KHM_MasterTableHeader KhwTX20_EnableDynamicStateManagementMasterTable;
extern const KHM_MasterTableHeader KhwTX20_DisableDynamicStateManagementMasterTable;
extern const KHM_MasterTableHeader KhwTX20_DisplayConfigurationChangedMasterTable;
extern const KHM_MasterTableHeader KhwTX20_RestrictPerformanceLevelsMasterTable;
extern const KHM_MasterTableHeader KhwTX20_SetPCIeLaneWidthMasterTable;
/* QVP, IDCT, VXC and GFX clock on / off, in private-data order. */
extern const KHM_MasterTableHeader KhwTX20_BlockGatingMasterTables[KhwTX20_BlockGatingTables];

KT_Result KhwTX20_EnableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source);
KT_Result KhwTX20_DisableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source);
void KhwTX20_SetDPMEventSources(KHM_HwMgr* hwMgr, uint32_t mask);
KT_Result KhwTX20_ReadASPMTunables(KHM_HwMgr* hwMgr);
uint8_t KhwTX20_CondVoltageControlledByGPIO(KHM_HwMgr* hwMgr);
/* Block 0 GFX, 1 QVP, 2 VXC, 3 IDCT; gate 1 dispatches the clock-off
   table, any other value the clock-on one. */
KT_Result KhwTX20_SetAsicBlockGating(KHM_HwMgr* hwMgr, uint32_t block, uint32_t gate);
uint8_t KhwTX20_IsSafeForAsicBlock(KHM_HwMgr* hwMgr, const void* state, uint32_t block);

KT_Result TF_TX20dpm_CheckDPMStopped(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                     KT_Result resultSoFar);
KT_Result TF_TX20dpm_CheckDPMRunning(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                     KT_Result resultSoFar);
KT_Result TF_TX20dpm_StartDPM(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                              KT_Result resultSoFar);
KT_Result TF_TX20dpm_StopDPM(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage, KT_Result resultSoFar);
KT_Result TF_KhwTX20_ProgramTrendCoefficients(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTX20_EnableDynamicPCIeGen2(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                           KT_Result resultSoFar);
KT_Result TF_KhwTX20_DisableDynamicPCIeGen2(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                            KT_Result resultSoFar);
KT_Result TF_KhwTX20_UpdateRegister453ForDisplays(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                  KT_Result resultSoFar);
/* input: the number of levels to keep (uint32). */
KT_Result TF_KhwTX20_RestrictPerformanceLevels(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                               KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
