#include "power/thermal/KT_TX20Thermal.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/backends/tx20/KhwTX20State.h"
#include "power/thermal/KT_NoThermalController.h"
#include "power/thermal/KT_ThermalI2C.h"

namespace {

constexpr uint32_t kThermalCtrl = 459;   // bits 14-21 high temperature
constexpr uint32_t kFanStatus = 460;     // bits 9-16 duty in use
constexpr uint32_t kThermalInt = 461;    // 8-15 high, 16-23 low, 24-25 alert mask
constexpr uint32_t kThermalStatus = 464; // bits 16-25 temperature
constexpr uint32_t kHostDuty = 475;
constexpr uint32_t kFullScale = 476;
constexpr uint32_t kFanControl = 477;
constexpr uint32_t kTachControl = 482;   // 0-2 pulses - 1, 3-31 target period / 8
constexpr uint32_t kTachStatus = 483;
constexpr uint32_t kAlertMask = 3u << 24;
constexpr uint32_t kTooHigh = 0x200;
constexpr uint8_t kSmcOk = 1;

constexpr KT_TX20ThermalBackEnd kChipBackEnd = {tx20_SendMessageToSmc, KhwTX20_GetReferenceClock};

constexpr KHM_MasterTableItem kRangeList[] = {{nullptr, TF_TX20_Thermal_DisableAlert},
                                              {nullptr, TF_TX20_Thermal_SetTemperatureRange},
                                              {nullptr, TF_TX20_Thermal_EnableAlert},
                                              {nullptr, nullptr}};
constexpr KHM_MasterTableItem kStartList[] = {{nullptr, TF_TX20_FanCtrl_Initialize},
                                              {nullptr, TF_TX20_Thermal_SetTemperatureRange},
                                              {nullptr, TF_TX20_Thermal_EnableAlert},
                                              {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kRangeTable = {0, 0, kRangeList};
constexpr KHM_MasterTableHeader kStartTable = {0, 0, kStartList};

uint32_t ReferenceClock(KHM_HwMgr* hwMgr) {
  return static_cast<KT_InternalFanPrivate*>(hwMgr->pThermalPrivateData)->backEnd->getReferenceClock(hwMgr);
}

}  // namespace

extern "C" {

KT_Result KT_TX20_Thermal_Initialize(KHM_HwMgr* hwMgr) { return KT_TX20_Thermal_InitializeWith(hwMgr, &kChipBackEnd); }

KT_Result KT_TX20_Thermal_InitializeWith(KHM_HwMgr* hwMgr, const KT_TX20ThermalBackEnd* backEnd) {
  const KT_Result result = KT_InternalFan_Initialize(hwMgr, &kStartTable, &kRangeTable, backEnd);
  if (result != KT_Result_OK) return result;
  hwMgr->getTemperature = TX20_Thermal_GetTemperature;
  hwMgr->stopThermalController = TX20_Thermal_StopThermalController;
  hwMgr->getFanSpeedInfo = TX20_FanCtrl_GetFanSpeedInfo;
  hwMgr->getFanSpeedPercent = TX20_FanCtrl_GetFanSpeedPercent;
  hwMgr->setFanSpeedPercent = TX20_FanCtrl_SetFanSpeedPercent;
  hwMgr->resetFanSpeedToDefault = TX20_FanCtrl_ResetFanSpeedToDefault;
  hwMgr->getFanSpeedRPM = TX20_FanCtrl_GetFanSpeedRPM;
  hwMgr->setFanSpeedRPM = TX20_FanCtrl_SetFanSpeedRPM;
  hwMgr->uninitializeThermalController = KT_ThermalController_UnInitialize;
  return KT_Result_OK;
}

KT_Result TF_TX20_FanCtrl_Initialize(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return TX20_FanCtrl_Initialize(hwMgr);
}

KT_Result TF_TX20_Thermal_SetTemperatureRange(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  return TX20_Thermal_SetTemperatureRange(hwMgr, static_cast<const KHM_TemperatureRange*>(input));
}

KT_Result TF_TX20_Thermal_EnableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return TX20_Thermal_EnableAlert(hwMgr);
}

KT_Result TF_TX20_Thermal_DisableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return TX20_Thermal_DisableAlert(hwMgr);
}

KT_Result TX20_FanCtrl_Initialize(KHM_HwMgr* hwMgr) {
  if (hwMgr->fanTachometerPulses != 0) {
    KT_InternalFan_WriteField(hwMgr, kTachControl, 0x7, 0, hwMgr->fanTachometerPulses - 1u);
  }
  KHM_WriteRegister(hwMgr, kFanControl, (KHM_ReadRegister(hwMgr, kFanControl) & 0x01FFFFFFu) | 0x50000000u);
  return KT_Result_OK;
}

KT_Result TX20_Thermal_SetTemperatureRange(KHM_HwMgr* hwMgr, const KHM_TemperatureRange* range) {
  uint32_t low = 0;
  uint32_t high = 0;
  if (KT_InternalFan_Range(range, &low, &high) == 0) return KT_Result_BadInput;
  KT_InternalFan_WriteField(hwMgr, kThermalInt, 0xFFu << 8, 8, high);
  KT_InternalFan_WriteField(hwMgr, kThermalInt, 0xFFu << 16, 16, low);
  KT_InternalFan_WriteField(hwMgr, kThermalCtrl, 0xFFu << 14, 14, high);
  return KT_Result_OK;
}

KT_Result TX20_Thermal_EnableAlert(KHM_HwMgr* hwMgr) {
  KHM_WriteRegister(hwMgr, kThermalInt, KHM_ReadRegister(hwMgr, kThermalInt) & ~kAlertMask);
  const auto* data = static_cast<KT_InternalFanPrivate*>(hwMgr->pThermalPrivateData);
  const uint8_t response = data->backEnd->sendMessageToSmc(hwMgr, KT_TX20_AlertsEnabledMessage);
  return response == kSmcOk ? KT_Result_OK : KT_Result_Failed;
}

KT_Result TX20_Thermal_DisableAlert(KHM_HwMgr* hwMgr) {
  KHM_WriteRegister(hwMgr, kThermalInt, KHM_ReadRegister(hwMgr, kThermalInt) | kAlertMask);
  return KT_Result_OK;
}

KT_Result TX20_FanCtrl_SetDefaultMode(KHM_HwMgr* hwMgr) { return KT_InternalFan_SetDefaultMode(hwMgr, kFanControl); }

KT_Result TX20_FanCtrl_SetStaticMode(KHM_HwMgr* hwMgr, uint32_t mode) {
  KT_InternalFanPrivate* data = KT_InternalFan_Private(hwMgr);
  if (data == nullptr) return KT_Result_Failed;
  const uint32_t control = KHM_ReadRegister(hwMgr, kFanControl);
  if (data->defaultMode == 1) {
    data->savedFanMode = (control & KT_InternalFan_ModeMask) >> KT_InternalFan_ModeShift;
    data->savedFanValue = control & KT_InternalFan_ValueMask;
    data->defaultMode = 0;
  }
  KHM_WriteRegister(hwMgr, kFanControl,
                    (control & ~(KT_InternalFan_ModeMask | KT_InternalFan_ValueMask)) |
                        ((mode << KT_InternalFan_ModeShift) & KT_InternalFan_ModeMask));
  return KT_Result_OK;
}

KT_Result TX20_Thermal_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature) {
  const uint32_t field = KT_InternalFan_ReadField(hwMgr, kThermalStatus, 16, 0x3FF);
  int32_t value = 0;
  if ((field & kTooHigh) != 0) {
    kt::Warn(false, "FALSE", "Too High Temperature Reading!");
    value = 255;
  } else {
    value = KT_InternalFan_SignExtend9(field);
  }
  *temperature = value * 500;
  return KT_Result_OK;
}

