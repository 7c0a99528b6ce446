/* The TX20 chips' own temperature sensor and fan controller (thermal
   controller type 8, tx20_thermal): the internal-fan driver's row with the
   die temperature in half degrees, the high and low thresholds with their
   alert mask (re-enabling the alerts tells the SMC, message 0x16), and the
   fan by percent and by speed, switched between the mode the chip had at
   start and a static mode of the host's. Registers are dword indexes.
   Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_TX20THERMAL_H
#define VELMORAN_POWER_THERMAL_KT_TX20THERMAL_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/thermal/KT_InternalFan.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KT_TX20_FanStaticPercent = KT_InternalFan_FanStaticPercent,
  KT_TX20_FanStaticSpeed = 5,
  KT_TX20_AlertsEnabledMessage = KT_InternalFan_AlertsEnabledMessage
};

/* The set-up of the thermal selection, on the TX20 back end's SMC mailbox
   and reference clock. */
KT_Result KT_TX20_Thermal_Initialize(KHM_HwMgr* hwMgr);
/* The same on the given back-end services. */
KT_Result KT_TX20_Thermal_InitializeWith(KHM_HwMgr* hwMgr, const KT_TX20ThermalBackEnd* backEnd);

/* The start of the fan controller: the tachometer's pulses per revolution
   (when the board names them) and the fan-control register's start bits. */
KT_Result TF_TX20_FanCtrl_Initialize(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                     KT_Result resultSoFar);

KT_Result TX20_Thermal_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature);
KT_Result TX20_FanCtrl_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info);
/* A measured period of 0 (a fan that does not turn) fails. */
KT_Result TX20_FanCtrl_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* rpm);
/* A speed of 0 is bad input. */
KT_Result TX20_FanCtrl_SetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t rpm);

#ifdef __cplusplus
}
#endif

#endif
