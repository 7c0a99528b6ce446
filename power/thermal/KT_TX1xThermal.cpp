#include "power/thermal/KT_TX1xThermal.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/backends/tx1x/KhwTX1xState.h"
#include "power/thermal/KT_InternalFan.h"
#include "power/thermal/KT_NoThermalController.h"
#include "power/thermal/KT_ThermalI2C.h"

namespace {

// Beside mmCG_THERMAL_CTRL (508): the sensor and the fan controller.
constexpr uint32_t mmCG_THERMAL_STATUS = 0x1FD;  // 0-8 temperature, 9-16 duty in use
constexpr uint32_t mmCG_THERMAL_INT = 0x1FE;     // 8-15 high, 16-23 low, 24-25 alert mask
constexpr uint32_t mmCG_FDO_CTRL0 = 0x201;       // 0-7 the host's duty
constexpr uint32_t mmCG_FDO_CTRL1 = 0x202;       // 0-7 full-scale duty
constexpr uint32_t mmCG_FDO_CTRL2 = 0x203;       // 0-7 fan value, 11-13 fan mode
constexpr uint32_t kAlertMask = 3u << 24;
constexpr uint32_t kStaticPercent = 1;

constexpr KHM_MasterTableItem kRangeList[] = {{nullptr, TF_TX1x_Thermal_DisableAlert},
                                              {nullptr, TF_TX1x_Thermal_SetTemperatureRange},
                                              {nullptr, TF_TX1x_Thermal_EnableAlert},
                                              {nullptr, nullptr}};
constexpr KHM_MasterTableItem kStartList[] = {{nullptr, TF_TX1x_Thermal_Initialize},
                                              {nullptr, TF_TX1x_Thermal_SetTemperatureRange},
                                              {nullptr, TF_TX1x_Thermal_EnableAlert},
                                              {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kRangeTable = {0, 0, kRangeList};
constexpr KHM_MasterTableHeader kStartTable = {0, 0, kStartList};

}  // namespace

extern "C" {

KT_Result KT_TX1x_Thermal_Initialize(KHM_HwMgr* hwMgr) {
  const KT_Result result = KT_InternalFan_Initialize(hwMgr, &kStartTable, &kRangeTable, nullptr);
  if (result != KT_Result_OK) return result;
  hwMgr->getTemperature = TX1x_Thermal_GetTemperature;
  hwMgr->stopThermalController = TX1x_Thermal_StopThermalController;
  hwMgr->getFanSpeedInfo = TX1x_FanCtrl_GetFanSpeedInfo;
  hwMgr->getFanSpeedPercent = TX1x_FanCtrl_GetFanSpeedPercent;
  hwMgr->setFanSpeedPercent = TX1x_FanCtrl_SetFanSpeedPercent;
  hwMgr->resetFanSpeedToDefault = TX1x_FanCtrl_ResetFanSpeedToDefault;
  hwMgr->uninitializeThermalController = KT_ThermalController_UnInitialize;
  return KT_Result_OK;
}

KT_Result TF_TX1x_Thermal_Initialize(KHM_HwMgr*, const void*, void*, void*, KT_Result) { return KT_Result_OK; }

KT_Result TF_TX1x_Thermal_SetTemperatureRange(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  return TX1x_Thermal_SetTemperatureRange(hwMgr, static_cast<const KHM_TemperatureRange*>(input));
}

KT_Result TF_TX1x_Thermal_EnableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return TX1x_Thermal_EnableAlert(hwMgr);
}

KT_Result TF_TX1x_Thermal_DisableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return TX1x_Thermal_DisableAlert(hwMgr);
}

KT_Result TX1x_Thermal_SetTemperatureRange(KHM_HwMgr* hwMgr, const KHM_TemperatureRange* range) {
  uint32_t low = 0;
  uint32_t high = 0;
  if (KT_InternalFan_Range(range, &low, &high) == 0) return KT_Result_BadInput;
  KT_InternalFan_WriteField(hwMgr, mmCG_THERMAL_INT, 0xFFu << 8, 8, high);
  KT_InternalFan_WriteField(hwMgr, mmCG_THERMAL_INT, 0xFFu << 16, 16, low);
  KT_InternalFan_WriteField(hwMgr, mmCG_THERMAL_CTRL, 0xFFu << 12, 12, high);
  return KT_Result_OK;
}

KT_Result TX1x_Thermal_EnableAlert(KHM_HwMgr* hwMgr) {
  KHM_WriteRegister(hwMgr, mmCG_THERMAL_INT, KHM_ReadRegister(hwMgr, mmCG_THERMAL_INT) & ~kAlertMask);
  return KT_Result_OK;
}

KT_Result TX1x_Thermal_DisableAlert(KHM_HwMgr* hwMgr) {
  KHM_WriteRegister(hwMgr, mmCG_THERMAL_INT, KHM_ReadRegister(hwMgr, mmCG_THERMAL_INT) | kAlertMask);
  return KT_Result_OK;
}

KT_Result TX1x_FanCtrl_SetDefaultMode(KHM_HwMgr* hwMgr) { return KT_InternalFan_SetDefaultMode(hwMgr, mmCG_FDO_CTRL2); }

KT_Result TX1x_FanCtrl_SetStaticMode(KHM_HwMgr* hwMgr) {
  KT_InternalFanPrivate* data = KT_InternalFan_Private(hwMgr);
  if (data == nullptr) return KT_Result_Failed;
  if (data->defaultMode != 1) return KT_Result_OK;
  const uint32_t control = KHM_ReadRegister(hwMgr, mmCG_FDO_CTRL2);
  data->savedFanMode = (control & KT_InternalFan_ModeMask) >> KT_InternalFan_ModeShift;
  data->savedFanValue = control & KT_InternalFan_ValueMask;
  KHM_WriteRegister(hwMgr, mmCG_FDO_CTRL2,
                    (control & ~(KT_InternalFan_ModeMask | KT_InternalFan_ValueMask)) |
                        kStaticPercent << KT_InternalFan_ModeShift);
  data->defaultMode = 0;
  return KT_Result_OK;
}

KT_Result TX1x_Thermal_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature) {
  *temperature = KT_InternalFan_SignExtend9(KT_InternalFan_ReadField(hwMgr, mmCG_THERMAL_STATUS, 0, 0x1FF)) * 1000;
  return KT_Result_OK;
}

