#include "power/thermal/KT_NoThermalController.h"

extern "C" KT_Result KT_NoThermalController_TF_Fail(KHM_HwMgr*, const void*, void*, void*, KT_Result) {
  return KT_Result_NoThermalController;
}
