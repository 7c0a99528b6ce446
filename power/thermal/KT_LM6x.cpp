/*
 * Drives an LM63 or LM64 through the thermal I2C register helpers. One shared set of hooks reads
 * the remote temperature, programs its limits and alert mask, and reads or drives the fan's PWM
 * and tachometer. The two chips differ only in the fan-speed description index. Initialize builds
 * a range table (mask alerts, write limits, unmask) and a start table that first writes the alert
 * mask, conversion rate and comparator mode and rewrites registers 0x19 and 0x21 last. Bit 5 of
 * the PWM configuration switches between automatic PWM and host programming, and no private data
 * is kept.
 */
#include "power/thermal/KT_LM6x.h"

#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"
#include "power/thermal/KT_NoThermalController.h"
#include "power/thermal/KT_ThermalI2C.h"

namespace {

constexpr uint8_t kRemoteHigh = 0x01;
constexpr uint8_t kConversionRate = 0x04;
constexpr uint8_t kHighLimitHigh = 0x07;
constexpr uint8_t kLowLimitHigh = 0x08;
constexpr uint8_t kRemoteLow = 0x10;
constexpr uint8_t kHighLimitLow = 0x13;
constexpr uint8_t kLowLimitLow = 0x14;
constexpr uint8_t kAlertMask = 0x16;
constexpr uint8_t kRegister19 = 0x19;
constexpr uint8_t kRegister21 = 0x21;
constexpr uint8_t kTachometerLow = 0x46;
constexpr uint8_t kTachometerHigh = 0x47;
constexpr uint8_t kPwmConfig = 0x4A;
constexpr uint8_t kPwmValue = 0x4C;
constexpr uint8_t kPwmFrequency = 0x4D;
constexpr uint8_t kComparatorMode = 0xBF;
// Setting both bits masks the remote alerts; ChangeAlertMask leaves every other bit as read.
constexpr uint8_t kRemoteAlerts = 0x18;  // bits 3 and 4
// Set: the host writes the PWM value; clear: the chip drives the PWM itself.
constexpr uint8_t kHostProgramsPwm = 0x20;
// Plus or minus 127 degrees, which still fits the 16-bit limit pair: 127000 maps to 0x7F00.
constexpr int32_t kLimit = 127000;
constexpr uint32_t kTachometerRpm = 10800000;

// Same pattern as the start table's last three range steps: mask, write all four limit bytes, then
// unmask.
constexpr KHM_MasterTableItem kRangeList[] = {{nullptr, TF_LM6x_DisableAlert},
                                              {nullptr, LM6x_TF_SetTemperatureRange},
                                              {nullptr, TF_LM6x_EnableAlert},
                                              {nullptr, nullptr}};
// Start order: chip set-up, limits, unmask, then the 0x19/0x21 rewrite; the all-null item ends the
// list.
constexpr KHM_MasterTableItem kStartList[] = {{nullptr, LM6x_TF_Initialize},
                                              {nullptr, LM6x_TF_SetTemperatureRange},
                                              {nullptr, TF_LM6x_EnableAlert},
                                              {nullptr, TF_LM6x_RewriteRegisters19And21},
                                              {nullptr, nullptr}};
constexpr KHM_MasterTableHeader kRangeTable = {0, 0, kRangeList};
constexpr KHM_MasterTableHeader kStartTable = {0, 0, kStartList};

// A failed read returns before any write, so the mask is never written from an unread value.
KT_Result ChangeAlertMask(KHM_HwMgr* hwMgr, bool masked) {
  uint8_t value = 0;
  KT_Result result = LM6x_ReadRegister(hwMgr, kAlertMask, &value);
  if (!kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Could not read ALERT mask!")) return result;
  value = static_cast<uint8_t>(masked ? value | kRemoteAlerts : value & ~kRemoteAlerts);
  result = LM6x_WriteRegister(hwMgr, kAlertMask, value);
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Could not write ALERT mask!");
  return result;
}

KT_Result SetHostProgramsPwm(KHM_HwMgr* hwMgr, bool host) {
  uint8_t value = 0;
  const KT_Result result = LM6x_ReadRegister(hwMgr, kPwmConfig, &value);
  if (result != KT_Result_OK) return result;
  const auto wanted = static_cast<uint8_t>(host ? value | kHostProgramsPwm : value & ~kHostProgramsPwm);
  // Skips the write when the bit already has the wanted state, returning the read's OK result.
  if (wanted == value) return result;
  return LM6x_WriteRegister(hwMgr, kPwmConfig, wanted);
}

// The PWM frequency field f (a PWM value of 2 x f is full duty).
KT_Result ReadFrequency(KHM_HwMgr* hwMgr, uint32_t* frequency) {
  uint8_t value = 0;
  // The field is stored even when the read failed (then from 0); callers check the result before
  // using it.
  const KT_Result result = LM6x_ReadRegister(hwMgr, kPwmFrequency, &value);
  *frequency = value & 0x1Fu;
  return result;
}

}  // namespace

extern "C" {

int32_t LM6x_RegistersToTemperature(uint8_t high, uint8_t low) {
  // Only the top three bits of the low byte count, in eighths of a degree. High 0x19 and low 0x60
  // give 0x1960 = 6496, and 6496 x 1000 / 256 = 25375; high 0xFF with low 0x00 gives -256, so
  // -1000.
  const auto value = static_cast<int16_t>(static_cast<uint16_t>(high << 8 | (low & 0xE0)));
  return int32_t{value} * 1000 / 256;
}

void LM6x_TemperatureToRegisters(int32_t temperature, uint8_t* high, uint8_t* low) {
  // The inverse: 25375 gives 6496 = 0x1960, so high 0x19 and low 0x60; low-byte bits below the top
  // three are dropped, and the division truncates toward zero.
  const auto value = static_cast<int16_t>(temperature * 256 / 1000);
  *high = static_cast<uint8_t>(value >> 8);
  *low = static_cast<uint8_t>(value & 0xE0);
}

KT_Result LM6x_TachToRPM(uint8_t high, uint8_t low, uint32_t pulses, uint32_t* rpm) {
  // Bits 0-1 of the low byte are not part of the count. With 2 pulses and bytes 0x0A, 0x00 the
  // count is 2560 and the speed 10800000 / 5120 = 2109.
  const uint32_t count = uint32_t{high} * 256 + (low & 0xFCu);
  // A reading of 0xFFFF, a zero count and zero pulses all fail, and the last two also keep the
  // division defined.
  if ((high == 0xFF && low == 0xFF) || count == 0 || pulses == 0) return KT_Result_Failed;
  *rpm = kTachometerRpm / (pulses * count);
  return KT_Result_OK;
}

KT_Result LM6x_ReadRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t* value) {
  return KT_ThermalI2C_ReadRegister(hwMgr, registerIndex, value);
}

KT_Result LM6x_WriteRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t value) {
  return KT_ThermalI2C_WriteRegister(hwMgr, registerIndex, value);
}

