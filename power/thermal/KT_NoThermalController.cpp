/*
 * Installs the thermal hooks for a board with no controller, and supplies the default fan hooks
 * and the uninitialise hook that every driver shares. Both thermal tables are built from one table
 * whose only step fails, so starting the controller or setting its range reports
 * KT_Result_NoThermalController, while stopping it and resetting the fan succeed.
 * KT_ThermalController_Initialize runs KT_FanCtrl_InstallDefaults before any driver's set-up, and
 * each set-up then replaces only the hooks it supports.
 */
#include "power/thermal/KT_NoThermalController.h"

#include "power/core/KHM_Tables.h"

namespace {

// One failing step, then the null pair that ends the list.
constexpr KHM_MasterTableItem kFailList[] = {{nullptr, KT_NoThermalController_TF_Fail}, {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kFailTable = {0, 0, kFailList};

}  // namespace

extern "C" {

KT_Result KT_NoThermalController_TF_Fail(KHM_HwMgr*, const void*, void*, void*, KT_Result) {
  return KT_Result_NoThermalController;
}

KT_Result KT_NoThermalController_Initialize(KHM_HwMgr* hwMgr) {
  KT_Result result = KHM_ConstructTable(hwMgr, &kFailTable, &hwMgr->startThermalControllerTable);
  if (result != KT_Result_OK) return result;
  result = KHM_ConstructTable(hwMgr, &kFailTable, &hwMgr->setTemperatureRangeTable);
  if (result != KT_Result_OK) {
    // If the second table cannot be built, the first is destroyed, so the manager keeps neither.
    KHM_DestroyTable(hwMgr, &hwMgr->startThermalControllerTable);
    return result;
  }
  // A null pointer here means the shared uninitialise hook releases nothing.
  hwMgr->pThermalPrivateData = nullptr;
  hwMgr->getTemperature = KT_NoThermalController_GetTemperature;
  hwMgr->stopThermalController = KT_NoThermalController_StopThermalController;
  // Replaces the default fan reset installed earlier, which answers not supported, with one that
  // succeeds.
  hwMgr->resetFanSpeedToDefault = KT_NoThermalController_ResetFanSpeedToDefault;
  hwMgr->uninitializeThermalController = KT_ThermalController_UnInitialize;
  return KT_Result_OK;
}

KT_Result KT_NoThermalController_GetTemperature(KHM_HwMgr*, int32_t*) { return KT_Result_NoThermalController; }

KT_Result KT_NoThermalController_StopThermalController(KHM_HwMgr*) { return KT_Result_OK; }

KT_Result KT_NoThermalController_ResetFanSpeedToDefault(KHM_HwMgr*) { return KT_Result_OK; }

KT_Result KT_ThermalController_UnInitialize(KHM_HwMgr* hwMgr) {
  if (hwMgr->pThermalPrivateData != nullptr) KECI_ReleaseMemory(hwMgr->pKECI, hwMgr->pThermalPrivateData);
  // Clearing the pointer after the release makes a second call do nothing.
  hwMgr->pThermalPrivateData = nullptr;
  return KT_Result_OK;
}

void KT_FanCtrl_InstallDefaults(KHM_HwMgr* hwMgr) {
  hwMgr->getFanSpeedInfo = KT_NoFanCtrl_GetFanSpeedInfo;
  hwMgr->getFanSpeedPercent = KT_NoFanCtrl_GetFanSpeedPercent;
  hwMgr->getFanSpeedRPM = KT_NoFanCtrl_GetFanSpeedRPM;
  hwMgr->setFanSpeedPercent = KT_NoFanCtrl_SetFanSpeedPercent;
  hwMgr->setFanSpeedRPM = KT_NoFanCtrl_SetFanSpeedRPM;
  hwMgr->resetFanSpeedToDefault = KT_NoFanCtrl_ResetFanSpeedToDefault;
}

KT_Result KT_NoFanCtrl_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info) {
  KECI_ZeroMemory(hwMgr->pKECI, info, sizeof *info);
  return KT_Result_OK;
}

KT_Result KT_NoFanCtrl_GetFanSpeedPercent(KHM_HwMgr*, uint32_t*) { return KT_Result_NotSupported; }

KT_Result KT_NoFanCtrl_GetFanSpeedRPM(KHM_HwMgr*, uint32_t*) { return KT_Result_NotSupported; }

KT_Result KT_NoFanCtrl_SetFanSpeedPercent(KHM_HwMgr*, uint32_t) { return KT_Result_NotSupported; }

KT_Result KT_NoFanCtrl_SetFanSpeedRPM(KHM_HwMgr*, uint32_t) { return KT_Result_NotSupported; }

KT_Result KT_NoFanCtrl_ResetFanSpeedToDefault(KHM_HwMgr*) { return KT_Result_NotSupported; }

}  // extern "C"
