/* The thermal driver of boards without a thermal controller, and the fan
   defaults every driver starts from: temperature reads answer
   KT_Result_NoThermalController, starting the controller and setting its
   range fail with the same code through their tables, stopping it and
   resetting the fan succeed; the fan's abilities read as a zeroed record
   and every other fan operation is not supported. Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_NOTHERMALCONTROLLER_H
#define VELMORAN_POWER_THERMAL_KT_NOTHERMALCONTROLLER_H

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

KT_Result KT_NoThermalController_TF_Fail(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);

/* Builds both thermal tables (neither stays when the second cannot be
   built) and installs the driver's hooks. */
KT_Result KT_NoThermalController_Initialize(KHM_HwMgr* hwMgr);
KT_Result KT_NoThermalController_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature);
KT_Result KT_NoThermalController_StopThermalController(KHM_HwMgr* hwMgr);
KT_Result KT_NoThermalController_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr);
/* Releases the driver's private data when there is any; every driver's
   uninitialisation hook. */
KT_Result KT_ThermalController_UnInitialize(KHM_HwMgr* hwMgr);

/* The six default fan hooks. */
void KT_FanCtrl_InstallDefaults(KHM_HwMgr* hwMgr);
KT_Result KT_NoFanCtrl_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info);
KT_Result KT_NoFanCtrl_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* percent);
KT_Result KT_NoFanCtrl_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* rpm);
KT_Result KT_NoFanCtrl_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent);
KT_Result KT_NoFanCtrl_SetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t rpm);
KT_Result KT_NoFanCtrl_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