KT_Result KT_LM6x_Initialize(KHM_HwMgr* hwMgr) {
  KT_Result result = KHM_ConstructTable(hwMgr, &kRangeTable, &hwMgr->setTemperatureRangeTable);
  if (result == KT_Result_OK) {
    result = KHM_ConstructTable(hwMgr, &kStartTable, &hwMgr->startThermalControllerTable);
    if (result != KT_Result_OK) KHM_DestroyTable(hwMgr, &hwMgr->setTemperatureRangeTable);
  }
  // On failure neither table remains and no hook is installed.
  if (!kt::Check(result == KT_Result_OK, "(KT_Result_OK == result)", "Could not Initialize Thermal Controller!")) {
    return result;
  }
  // No private record: each hook works from the manager and the chip's registers alone.
  hwMgr->pThermalPrivateData = nullptr;
  hwMgr->getTemperature = LM6x_GetTemperature;
  hwMgr->stopThermalController = LM6x_StopThermalController;
  hwMgr->getFanSpeedPercent = LM6x_GetFanSpeedPercent;
  hwMgr->setFanSpeedPercent = LM6x_SetFanSpeedPercent;
  hwMgr->resetFanSpeedToDefault = LM6x_ResetFanSpeedToDefault;
  hwMgr->getFanSpeedRPM = LM6x_GetFanSpeedRPM;
  hwMgr->uninitializeThermalController = KT_ThermalController_UnInitialize;
  return KT_Result_OK;
}

KT_Result KT_LM63_Initialize(KHM_HwMgr* hwMgr) {
  const KT_Result result = KT_LM6x_Initialize(hwMgr);
  // The only LM63/LM64 difference is the index handed to KT_ThermalFanSpeedInfo.
  if (result == KT_Result_OK) hwMgr->getFanSpeedInfo = LM63_GetFanSpeedInfo;
  return result;
}

