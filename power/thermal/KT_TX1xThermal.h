/* The TX1x chips' own temperature sensor and fan controller (thermal
   controller type 7, tx1x_thermal): the internal-fan driver's row on the
   DPM block's thermal and fan registers, with the die temperature in whole
   degrees, no SMC message and no fan speed in RPM; the static mode is
   entered only from the default mode. Registers are dword indexes.
   Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_TX1XTHERMAL_H
#define VELMORAN_POWER_THERMAL_KT_TX1XTHERMAL_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

KT_Result KT_TX1x_Thermal_Initialize(KHM_HwMgr* hwMgr);

/* The start of the fan controller: nothing to do. */
KT_Result TF_TX1x_Thermal_Initialize(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                     KT_Result resultSoFar);

KT_Result TX1x_Thermal_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature);
KT_Result TX1x_FanCtrl_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info);

#ifdef __cplusplus
}
#endif

#endif
