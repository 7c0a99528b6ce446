/* TX1x voltage stepping: the GPIO patterns of the four voltage steps from
   the BIOS's set-voltage command, the pads they drive, and the walk of
   voltage step 3 from one voltage to another. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XVOLTAGESTEPS_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XVOLTAGESTEPS_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A failed GPIO lookup is reported and returned. */
KT_Result KhwTX1x_ProgramVoltageSteppingEntry(KHM_HwMgr* hwMgr, uint32_t step, uint32_t voltage);
/* Steps 1-3 / step 0 from the stepping block; the first failure comes back. */
KT_Result KhwTX1x_ProgramVoltageSteppingParameters(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_ProgramVoltageSteppingParametersLowestEntry(KHM_HwMgr* hwMgr);
/* The OR of the GPIO masks of the stepping block's four voltages. */
uint64_t KhwTX1x_GetMasterVoltageMask(KHM_HwMgr* hwMgr);
void KhwTX1x_WaitForVoltageResponse(KHM_HwMgr* hwMgr);
/* Voltage step 3 walks from one voltage to the other in the regulator's
   steps, the last one clamped to the target, waiting out the response time
   after each. A step of 0 (or none to be had) fails unwritten; a failed
   step ends the walk with its failure. */
KT_Result KhwTX1x_StepVoltage(KHM_HwMgr* hwMgr, uint32_t fromVoltage, uint32_t toVoltage);

#ifdef __cplusplus
}
#endif

#endif