KT_Result KT_LM64_Initialize(KHM_HwMgr* hwMgr) {
  const KT_Result result = KT_LM6x_Initialize(hwMgr);
  if (result == KT_Result_OK) hwMgr->getFanSpeedInfo = LM64_GetFanSpeedInfo;
  return result;
}

KT_Result LM6x_TF_Initialize(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // All three writes are attempted even when an earlier one fails; any failure makes the step
  // fail.
  const bool mask = kt::Warn(LM6x_WriteRegister(hwMgr, kAlertMask, 0xFD) == KT_Result_OK, "(KT_Result_OK == result)",
                             "Could not write ALERT mask!");
  const bool rate = kt::Warn(LM6x_WriteRegister(hwMgr, kConversionRate, 8) == KT_Result_OK,
                             "(KT_Result_OK == result)", "Could not write conversion rate!");
  const bool mode = kt::Warn(LM6x_WriteRegister(hwMgr, kComparatorMode, 1) == KT_Result_OK,
                             "(KT_Result_OK == result)", "Could not write Comparator Mode register!");
  return mask && rate && mode ? KT_Result_OK : KT_Result_Failed;
}

KT_Result LM6x_TF_SetTemperatureRange(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const auto* range = static_cast<const KHM_TemperatureRange*>(input);
  // Clamped to plus or minus 127000 before the order check, so a minimum above 127000 fails it
  // even when the maximum is higher. A bad order returns KT_Result_Failed.
  const int32_t low = range->minTemperature > -kLimit ? range->minTemperature : -kLimit;
  const int32_t high = range->maxTemperature < kLimit ? range->maxTemperature : kLimit;
  if (!kt::Check(high >= low, "(maxTemperature >= minTemperature)",
                 "Minimum temperature is higher than maximum temperature.")) {
    return KT_Result_Failed;
  }
  uint8_t lowHigh = 0, lowLow = 0, highHigh = 0, highLow = 0;
  LM6x_TemperatureToRegisters(low, &lowHigh, &lowLow);
  LM6x_TemperatureToRegisters(high, &highHigh, &highLow);
  // The braced list is evaluated in order, so all four writes always happen: the high bytes of the
  // low and then the high limit, then their low bytes. The first failure found afterwards is
  // returned.
  const KT_Result results[] = {LM6x_WriteRegister(hwMgr, kLowLimitHigh, lowHigh),
                               LM6x_WriteRegister(hwMgr, kHighLimitHigh, highHigh),
                               LM6x_WriteRegister(hwMgr, kLowLimitLow, lowLow),
                               LM6x_WriteRegister(hwMgr, kHighLimitLow, highLow)};
  for (const KT_Result result : results) {
    if (!kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Could not set Temperature Range!")) {
      return result;
    }
  }
  return KT_Result_OK;
}

KT_Result LM6x_EnableAlert(KHM_HwMgr* hwMgr) { return ChangeAlertMask(hwMgr, false); }

KT_Result LM6x_DisableAlert(KHM_HwMgr* hwMgr) { return ChangeAlertMask(hwMgr, true); }

KT_Result TF_LM6x_EnableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return LM6x_EnableAlert(hwMgr);
}

KT_Result TF_LM6x_DisableAlert(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return LM6x_DisableAlert(hwMgr);
}

KT_Result TF_LM6x_RewriteRegisters19And21(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  uint8_t value19 = 0;
  uint8_t value21 = 0;
  // Runs only when both reads succeed: writes 0x7E and 3, then restores the values read. Write
  // results are ignored, and the step always succeeds.
  if (LM6x_ReadRegister(hwMgr, kRegister19, &value19) == KT_Result_OK &&
      LM6x_ReadRegister(hwMgr, kRegister21, &value21) == KT_Result_OK) {
    LM6x_WriteRegister(hwMgr, kRegister19, 0x7E);
    LM6x_WriteRegister(hwMgr, kRegister21, 3);
    LM6x_WriteRegister(hwMgr, kRegister19, value19);
    LM6x_WriteRegister(hwMgr, kRegister21, value21);
  }
  return KT_Result_OK;
}