KT_Result TX20_Thermal_StopThermalController(KHM_HwMgr* hwMgr) {
  const KT_Result result = TX20_Thermal_DisableAlert(hwMgr);
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to disable thermal alerts!");
  if (hwMgr->noFan == 0) TX20_FanCtrl_SetDefaultMode(hwMgr);
  return result;
}

KT_Result TX20_FanCtrl_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info) {
  const KT_Result result = KT_ThermalFanSpeedInfo(hwMgr, info, 1);
  if (result == KT_Result_OK && hwMgr->noFan == 0 && hwMgr->fanTachometerPulses != 0) info->supportsRPMWrite = 1;
  return result;
}

KT_Result TX20_FanCtrl_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* percent) {
  return KT_InternalFan_GetPercent(hwMgr, kFullScale, kFanStatus, percent);
}

KT_Result TX20_FanCtrl_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent) {
  if (hwMgr->noFan != 0) return KT_Result_NotSupported;
  if (!kt::Check(percent <= 100, "(speed <= 100)", "Cannot set more than 100% duty cycle.")) return KT_Result_BadInput;
  const uint32_t full = KT_InternalFan_ReadField(hwMgr, kFullScale, 0, 0xFF);
  if (full == 0) return KT_Result_Failed;
  KT_InternalFan_WriteField(hwMgr, kHostDuty, 0xFF, 0, KT_ThermalScaleRounded(percent, full, 100));
  return TX20_FanCtrl_SetStaticMode(hwMgr, KT_TX20_FanStaticPercent);
}

KT_Result TX20_FanCtrl_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* rpm) {
  if (hwMgr->noFan != 0 || hwMgr->fanTachometerPulses == 0) return KT_Result_NotSupported;
  const uint32_t period = KHM_ReadRegister(hwMgr, kTachStatus);
  if (!kt::Warn(period != 0, "(0 != tachPeriod)", "The fan does not turn!")) return KT_Result_Failed;
  *rpm = static_cast<uint32_t>(uint64_t{ReferenceClock(hwMgr)} * 60 / period);
  return KT_Result_OK;
}

KT_Result TX20_FanCtrl_SetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t rpm) {
  if (hwMgr->noFan != 0 || hwMgr->fanTachometerPulses == 0 || rpm < hwMgr->fanMinRPM || rpm > hwMgr->fanMaxRPM) {
    return KT_Result_NotSupported;
  }
  if (!kt::Check(rpm != 0, "(0 != rpm)", "Cannot set a fan speed of 0 RPM.")) return KT_Result_BadInput;
  const auto period = static_cast<uint32_t>(uint64_t{ReferenceClock(hwMgr)} * 60 / (uint64_t{rpm} * 8));
  KT_InternalFan_WriteField(hwMgr, kTachControl, ~0x7u, 3, period);
  return TX20_FanCtrl_SetStaticMode(hwMgr, KT_TX20_FanStaticSpeed);
}

KT_Result TX20_FanCtrl_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr) {
  if (hwMgr->noFan != 0) return KT_Result_OK;
  return TX20_FanCtrl_SetDefaultMode(hwMgr);
}

}  // extern "C"
