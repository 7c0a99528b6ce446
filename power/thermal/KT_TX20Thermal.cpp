/*
 * Sets up the TX20 internal sensor and fan through the shared internal-fan driver. Its register
 * layout adds RPM read and write hooks, and a back end supplies the SMC mailbox and the reference
 * clock. The call without a back end uses the chip's own, and the With variant takes any back end.
 * The start table programs the tachometer and the fan-control bits, then runs the internal
 * driver's range step and its alert step. Speed reads and writes convert between RPM and
 * tachometer periods with the back end's reference clock.
 */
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
// Bit 9 of the 10-bit temperature field; when it is set, the reading is clamped to 255
// half-degrees.
constexpr uint32_t kTooHigh = 0x200;
constexpr KHM_RegisterField kHighTemperature = {14, 8};
constexpr KHM_RegisterField kTemperature = {16, 10};
constexpr KHM_RegisterField kPulses = {0, 3};
constexpr KHM_RegisterField kTargetPeriod = {3, 29};

constexpr KT_TX20ThermalBackEnd kChipBackEnd = {tx20_SendMessageToSmc, KhwTX20_GetReferenceClock};

constexpr KHM_MasterTableItem kStartList[] = {
    {nullptr, TF_TX20_FanCtrl_Initialize}, {nullptr, TF_KT_InternalFan_SetTemperatureRange},
    {nullptr, TF_KT_InternalFan_EnableAlert}, {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kStartTable = {0, 0, kStartList};

constexpr KT_InternalThermalLayout kLayout = {
    kThermalCtrl, kHighTemperature, kThermalInt, kFanStatus, kHostDuty, kFullScale, kFanControl, 0, &kStartTable,
    TX20_Thermal_GetTemperature, TX20_FanCtrl_GetFanSpeedInfo, TX20_FanCtrl_GetFanSpeedRPM, TX20_FanCtrl_SetFanSpeedRPM};

uint32_t ReferenceClock(KHM_HwMgr* hwMgr) {
  // Reaches the clock through the manager's private data, so that data must be a
  // KT_InternalFanPrivate whose back end is set.
  return static_cast<KT_InternalFanPrivate*>(hwMgr->pThermalPrivateData)->backEnd->getReferenceClock(hwMgr);
}

}  // namespace

extern "C" {

KT_Result KT_TX20_Thermal_Initialize(KHM_HwMgr* hwMgr) { return KT_TX20_Thermal_InitializeWith(hwMgr, &kChipBackEnd); }

KT_Result KT_TX20_Thermal_InitializeWith(KHM_HwMgr* hwMgr, const KT_TX20ThermalBackEnd* backEnd) {
  return KT_InternalFan_Initialize(hwMgr, &kLayout, backEnd);
}

KT_Result TF_TX20_FanCtrl_Initialize(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  if (hwMgr->fanTachometerPulses != 0) {
    // The field holds pulses minus one, so 2 pulses per revolution are written as 1. A count of 0
    // leaves the field untouched.
    KT_InternalFan_WriteField(hwMgr, kTachControl, kPulses, hwMgr->fanTachometerPulses - 1u);
  }
  // Keeps bits 0 to 24, clears bits 25 to 31, then sets bits 28 and 30.
  KHM_WriteRegister(hwMgr, kFanControl, (KHM_ReadRegister(hwMgr, kFanControl) & 0x01FFFFFFu) | 0x50000000u);
  return KT_Result_OK;
}

KT_Result TX20_Thermal_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature) {
  const uint32_t field = KT_InternalFan_ReadField(hwMgr, kThermalStatus, kTemperature);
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

KT_Result TX20_FanCtrl_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info) {
  const KT_Result result = KT_ThermalFanSpeedInfo(hwMgr, info, 1);
  // RPM writes are offered only when the base record was filled and there is a fan with tachometer
  // pulses.
  if (result == KT_Result_OK && hwMgr->noFan == 0 && hwMgr->fanTachometerPulses != 0) info->supportsRPMWrite = 1;
  return result;
}

KT_Result TX20_FanCtrl_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* rpm) {
  if (hwMgr->noFan != 0 || hwMgr->fanTachometerPulses == 0) return KT_Result_NotSupported;
  const uint32_t period = KHM_ReadRegister(hwMgr, kTachStatus);
  if (!kt::Warn(period != 0, "(0 != tachPeriod)", "The fan does not turn!")) return KT_Result_Failed;
  *rpm = static_cast<uint32_t>(uint64_t{ReferenceClock(hwMgr)} * 60 / period);
  return KT_Result_OK;
}

KT_Result TX20_FanCtrl_SetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t rpm) {
  // The range checks come first, so 0 reaches the bad-input check only when fanMinRPM is 0.
  if (hwMgr->noFan != 0 || hwMgr->fanTachometerPulses == 0 || rpm < hwMgr->fanMinRPM || rpm > hwMgr->fanMaxRPM) {
    return KT_Result_NotSupported;
  }
  if (!kt::Check(rpm != 0, "(0 != rpm)", "Cannot set a fan speed of 0 RPM.")) return KT_Result_BadInput;
  // The target period is stored divided by eight: a clock of 100000 and 2000 RPM give 6000000 /
  // 16000 = 375.
  const auto period = static_cast<uint32_t>(uint64_t{ReferenceClock(hwMgr)} * 60 / (uint64_t{rpm} * 8));
  KT_InternalFan_WriteField(hwMgr, kTachControl, kTargetPeriod, period);
  // The fan is switched to the speed-driven static mode only after the target has been written.
  return KT_InternalFan_SetStaticMode(hwMgr, KT_TX20_FanStaticSpeed);
}

}  // extern "C"