KT_Result TX1x_Thermal_StopThermalController(KHM_HwMgr* hwMgr) {
  const KT_Result result = TX1x_Thermal_DisableAlert(hwMgr);
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to disable thermal alerts!");
  if (hwMgr->noFan == 0) TX1x_FanCtrl_SetDefaultMode(hwMgr);
  return result;
}

KT_Result TX1x_FanCtrl_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info) {
  return KT_ThermalFanSpeedInfo(hwMgr, info, 0);
}

KT_Result TX1x_FanCtrl_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* percent) {
  return KT_InternalFan_GetPercent(hwMgr, mmCG_FDO_CTRL1, mmCG_THERMAL_STATUS, percent);
}

KT_Result TX1x_FanCtrl_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent) {
  if (hwMgr->noFan != 0) return KT_Result_NotSupported;
  if (!kt::Check(percent <= 100, "(speed <= 100)", "Cannot set more than 100% duty cycle.")) return KT_Result_BadInput;
  const uint32_t full = KT_InternalFan_ReadField(hwMgr, mmCG_FDO_CTRL1, 0, 0xFF);
  if (full == 0) return KT_Result_Failed;
  const KT_Result result = TX1x_FanCtrl_SetStaticMode(hwMgr);
  if (result != KT_Result_OK) return result;
  KT_InternalFan_WriteField(hwMgr, mmCG_FDO_CTRL0, 0xFF, 0, KT_ThermalScaleRounded(percent, full, 100));
  return KT_Result_OK;
}

KT_Result TX1x_FanCtrl_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr) {
  if (hwMgr->noFan != 0) return KT_Result_OK;
  return TX1x_FanCtrl_SetDefaultMode(hwMgr);
}

}  // extern "C"
