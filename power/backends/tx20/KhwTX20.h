/* The TX20 back end (chip families 81 and 82; hardware revisions 21 to 40
   are the TX23 variant): three performance levels per state (low, medium,
   high), between which the chip's system management controller (SMC)
   switches by itself. The back end uploads the SMC's firmware and a state
   table into its memory and sends it messages. This header is the back
   end's start-up and its hooks; its state lies in KhwTX20State.h. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX20_KHWTX20_H
#define VELMORAN_POWER_BACKENDS_TX20_KHWTX20_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/backends/tx20/KhwTX20State.h"

#ifdef __cplusplus
extern "C" {
#endif

KT_Result KhwTX20_Initialize(KHM_HwMgr* hwMgr);
/* Releases the tables and the private data; without private data there is
   nothing to release. */
KT_Result KhwTX20_UnInitialize(KHM_HwMgr* hwMgr);
/* The handlers registered for the external-throttle and CTF sources, with
   the manager as context: each calls the caller's callback with its
   argument. */
void KhwTX20_InvokeThrottleCallback(void* hwMgr);
void KhwTX20_InvokeCTFCallback(void* hwMgr);

uint32_t KhwTX20_GetPowerStateSize(KHM_HwMgr* hwMgr);
/* High, medium, low: 1 equal, 2 higher, 3 lower, 4 not comparable. */
uint32_t KhwTX20_ComparePowerStates(KHM_HwMgr* hwMgr, const void* state1, const void* state2);
KT_Result KhwTX20_CheckStatesEqual(KHM_HwMgr* hwMgr, const void* stateA, const void* stateB, uint8_t* equal);
KT_Result KhwTX20_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state);
KT_Result KhwTX20_GetKinetraTableEntryCallBackFunction(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t clockIndex,
                                                       const uint8_t* clockInfo);
KT_Result KhwTX20_SetPerformanceLevel(KHM_HwMgr* hwMgr, void* state, uint32_t designation, uint32_t levelIndex,
                                      const KHM_PerformanceLevel* level);
KT_Result KhwTX20_GetPerformanceLevel(KHM_HwMgr* hwMgr, const void* state, uint32_t designation, uint32_t levelIndex,
                                      KHM_PerformanceLevel* level);
KT_Result KhwTX20_GetCurrentPerformanceSettings(KHM_HwMgr* hwMgr, const void* state, KHM_PerformanceLevel* level,
                                                uint32_t* designation, uint32_t* levelIndex);
/* Busy count * 200 / period; 0 while the period is 0. */
KT_Result KhwTX20_GetCurrentActivityPercent(KHM_HwMgr* hwMgr, uint32_t* percent);
uint8_t KhwTX20_IsCTFInterruptUsable(KHM_HwMgr* hwMgr);
uint8_t KhwTX20_IsHardwareReportedCTFActive(KHM_HwMgr* hwMgr);
uint8_t KhwTX20_IsHardwareReportedDCModeActive(KHM_HwMgr* hwMgr);
uint8_t KhwTX20_IsHardwareReportedDCModeNeverActive(KHM_HwMgr* hwMgr);
KT_Result KhwTX20_NotifyHWOfPowerSource(KHM_HwMgr* hwMgr, uint32_t powerSource);

#ifdef __cplusplus
}
#endif

#endif
