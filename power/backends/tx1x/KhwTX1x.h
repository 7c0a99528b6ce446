/* The TX1x back end (chip families 71 and 72): three performance levels per
   state (low, medium, high). The chip moves between them by itself: four
   hardware profiles (low, medium, high, context switch) each point at an
   engine-clock step, a memory-PLL level and a voltage step, and the chip's
   activity logic runs in the enabled profile it selects. This header is the
   back end's start-up and its hooks; its state lies in KhwTX1xState.h.
   Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1X_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1X_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/backends/tx1x/KhwTX1xState.h"

#ifdef __cplusplus
extern "C" {
#endif

KT_Result KhwTX1x_Initialize(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_UnInitialize(KHM_HwMgr* hwMgr);
/* The handlers registered for the external-throttle and CTF sources, with
   the manager as context: each calls the caller's callback with its
   argument. */
void KhwTX1x_InvokeThrottleCallback(void* hwMgr);
void KhwTX1x_InvokeCTFCallback(void* hwMgr);

uint32_t KhwTX1x_GetPowerStateSize(KHM_HwMgr* hwMgr);
/* Levels in the order high, low, medium: 1 equal, 2 higher, 3 lower, 4 not
   comparable, at the first level that is not equal. */
uint32_t KhwTX1x_ComparePowerStates(KHM_HwMgr* hwMgr, const void* state1, const void* state2);
KT_Result KhwTX1x_CheckStatesEqual(KHM_HwMgr* hwMgr, const void* stateA, const void* stateB, uint8_t* equal);
KT_Result KhwTX1x_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state);
/* Clock index j fills level j and the levels above it. */
KT_Result KhwTX1x_GetKinetraTableEntryCallBackFunction(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t clockIndex,
                                                       const uint8_t* clockInfo);
/* Up to hardware revision 40 a level runs PCI Express gen 2 exactly when its
   VDDC is above 1099 mV. */
KT_Result KhwTX1x_ApplyVoltageGen2Rule(KHM_HwMgr* hwMgr, KhwTX1xPowerState* state);
KT_Result KhwTX1x_SetPerformanceLevel(KHM_HwMgr* hwMgr, void* state, uint32_t designation, uint32_t levelIndex,
                                      const KHM_PerformanceLevel* level);
KT_Result KhwTX1x_GetPerformanceLevel(KHM_HwMgr* hwMgr, const void* state, uint32_t designation, uint32_t levelIndex,
                                      KHM_PerformanceLevel* level);
/* Busy count * 200 / sample period; 0 while the period is 0 (DPM never
   enabled). */
KT_Result KhwTX1x_GetCurrentActivityPercent(KHM_HwMgr* hwMgr, uint32_t* percent);
KT_Result KhwTX1x_GetCurrentPerformanceSettings(KHM_HwMgr* hwMgr, const void* state, KHM_PerformanceLevel* level,
                                                uint32_t* designation, uint32_t* levelIndex);
uint8_t KhwTX1x_IsCTFSupported(KHM_HwMgr* hwMgr);
uint8_t KhwTX1x_IsHardwareReportedCTFActive(KHM_HwMgr* hwMgr);
uint8_t KhwTX1x_IsHardwareReportedDCModeActive(KHM_HwMgr* hwMgr);
uint8_t KhwTX1x_IsHardwareReportedDCModeNeverActive(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_DisableDynamicStateManagement(KHM_HwMgr* hwMgr, const void* state);

#ifdef __cplusplus
}
#endif

#endif
