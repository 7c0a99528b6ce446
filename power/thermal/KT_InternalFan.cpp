/*
 * Drives the chips' own temperature and fan blocks through a per-chip layout row. Initialize
 * allocates the private record, builds the manager's range table and the row's start table, and
 * installs the hooks. After that, every other function reads its register indexes from the row
 * held in that record. Fan control moves between the mode found at start and a host static-percent
 * mode: the start mode's fan bits are saved on the first departure and written back on reset or
 * stop. Percent values are scaled against the chip's full-scale duty field.
 */
#include "power/thermal/KT_InternalFan.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/thermal/KT_NoThermalController.h"
#include "power/thermal/KT_ThermalI2C.h"

namespace {

// 255 whole degrees, the largest value the 8-bit threshold fields can hold.
constexpr int32_t kHighestTemperature = 255000;
// The SMC response byte that counts as success for the alerts-enabled message.
constexpr uint8_t kSmcOk = 1;

// The thermal-interrupt register's fields.
constexpr KHM_RegisterField kHighThreshold = {8, 8};
constexpr KHM_RegisterField kLowThreshold = {16, 8};
// Both bits set means the alert is masked; DisableAlert sets them and EnableAlert clears them,
// leaving every other bit as read.
constexpr KHM_RegisterField kAlertMask = {24, 2};
// The duty fields of the status, host-duty and full-scale registers.
constexpr KHM_RegisterField kDutyInUse = {9, 8};
// Shared by the host-duty and full-scale registers, so a percent and its duty are always scaled
// against the same 8-bit range.
constexpr KHM_RegisterField kDuty = {0, 8};

// Run in this order so the thresholds are rewritten while the alert is masked and unmasked only
// afterwards; the all-null item ends the list.
constexpr KHM_MasterTableItem kRangeList[] = {
    {nullptr, TF_KT_InternalFan_DisableAlert}, {nullptr, TF_KT_InternalFan_SetTemperatureRange},
    {nullptr, TF_KT_InternalFan_EnableAlert}, {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kRangeTable = {0, 0, kRangeList};

// Unchecked, unlike KT_InternalFan_Private; Layout and the hooks assume Initialize has stored the
// record.
KT_InternalFanPrivate* Data(KHM_HwMgr* hwMgr) { return static_cast<KT_InternalFanPrivate*>(hwMgr->pThermalPrivateData); }
const KT_InternalThermalLayout& Layout(KHM_HwMgr* hwMgr) { return *Data(hwMgr)->layout; }

// The clamped range in whole degrees; false after the assertion.
bool Range(const KHM_TemperatureRange* range, uint32_t* lowDegrees, uint32_t* highDegrees) {
  // Clamps before the order check: -5000 to 300000 becomes 0 to 255 degrees, and 25999 truncates
  // to 25. A minimum above 255000 fails the check even when the maximum is higher, because the
  // maximum is clamped first.
  const int32_t low = range->minTemperature > 0 ? range->minTemperature : 0;
  const int32_t high = range->maxTemperature < kHighestTemperature ? range->maxTemperature : kHighestTemperature;
  if (!kt::Check(high >= low, "(maxTemperature >= minTemperature)",
                 "Minimum temperature is higher than maximum temperature.")) {
    return false;
  }
  *lowDegrees = static_cast<uint32_t>(low / 1000);
  *highDegrees = static_cast<uint32_t>(high / 1000);
  return true;
}

// The temperature and fan-description hooks come from the row, because each chip decodes them its
// own way; the percent, reset and stop hooks are shared.
void InstallHooks(KHM_HwMgr* hwMgr, const KT_InternalThermalLayout* layout) {
  hwMgr->getTemperature = layout->getTemperature;
  hwMgr->stopThermalController = KT_InternalFan_StopThermalController;
  hwMgr->getFanSpeedInfo = layout->getFanSpeedInfo;
  hwMgr->getFanSpeedPercent = KT_InternalFan_GetFanSpeedPercent;
  hwMgr->setFanSpeedPercent = KT_InternalFan_SetFanSpeedPercent;
  hwMgr->resetFanSpeedToDefault = KT_InternalFan_ResetFanSpeedToDefault;
  // The RPM hooks are replaced only when the row supplies them; otherwise the manager keeps
  // whatever hook it already holds.
  if (layout->getFanSpeedRPM != nullptr) hwMgr->getFanSpeedRPM = layout->getFanSpeedRPM;
  if (layout->setFanSpeedRPM != nullptr) hwMgr->setFanSpeedRPM = layout->setFanSpeedRPM;
  hwMgr->uninitializeThermalController = KT_ThermalController_UnInitialize;
}

}  // namespace

extern "C" {

const KHM_RegisterField KT_InternalFan_FanMode = {11, 3};
const KHM_RegisterField KT_InternalFan_FanValue = {0, 8};

void KT_InternalFan_WriteField(KHM_HwMgr* hwMgr, uint32_t index, KHM_RegisterField field, uint32_t value) {
  KHM_WriteRegister(hwMgr, index, KHM_FieldPut(KHM_ReadRegister(hwMgr, index), field, value));
}

uint32_t KT_InternalFan_ReadField(KHM_HwMgr* hwMgr, uint32_t index, KHM_RegisterField field) {
  return KHM_FieldGet(KHM_ReadRegister(hwMgr, index), field);
}

// Bits above 8 are dropped first: 0x0FF gives 255, 0x100 gives -256 and 0x1FF gives -1.
int32_t KT_InternalFan_SignExtend9(uint32_t field) {
  const auto value = static_cast<int32_t>(field & 0x1FF);
  return (field & 0x100) != 0 ? value - 0x200 : value;
}

KT_InternalFanPrivate* KT_InternalFan_Private(KHM_HwMgr* hwMgr) {
  KT_InternalFanPrivate* data = Data(hwMgr);
  kt::Check(data != nullptr, "(NULL != pPrivate)", "Missing private data.");
  return data;
}

KT_Result KT_InternalFan_Initialize(KHM_HwMgr* hwMgr, const KT_InternalThermalLayout* layout,
                                    const KT_TX20ThermalBackEnd* backEnd) {
  // Allocated before the tables so a failure in either one can release it; it is published through
  // pThermalPrivateData only after both tables exist.
  auto* data = static_cast<KT_InternalFanPrivate*>(KECI_AllocateMemory(hwMgr->pKECI, sizeof(KT_InternalFanPrivate), 1));
  if (data == nullptr) return KT_Result_Failed;
  KT_Result result = KHM_ConstructTable(hwMgr, &kRangeTable, &hwMgr->setTemperatureRangeTable);
  if (result == KT_Result_OK) {
    result = KHM_ConstructTable(hwMgr, layout->startTable, &hwMgr->startThermalControllerTable);
    // A start-table failure undoes the range table, so a failed Initialize leaves neither table
    // behind.
    if (result != KT_Result_OK) KHM_DestroyTable(hwMgr, &hwMgr->setTemperatureRangeTable);
  }
  if (result != KT_Result_OK) {
    KECI_ReleaseMemory(hwMgr->pKECI, data);
    kt::Check(false, "(KT_Result_OK == result)", "Could not Initialize Thermal Controller!");
    return result;
  }
  *data = {.defaultMode = 1, .savedFanMode = 0, .savedFanValue = 0, .backEnd = backEnd, .layout = layout};
  hwMgr->pThermalPrivateData = data;
  InstallHooks(hwMgr, layout);
  return KT_Result_OK;
}

KT_Result TF_KT_InternalFan_SetTemperatureRange(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  return KT_InternalFan_SetTemperatureRange(hwMgr, static_cast<const KHM_TemperatureRange*>(input));
}

KT_Result TF_KT_InternalFan_EnableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return KT_InternalFan_EnableAlert(hwMgr);
}

KT_Result TF_KT_InternalFan_DisableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return KT_InternalFan_DisableAlert(hwMgr);
}

KT_Result KT_InternalFan_SetTemperatureRange(KHM_HwMgr* hwMgr, const KHM_TemperatureRange* range) {
  const KT_InternalThermalLayout& layout = Layout(hwMgr);
  uint32_t low = 0;
  uint32_t high = 0;
  if (!Range(range, &low, &high)) return KT_Result_BadInput;
  // The same whole-degree high value goes both to the interrupt threshold and to the row's
  // high-temperature field in the control register.
  KT_InternalFan_WriteField(hwMgr, layout.thermalInterrupt, kHighThreshold, high);
  KT_InternalFan_WriteField(hwMgr, layout.thermalInterrupt, kLowThreshold, low);
  KT_InternalFan_WriteField(hwMgr, layout.thermalControl, layout.highTemperature, high);
  return KT_Result_OK;
}

KT_Result KT_InternalFan_EnableAlert(KHM_HwMgr* hwMgr) {
  const uint32_t index = Layout(hwMgr).thermalInterrupt;
  // The mask is cleared before the SMC is told, so a failed SMC answer still leaves the alert
  // unmasked in the register.
  KHM_WriteRegister(hwMgr, index, KHM_ReadRegister(hwMgr, index) & ~KHM_FieldMask(kAlertMask));
  const KT_TX20ThermalBackEnd* backEnd = Data(hwMgr)->backEnd;
  // Rows without a back end (TX1x) stop here with success.
  if (backEnd == nullptr) return KT_Result_OK;
  const uint8_t response = backEnd->sendMessageToSmc(hwMgr, KT_InternalFan_AlertsEnabledMessage);
  return response == kSmcOk ? KT_Result_OK : KT_Result_Failed;
}

KT_Result KT_InternalFan_DisableAlert(KHM_HwMgr* hwMgr) {
  const uint32_t index = Layout(hwMgr).thermalInterrupt;
  // Always returns success; the mask is not read back.
  KHM_WriteRegister(hwMgr, index, KHM_ReadRegister(hwMgr, index) | KHM_FieldMask(kAlertMask));
  return KT_Result_OK;
}

KT_Result KT_InternalFan_SetDefaultMode(KHM_HwMgr* hwMgr) {
  KT_InternalFanPrivate* data = KT_InternalFan_Private(hwMgr);
  if (data == nullptr) return KT_Result_Failed;
  // Acts only after a static mode has been entered; repeated calls while in the default mode
  // change nothing.
  if (data->defaultMode == 0) {
    const uint32_t control = data->layout->fanControl;
    // Mode bits are restored before the value bits, each by its own read-modify-write.
    KT_InternalFan_WriteField(hwMgr, control, KT_InternalFan_FanMode, data->savedFanMode);
    KT_InternalFan_WriteField(hwMgr, control, KT_InternalFan_FanValue, data->savedFanValue);
    data->defaultMode = 1;
  }
  return KT_Result_OK;
}

KT_Result KT_InternalFan_SetStaticMode(KHM_HwMgr* hwMgr, uint32_t mode) {
  KT_InternalFanPrivate* data = KT_InternalFan_Private(hwMgr);
  if (data == nullptr) return KT_Result_Failed;
  // On rows that allow static mode only from default, a call while already static returns success
  // without touching the register, so the current static setting stays.
  if (data->layout->staticOnlyFromDefault != 0 && data->defaultMode != 1) return KT_Result_OK;
  const uint32_t index = data->layout->fanControl;
  const uint32_t control = KHM_ReadRegister(hwMgr, index);
  // The start mode is saved only on the first departure, so repeated static calls never overwrite
  // it with a static setting.
  if (data->defaultMode == 1) {
    data->savedFanMode = KHM_FieldGet(control, KT_InternalFan_FanMode);
    data->savedFanValue = KHM_FieldGet(control, KT_InternalFan_FanValue);
    data->defaultMode = 0;
  }
  // Clears the value and sets the mode in one write, built from the same read that supplied the
  // saved bits.
  KHM_WriteRegister(hwMgr, index,
                    KHM_FieldPut(KHM_FieldPut(control, KT_InternalFan_FanValue, 0), KT_InternalFan_FanMode, mode));
  return KT_Result_OK;
}

KT_Result KT_InternalFan_StopThermalController(KHM_HwMgr* hwMgr) {
  const KT_Result result = KT_InternalFan_DisableAlert(hwMgr);
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to disable thermal alerts!");
  // The fan is restored to its start mode even when disabling the alert failed; the alert result
  // is what is returned.
  if (hwMgr->noFan == 0) KT_InternalFan_SetDefaultMode(hwMgr);
  return result;
}

KT_Result KT_InternalFan_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* percent) {
  if (hwMgr->noFan != 0) return KT_Result_NotSupported;
  const KT_InternalThermalLayout& layout = Layout(hwMgr);
  const uint32_t full = KT_InternalFan_ReadField(hwMgr, layout.fullScale, kDuty);
  const uint32_t duty = KT_InternalFan_ReadField(hwMgr, layout.fanStatus, kDutyInUse);
  // Checked after both reads and before the scaling, so the full scale is never used as a zero
  // divisor.
  if (full == 0) return KT_Result_Failed;
  // The duty in use can exceed the full scale, so the result is capped; a duty equal to the full
  // scale gives 100.
  const uint32_t scaled = KT_ThermalScaleRounded(duty, 100, full);
  *percent = scaled < 100 ? scaled : 100;
  return KT_Result_OK;
}