KT_Result LM6x_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature) {
  uint8_t high = 0;
  // A failed high-byte read returns without a warning or a retry.
  KT_Result result = LM6x_ReadRegister(hwMgr, kRemoteHigh, &high);
  if (result != KT_Result_OK) return result;
  uint8_t low = 0;
  result = LM6x_ReadRegister(hwMgr, kRemoteLow, &low);
  // The low byte gets one retry; only a second failure is warned about and returned.
  if (result != KT_Result_OK) result = LM6x_ReadRegister(hwMgr, kRemoteLow, &low);
  if (!kt::Warn(result == KT_Result_OK, "FALSE", "Failed to read Temperature!")) return result;
  *temperature = LM6x_RegistersToTemperature(high, low);
  return KT_Result_OK;
}

KT_Result LM6x_StopThermalController(KHM_HwMgr* hwMgr) {
  const KT_Result result = LM6x_DisableAlert(hwMgr);
  kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", "Failed to disable thermal alerts!");
  // Automatic fan control is restored even if masking the alerts failed; the masking result is
  // returned.
  if (hwMgr->noFan == 0) LM6x_AutomaticFanCtrlOn(hwMgr);
  return result;
}

KT_Result LM6x_AutomaticFanCtrlOn(KHM_HwMgr* hwMgr) { return SetHostProgramsPwm(hwMgr, false); }

KT_Result LM6x_AutomaticFanCtrlOff(KHM_HwMgr* hwMgr) { return SetHostProgramsPwm(hwMgr, true); }

KT_Result LM6x_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* percent) {
  if (hwMgr->noFan != 0) return KT_Result_NotSupported;
  uint32_t frequency = 0;
  KT_Result result = ReadFrequency(hwMgr, &frequency);
  if (result != KT_Result_OK) return result;
  uint8_t value = 0;
  result = LM6x_ReadRegister(hwMgr, kPwmValue, &value);
  if (result != KT_Result_OK) return result;
  // Frequency 0 is checked after both reads and before it is used as a divisor.
  if (frequency == 0) return KT_Result_Failed;
  // Bits 0-5 of the PWM value against a full scale of twice the frequency: frequency 23 and value
  // 23 give 50, and larger values are capped at 100.
  const uint32_t scaled = KT_ThermalScaleRounded(value & 0x3Fu, 100, 2 * frequency);
  *percent = scaled < 100 ? scaled : 100;
  return KT_Result_OK;
}

KT_Result LM6x_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent) {
  if (hwMgr->noFan != 0) return KT_Result_NotSupported;
  if (!kt::Check(percent <= 100, "(speed <= 100)", "Cannot set more than 100% duty cycle.")) return KT_Result_BadInput;
  uint32_t frequency = 0;
  KT_Result result = ReadFrequency(hwMgr, &frequency);
  if (result != KT_Result_OK) return result;
  if (frequency == 0) return KT_Result_Failed;
  // Computed before any write, so a zero frequency fails with the fan untouched; 50 percent at
  // frequency 23 gives 23.
  const uint32_t value = KT_ThermalScaleRounded(percent, 2 * frequency, 100);
  // Host control is switched on before the value is written; if that fails, the value is not
  // written.
  result = LM6x_AutomaticFanCtrlOff(hwMgr);
  if (result != KT_Result_OK) return result;
  return LM6x_WriteRegister(hwMgr, kPwmValue, static_cast<uint8_t>(value));
}

KT_Result LM6x_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* rpm) {
  // Zero pulses per revolution is reported as unsupported before any register is read.
  if (hwMgr->noFan != 0 || hwMgr->fanTachometerPulses == 0) return KT_Result_NotSupported;
  uint8_t low = 0;
  uint8_t high = 0;
  KT_Result result = LM6x_ReadRegister(hwMgr, kTachometerLow, &low);
  if (result != KT_Result_OK) return result;
  result = LM6x_ReadRegister(hwMgr, kTachometerHigh, &high);
  if (result != KT_Result_OK) return result;
  return LM6x_TachToRPM(high, low, hwMgr->fanTachometerPulses, rpm);
}

KT_Result LM6x_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr) {
  // Having no fan is success here, whereas the get and set hooks report NotSupported.
  if (hwMgr->noFan != 0) return KT_Result_OK;
  return LM6x_AutomaticFanCtrlOn(hwMgr);
}

KT_Result LM63_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info) {
  return KT_ThermalFanSpeedInfo(hwMgr, info, 0);
}

KT_Result LM64_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info) {
  return KT_ThermalFanSpeedInfo(hwMgr, info, 1);
}

}  // extern "C"
