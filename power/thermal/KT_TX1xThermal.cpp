/*
 * Sets up the TX1x internal sensor and fan through the shared internal-fan driver by handing it a
 * register layout. The layout names the thermal-control, interrupt and status registers, three
 * fan-control registers, the start table and this chip's temperature and fan-info hooks, with no
 * RPM read or write hooks. The start table runs an empty first step, then the internal driver's
 * range step and then its alert step.
 */
#include "power/thermal/KT_TX1xThermal.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/backends/tx1x/KhwTX1xState.h"
#include "power/thermal/KT_InternalFan.h"
#include "power/thermal/KT_ThermalI2C.h"

namespace {

// Beside mmCG_THERMAL_CTRL (508): the sensor and the fan controller.
constexpr uint32_t mmCG_THERMAL_STATUS = 0x1FD;  // 0-8 temperature, 9-16 duty in use
constexpr uint32_t mmCG_THERMAL_INT = 0x1FE;     // 8-15 high, 16-23 low, 24-25 alert mask
constexpr uint32_t mmCG_FDO_CTRL0 = 0x201;       // 0-7 the host's duty
constexpr uint32_t mmCG_FDO_CTRL1 = 0x202;       // 0-7 full-scale duty
constexpr uint32_t mmCG_FDO_CTRL2 = 0x203;       // 0-7 fan value, 11-13 fan mode

constexpr KHM_MasterTableItem kStartList[] = {
    {nullptr, TF_TX1x_Thermal_Initialize}, {nullptr, TF_KT_InternalFan_SetTemperatureRange},
    {nullptr, TF_KT_InternalFan_EnableAlert}, {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kStartTable = {0, 0, kStartList};

// The fields of the thermal-control and thermal-status registers.
constexpr KHM_RegisterField kHighTemperature = {12, 8};
// Nine bits, starting at bit 0 of the status register.
constexpr KHM_RegisterField kTemperature = {0, 9};

constexpr KT_InternalThermalLayout kLayout = {
    mmCG_THERMAL_CTRL, kHighTemperature, mmCG_THERMAL_INT, mmCG_THERMAL_STATUS, mmCG_FDO_CTRL0, mmCG_FDO_CTRL1,
    mmCG_FDO_CTRL2, 1, &kStartTable, TX1x_Thermal_GetTemperature, TX1x_FanCtrl_GetFanSpeedInfo, nullptr, nullptr};

}  // namespace

extern "C" {

KT_Result KT_TX1x_Thermal_Initialize(KHM_HwMgr* hwMgr) { return KT_InternalFan_Initialize(hwMgr, &kLayout, nullptr); }

KT_Result TF_TX1x_Thermal_Initialize(KHM_HwMgr*, const void*, void*, void*, KT_Result) { return KT_Result_OK; }

KT_Result TX1x_Thermal_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature) {
  *temperature = KT_InternalFan_SignExtend9(KT_InternalFan_ReadField(hwMgr, mmCG_THERMAL_STATUS, kTemperature)) * 1000;
  return KT_Result_OK;
}

KT_Result TX1x_FanCtrl_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info) {
  // withRPM is 0, so the record never offers RPM, even when tachometer pulses are set.
  return KT_ThermalFanSpeedInfo(hwMgr, info, 0);
}

}  // extern "C"