KT_Result KT_InternalFan_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent) {
  if (hwMgr->noFan != 0) return KT_Result_NotSupported;
  if (!kt::Check(percent <= 100, "(speed <= 100)", "Cannot set more than 100% duty cycle.")) return KT_Result_BadInput;
  const KT_InternalThermalLayout& layout = Layout(hwMgr);
  const uint32_t full = KT_InternalFan_ReadField(hwMgr, layout.fullScale, kDuty);
  if (full == 0) return KT_Result_Failed;
  // The inverse scaling: 50 percent of a full scale of 200 is a duty of 100.
  const uint32_t duty = KT_ThermalScaleRounded(percent, full, 100);
  // TX20 order: the duty is written first, then the mode write, which always happens; the static
  // mode's result is returned.
  if (layout.staticOnlyFromDefault == 0) {
    KT_InternalFan_WriteField(hwMgr, layout.hostDuty, kDuty, duty);
    return KT_InternalFan_SetStaticMode(hwMgr, KT_InternalFan_FanStaticPercent);
  }
  // TX1x order: the mode comes first, and the duty is written only if SetStaticMode succeeded.
  // When the fan is already static, that call returns success without writing, so the duty still
  // lands.
  const KT_Result result = KT_InternalFan_SetStaticMode(hwMgr, KT_InternalFan_FanStaticPercent);
  if (result != KT_Result_OK) return result;
  KT_InternalFan_WriteField(hwMgr, layout.hostDuty, kDuty, duty);
  return KT_Result_OK;
}

KT_Result KT_InternalFan_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr) {
  // Having no fan counts as success here, whereas the get and set hooks report NotSupported.
  if (hwMgr->noFan != 0) return KT_Result_OK;
  return KT_InternalFan_SetDefaultMode(hwMgr);
}

}  // extern "C"
