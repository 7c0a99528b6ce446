/*
 * Drives a thermal monitor chip through the thermal I2C register helpers. KT_ADT7473_Initialize
 * stores the sensor and fan selection in private data, builds the start and temperature-range
 * tables for the master-table machinery, and installs the manager's temperature and fan hooks. The
 * start table sets up the registers, writes the range and enables the alert; the range table
 * disables the alert around a new range. Every fan operation first passes FanRefused. The PWM
 * behaviour read at start is kept in the private data and restored whenever automatic fan control
 * is turned back on.
 */
#include "power/thermal/KT_ADT7473.h"

#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"
#include "power/thermal/KT_ThermalI2C.h"

namespace {

// Only sensors 0 and 1 have entries, so every sensor-indexed use rejects a sensorSelect above 1.
constexpr uint8_t kTemperature[] = {0x25, 0x27};  // by sensor
// Fan 1's tachometer bytes are at 0x2A (low) and 0x2B (high).
constexpr uint8_t kTachometerLow = 0x28;          // + 2 x fan; the high byte follows
constexpr uint8_t kFanPwm = 0x30;                 // + fan
constexpr uint8_t kConfig1 = 0x40;
constexpr uint8_t kStatus1 = 0x41;
constexpr uint8_t kLimits[][2] = {{0x4E, 0x4F}, {0x52, 0x53}};  // low, high by sensor
constexpr uint8_t kPwmConfig = 0x5C;                            // + fan
constexpr uint8_t kInterruptMask1 = 0x74;
constexpr uint8_t kInterruptMask2 = 0x75;
constexpr uint8_t kExtended = 0x77;
constexpr uint8_t kTachometerPulses = 0x7B;
constexpr uint8_t kConfig5 = 0x7C;
constexpr uint8_t kConfig4 = 0x7D;
constexpr uint8_t kAlertBits[] = {0x10, 0x40};  // by sensor
// Written into bits 5 to 7 of the fan's PWM config by AutomaticFanCtrlOff.
constexpr uint8_t kManualBehavior = 7;
constexpr uint32_t kMaxFan = 2;
// Each fan's count is stored as pulses minus one in its own two bits of 0x7B.
constexpr uint32_t kMaxPulses = 4;  // two bits a fan
// Millidegree bounds of ADT7473_ConvertTemperature: raw 0 gives -64000 and raw 255 gives 191000.
constexpr int32_t kLowestTemperature = -64000;
constexpr int32_t kHighestTemperature = 191000;
// A tachometer reading of 1800 gives 5400000 / 1800 = 3000 RPM.
constexpr uint32_t kTachometerRpm = 5400000;

ADT7473Private* Private(KHM_HwMgr* hwMgr) { return static_cast<ADT7473Private*>(hwMgr->pThermalPrivateData); }

// Run in order, each list ending at the all-null item.
constexpr KHM_MasterTableItem kStartList[] = {{nullptr, TF_ADT7473_InitializeThermalController},
                                              {nullptr, TF_ADT7473_SetTemperatureRange},
                                              {nullptr, TF_ADT7473_EnableAlert},
                                              {nullptr, nullptr}};
constexpr KHM_MasterTableItem kRangeList[] = {{nullptr, TF_ADT7473_DisableAlert},
                                              {nullptr, TF_ADT7473_SetTemperatureRange},
                                              {nullptr, TF_ADT7473_EnableAlert},
                                              {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kStartTable = {0, 0, kStartList};
constexpr KHM_MasterTableHeader kRangeTable = {0, 0, kRangeList};

// The checks of every fan operation: no fan, or a fan the chip does not have.
bool FanRefused(KHM_HwMgr* hwMgr, KT_Result* result) {
  if (hwMgr->noFan != 0) {
    *result = KT_Result_NotSupported;
    return true;
  }
  if (!kt::Check(Private(hwMgr)->fanSelect <= kMaxFan, "pPrivate->fanSelect <= 2", "Invalid Fan Controller!")) {
    *result = KT_Result_Failed;
    return true;
  }
  return false;
}

// Sets the fan's behaviour bits, writing only when they change.
KT_Result SetBehavior(KHM_HwMgr* hwMgr, uint8_t behavior) {
  KT_Result result;
  if (FanRefused(hwMgr, &result)) return result;
  const auto reg = static_cast<uint8_t>(kPwmConfig + Private(hwMgr)->fanSelect);
  uint8_t value = 0;
  result = ADT7473_ReadRegister(hwMgr, reg, &value);
  if (!kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to read PWM Config Register!")) {
    return result;
  }
  const auto wanted = static_cast<uint8_t>((value & 0x1F) | behavior << 5);
  if (wanted == value) return result;
  result = ADT7473_WriteRegister(hwMgr, reg, wanted);
  kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to write PWM Config Register!");
  return result;
}

// Sets the fan's pulses per revolution into its two bits of 0x7B; a count
// the two bits cannot hold leaves 0x7B as it is.
void SetTachometerPulses(KHM_HwMgr* hwMgr, uint32_t fan) {
  if (!kt::Warn(hwMgr->fanTachometerPulses <= kMaxPulses, "(fanTachometerPulses <= 4)",
                "Too many tachometer pulses per revolution! Register 0x7B left unchanged.")) {
    return;
  }
  uint8_t value = 0;
  if (ADT7473_ReadRegister(hwMgr, kTachometerPulses, &value) != KT_Result_OK) return;
  const uint32_t shift = 2 * fan;
  // For fan 1 with 4 pulses the shift is 2, and bits 2 and 3 become 3.
  value = static_cast<uint8_t>((value & ~(3u << shift)) | (hwMgr->fanTachometerPulses - 1u) << shift);
  ADT7473_WriteRegister(hwMgr, kTachometerPulses, value);
}

}  // namespace

extern "C" {

// Raw 100 with extended bits 2 gives 100000 + 500 - 64000 = 36500 millidegrees.
int32_t ADT7473_ConvertTemperature(uint8_t value, uint8_t extendedBits) {
  return int32_t{value} * 1000 + int32_t{extendedBits} * 250 - 64000;
}

uint32_t ADT7473_ScaleRounded(uint32_t value, uint32_t multiplier, uint32_t divisor) {
  return KT_ThermalScaleRounded(value, multiplier, divisor);
}

KT_Result ADT7473_ReadRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t* value) {
  return KT_ThermalI2C_ReadRegister(hwMgr, registerIndex, value);
}

KT_Result ADT7473_WriteRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t value) {
  return KT_ThermalI2C_WriteRegister(hwMgr, registerIndex, value);
}

// The private data is stored before the tables are built. If the first table fails, only the
// private data is freed; if the second fails, both tables are destroyed as well. The hooks are
// installed only once both tables exist.
KT_Result KT_ADT7473_Initialize(KHM_HwMgr* hwMgr, uint32_t sensorSelect, uint32_t fanSelect) {
  auto* data = static_cast<ADT7473Private*>(KECI_AllocateMemory(hwMgr->pKECI, sizeof(ADT7473Private), 1));
  if (data == nullptr) return KT_Result_Failed;
  data->sensorSelect = sensorSelect;
  data->fanSelect = fanSelect;
  data->savedPWMBehavior = 0;
  hwMgr->pThermalPrivateData = data;
  KT_Result result = KHM_ConstructTable(hwMgr, &kStartTable, &hwMgr->startThermalControllerTable);
  if (result != KT_Result_OK) {
    ADT7473_UninitializeThermalController(hwMgr);
    return result;
  }
  result = KHM_ConstructTable(hwMgr, &kRangeTable, &hwMgr->setTemperatureRangeTable);
  if (result != KT_Result_OK) {
    KHM_DestroyTable(hwMgr, &hwMgr->setTemperatureRangeTable);
    KHM_DestroyTable(hwMgr, &hwMgr->startThermalControllerTable);
    ADT7473_UninitializeThermalController(hwMgr);
    return result;
  }
  hwMgr->getTemperature = ADT7473_GetTemperature;
  hwMgr->stopThermalController = ADT7473_StopThermalController;
  hwMgr->getFanSpeedInfo = ADT7473_GetFanSpeedInfo;
  hwMgr->getFanSpeedPercent = ADT7473_GetFanSpeedPercent;
  hwMgr->getFanSpeedRPM = ADT7473_GetFanSpeedRPM;
  hwMgr->setFanSpeedPercent = ADT7473_SetFanSpeedPercent;
  hwMgr->setFanSpeedRPM = ADT7473_SetFanSpeedRPM;
  hwMgr->resetFanSpeedToDefault = ADT7473_ResetFanSpeedToDefault;
  hwMgr->uninitializeThermalController = ADT7473_UninitializeThermalController;
  return KT_Result_OK;
}

// Both interrupt masks are set to 0xFF first, and failing to write them only warns. Config4's low
// two bits become binary 10, config5 bit 1 is set when readable, and config1 bit 0 is set last,
// after the fan setup. A config4 or config1 failure aborts.
KT_Result TF_ADT7473_InitializeThermalController(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  ADT7473Private* data = Private(hwMgr);
  kt::Warn(ADT7473_WriteRegister(hwMgr, kInterruptMask1, 0xFF) == KT_Result_OK, "KT_Result_OK == result",
           "Failed to write Interrupt Mask1.");
  kt::Warn(ADT7473_WriteRegister(hwMgr, kInterruptMask2, 0xFF) == KT_Result_OK, "KT_Result_OK == result",
           "Failed to write Interrupt Mask2.");

  uint8_t value = 0;
  KT_Result result = ADT7473_ReadRegister(hwMgr, kConfig4, &value);
  if (!kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to read register config4.")) return result;
  result = ADT7473_WriteRegister(hwMgr, kConfig4, static_cast<uint8_t>((value & ~3u) | 2u));
  if (!kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to write register config4.")) return result;

  if (ADT7473_ReadRegister(hwMgr, kConfig5, &value) == KT_Result_OK) {
    ADT7473_WriteRegister(hwMgr, kConfig5, static_cast<uint8_t>(value | 2u));
  }

  // The top three bits are kept as the behaviour to restore later; an unreadable register assumes
  // 2 for sensor 1 and 0 otherwise.
  if (ADT7473_ReadRegister(hwMgr, static_cast<uint8_t>(kPwmConfig + data->fanSelect), &value) == KT_Result_OK) {
    data->savedPWMBehavior = static_cast<uint8_t>(value >> 5);
  } else {
    kt::Warn(false, "FALSE", "Failed to read PWM Config Register! Assuming default fan behavior.");
    data->savedPWMBehavior = data->sensorSelect == 1 ? 2 : 0;
  }

  if (hwMgr->noFan == 0 && hwMgr->fanTachometerPulses != 0 && data->fanSelect <= kMaxFan) {
    SetTachometerPulses(hwMgr, data->fanSelect);
    uint32_t rpm = 0;
    // Reads the fan speed once after setting the pulses; the reading and its result are discarded.
    ADT7473_GetFanSpeedRPM(hwMgr, &rpm);
  }

  result = ADT7473_ReadRegister(hwMgr, kConfig1, &value);
  if (!kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to read register config1.")) return result;
  result = ADT7473_WriteRegister(hwMgr, kConfig1, static_cast<uint8_t>(value | 1u));
  if (!kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to write register config1.")) return result;
  return KT_Result_OK;
}

// The range is clamped to the chip's span before writing. Both writes are tried before either
// result is checked, e.g. 40000..90000 writes 104 and 153.
KT_Result TF_ADT7473_SetTemperatureRange(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const auto* range = static_cast<const KHM_TemperatureRange*>(input);
  const uint32_t sensor = Private(hwMgr)->sensorSelect;
  if (sensor > 1) return KT_Result_NotSupported;
  const int32_t low = range->minTemperature > kLowestTemperature ? range->minTemperature : kLowestTemperature;
  const int32_t high = range->maxTemperature < kHighestTemperature ? range->maxTemperature : kHighestTemperature;
  if (!kt::Check(high >= low, "(maxTemperature >= minTemperature)",
                 "Minimum temperature is higher than maximum temperature.")) {
    return KT_Result_Failed;
  }
  const KT_Result result = ADT7473_WriteRegister(hwMgr, kLimits[sensor][0], static_cast<uint8_t>(low / 1000 + 64));
  const KT_Result result1 = ADT7473_WriteRegister(hwMgr, kLimits[sensor][1], static_cast<uint8_t>(high / 1000 + 63));
  if (!kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to set temperature range.")) return result;
  if (!kt::Check(result1 == KT_Result_OK, "KT_Result_OK == result1", "Failed to set temperature range.")) {
    return result1;
  }
  return KT_Result_OK;
}

KT_Result TF_ADT7473_EnableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return ADT7473_EnableAlert(hwMgr);
}

KT_Result TF_ADT7473_DisableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return ADT7473_DisableAlert(hwMgr);
}

// An enable of 0 sets the sensor's bit (0x10 for sensor 0, 0x40 for sensor 1) in Interrupt Mask1,
// and any other value clears it. The mask is read before the sensor is checked.
KT_Result ADT7473_ChangeInterruptMask(KHM_HwMgr* hwMgr, uint32_t enable) {
  uint8_t value = 0;
  KT_Result result = ADT7473_ReadRegister(hwMgr, kInterruptMask1, &value);
  if (!kt::Warn(result == KT_Result_OK, "FALSE", "Failed to read Interrupt Mask!")) return result;
  const uint32_t sensor = Private(hwMgr)->sensorSelect;
  if (sensor > 1) return KT_Result_NotSupported;
  value = static_cast<uint8_t>(enable == 0 ? value | kAlertBits[sensor] : value & ~kAlertBits[sensor]);
  result = ADT7473_WriteRegister(hwMgr, kInterruptMask1, value);
  if (!kt::Warn(result == KT_Result_OK, "FALSE", "Failed to write Interrupt Mask!")) return result;
  return KT_Result_OK;
}

KT_Result ADT7473_EnableAlert(KHM_HwMgr* hwMgr) { return ADT7473_ChangeInterruptMask(hwMgr, 1); }

KT_Result ADT7473_DisableAlert(KHM_HwMgr* hwMgr) { return ADT7473_ChangeInterruptMask(hwMgr, 0); }

// Status1 is read and its result ignored. The extended register holds the two fractional bits in
// bits 2-3 for sensor 0 and bits 6-7 for sensor 1.
KT_Result ADT7473_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature) {
  uint8_t value = 0;
  ADT7473_ReadRegister(hwMgr, kStatus1, &value);
  uint8_t extended = 0;
  KT_Result result = ADT7473_ReadRegister(hwMgr, kExtended, &extended);
  const uint32_t sensor = Private(hwMgr)->sensorSelect;
  if (sensor > 1) return KT_Result_NotSupported;
  if (!kt::Warn(result == KT_Result_OK, "FALSE", "Failed to read Temperature!")) return result;
  result = ADT7473_ReadRegister(hwMgr, kTemperature[sensor], &value);
  if (!kt::Warn(result == KT_Result_OK, "FALSE", "Failed to read Temperature!")) return result;
  const auto bits = static_cast<uint8_t>(sensor == 0 ? (extended >> 2) & 3 : (extended >> 6) & 3);
  *temperature = ADT7473_ConvertTemperature(value, bits);
  return KT_Result_OK;
}

// Returns the alert result. Automatic fan control is restored whether or not disabling the alert
// worked, and the restore's result is ignored.
KT_Result ADT7473_StopThermalController(KHM_HwMgr* hwMgr) {
  const KT_Result result = ADT7473_DisableAlert(hwMgr);
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to disable thermal alerts!");
  if (hwMgr->noFan == 0) ADT7473_AutomaticFanCtrlOn(hwMgr);
  return result;
}

KT_Result ADT7473_AutomaticFanCtrlOn(KHM_HwMgr* hwMgr) {
  ADT7473Private* data = Private(hwMgr);
  return SetBehavior(hwMgr, data->savedPWMBehavior);
}

KT_Result ADT7473_AutomaticFanCtrlOff(KHM_HwMgr* hwMgr) { return SetBehavior(hwMgr, kManualBehavior); }

KT_Result ADT7473_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info) {
  return KT_ThermalFanSpeedInfo(hwMgr, info, 1);
}

// Scales the 0..255 duty to a percentage, so 255 gives 100.
KT_Result ADT7473_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* percent) {
  KT_Result result;
  if (FanRefused(hwMgr, &result)) return result;
  uint8_t duty = 0;
  result = ADT7473_ReadRegister(hwMgr, static_cast<uint8_t>(kFanPwm + Private(hwMgr)->fanSelect), &duty);
  if (!kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to read Fan PWM!")) return result;
  *percent = ADT7473_ScaleRounded(duty, 100, 255);
  return KT_Result_OK;
}

// Rejects more than 100% as BadInput, then switches the fan to behaviour 7 before writing the
// duty; 100% gives 255.
KT_Result ADT7473_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent) {
  KT_Result result;
  if (FanRefused(hwMgr, &result)) return result;
  if (!kt::Check(percent <= 100, "(speed <= 100)", "Cannot set more than 100% duty cycle.")) return KT_Result_BadInput;
  const uint32_t duty = ADT7473_ScaleRounded(percent, 255, 100);
  result = ADT7473_AutomaticFanCtrlOff(hwMgr);
  if (result != KT_Result_OK) return result;
  return ADT7473_WriteRegister(hwMgr, static_cast<uint8_t>(kFanPwm + Private(hwMgr)->fanSelect),
                               static_cast<uint8_t>(duty));
}

KT_Result ADT7473_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* rpm) {
  KT_Result result;
  if (FanRefused(hwMgr, &result)) return result;
  const auto low = static_cast<uint8_t>(kTachometerLow + 2 * Private(hwMgr)->fanSelect);
  uint8_t lowByte = 0;
  uint8_t highByte = 0;
  result = ADT7473_ReadRegister(hwMgr, low, &lowByte);
  if (!kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to read Fan tachometer low byte!")) {
    return result;
  }
  result = ADT7473_ReadRegister(hwMgr, static_cast<uint8_t>(low + 1), &highByte);
  if (!kt::Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to read Fan tachometer high byte!")) {
    return result;
  }
  const uint32_t tachReading = uint32_t{highByte} << 8 | lowByte;
  // Readings of 0 and 0xFFFF are rejected before they can reach the division.
  if (!kt::Check(tachReading != 0 && tachReading != 0xFFFF, "((0 != tachReading) && (0xffff != tachReading))",
                 "Bad tachometer reading!")) {
    return KT_Result_Failed;
  }
  *rpm = kTachometerRpm / tachReading;
  return KT_Result_OK;
}

KT_Result ADT7473_SetFanSpeedRPM(KHM_HwMgr*, uint32_t) { return KT_Result_NotSupported; }

// With no fan this returns OK without touching the chip, where FanRefused would give NotSupported.
KT_Result ADT7473_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr) {
  if (hwMgr->noFan != 0) return KT_Result_OK;
  return ADT7473_AutomaticFanCtrlOn(hwMgr);
}

// Frees only the private data; the two tables built by KT_ADT7473_Initialize are left as they are.
KT_Result ADT7473_UninitializeThermalController(KHM_HwMgr* hwMgr) {
  if (hwMgr->pThermalPrivateData != nullptr) KECI_ReleaseMemory(hwMgr->pKECI, hwMgr->pThermalPrivateData);
  hwMgr->pThermalPrivateData = nullptr;
  return KT_Result_OK;
}

}  // extern "C"
