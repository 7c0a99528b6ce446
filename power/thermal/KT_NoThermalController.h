/* The steps of the boards without a thermal controller: starting it and
   setting its temperature range fail with KT_Result_NoThermalController.
   Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_NOTHERMALCONTROLLER_H
#define VELMORAN_POWER_THERMAL_KT_NOTHERMALCONTROLLER_H

#include "power/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

KT_Result KT_NoThermalController_TF_Fail(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
