/*
 * Serves the ADT7473 registers through the table-driven register device. The row table gives reset
 * values and read-only masks, and marks the registers whose reads or writes go through OnRead and
 * OnWrite. Temperatures, tachometer counts, current duty, interrupt status 1 and extended
 * resolution are all computed at each read from the stored temperatures, the fans and other
 * registers. A changed temperature or PWM configuration therefore shows on the next read with no
 * update step. Manual duty is kept apart from the registers and is taken from a duty-register
 * write only while that output's configuration selects behaviour 7.
 */
#include "sim/i2c/Adt7473.h"

#include <algorithm>

namespace sim {
namespace {

constexpr uint8_t kTemperature = 0x25;  // remote 1, local, remote 2
constexpr uint8_t kTachometer = 0x28;   // low and high byte of fans 1-3
constexpr uint8_t kPwmDuty = 0x30;
constexpr uint8_t kPwmMinimum = 0x38;
constexpr uint8_t kStatus1 = 0x41;
constexpr uint8_t kLimits = 0x4E;  // low and high of remote 1, local, remote 2
constexpr uint8_t kPwmConfig = 0x5C;
constexpr uint8_t kExtended = 0x77;
constexpr uint8_t kPulses = 0x7B;
// Both the temperature registers and the limit registers hold degrees plus this offset.
constexpr int32_t kOffset = 64;

// Whole quarter degrees, rounded down.
int32_t QuarterDegrees(int32_t millidegrees) {
  // Rounds toward negative infinity: -300 gives -((300 + 249) / 250) = -2 quarters, i.e. -0.5
  // degrees, while 1100 gives 4.
  return millidegrees >= 0 ? millidegrees / 250 : -((-millidegrees + 249) / 250);
}

constexpr auto kReadOnlyHooked = RegisterHook::kRead;

constexpr I2CRegisterRow kRows[] = {
    {.reg = 0x25, .name = "REMOTE1_TEMP", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x26, .name = "LOCAL_TEMP", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x27, .name = "REMOTE2_TEMP", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x28, .name = "TACH1_LOW", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x29, .name = "TACH1_HIGH", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x2A, .name = "TACH2_LOW", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x2B, .name = "TACH2_HIGH", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x2C, .name = "TACH3_LOW", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x2D, .name = "TACH3_HIGH", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x30, .name = "PWM1_DUTY", .hook = RegisterHook::kReadWrite},
    {.reg = 0x31, .name = "PWM2_DUTY", .hook = RegisterHook::kReadWrite},
    {.reg = 0x32, .name = "PWM3_DUTY", .hook = RegisterHook::kReadWrite},
    {.reg = 0x38, .name = "PWM1_MIN", .reset = 0x80},
    {.reg = 0x39, .name = "PWM2_MIN", .reset = 0x80},
    {.reg = 0x3A, .name = "PWM3_MIN", .reset = 0x80},
    {.reg = 0x3D, .name = "DEVICE_ID", .reset = 0x73, .read_only = 0xFF},
    {.reg = 0x3E, .name = "COMPANY_ID", .reset = 0x41, .read_only = 0xFF},
    {.reg = 0x3F, .name = "REVISION", .reset = 0x68, .read_only = 0xFF},
    {.reg = 0x40, .name = "CONFIG1", .reset = 0x01},
    {.reg = 0x41, .name = "INT_STATUS1", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x42, .name = "INT_STATUS2", .read_only = 0xFF},
    {.reg = 0x4E, .name = "REMOTE1_LOW", .reset = 0x01},
    {.reg = 0x4F, .name = "REMOTE1_HIGH", .reset = 0xFF},
    {.reg = 0x50, .name = "LOCAL_LOW", .reset = 0x01},
    {.reg = 0x51, .name = "LOCAL_HIGH", .reset = 0xFF},
    {.reg = 0x52, .name = "REMOTE2_LOW", .reset = 0x01},
    {.reg = 0x53, .name = "REMOTE2_HIGH", .reset = 0xFF},
    {.reg = 0x5C, .name = "PWM1_CONFIG", .reset = 0x62},
    {.reg = 0x5D, .name = "PWM2_CONFIG", .reset = 0x62},
    {.reg = 0x5E, .name = "PWM3_CONFIG", .reset = 0x62},
    {.reg = 0x74, .name = "INT_MASK1"},
    {.reg = 0x75, .name = "INT_MASK2"},
    {.reg = 0x77, .name = "EXTENDED_RES2", .read_only = 0xFF, .hook = kReadOnlyHooked},
    {.reg = 0x7B, .name = "TACH_PULSES", .reset = 0x55},
    {.reg = 0x7C, .name = "CONFIG5"},
    {.reg = 0x7D, .name = "CONFIG4"},
};

}  // namespace

Adt7473::Adt7473(uint8_t address_byte, const Adt7473Board& board)
    : I2CRegisterDevice(address_byte, kRows), millidegrees_(board.millidegrees) {
  for (uint32_t n = 0; n < 3; ++n) {
    fans_[n] = Fan(board.fans[n]);
    // Applied after the base class is built, so the board's PWM configuration replaces the 0x62
    // reset from the row table.
    SetRegister(static_cast<uint8_t>(kPwmConfig + n), board.pwm_config[n]);
  }
}

uint8_t Adt7473::Whole(Sensor sensor) const {
  // Shifting the quarters by 2 floors them to whole degrees. For example, -300 gives -2, then -1,
  // then 63 with the offset, and 45000 gives 180, 45 and then 109. The clamp holds the result to
  // one byte.
  return static_cast<uint8_t>(std::clamp((QuarterDegrees(millidegrees_[sensor]) >> 2) + kOffset, 0, 255));
}

uint8_t Adt7473::Quarters(Sensor sensor) const {
  // In two's complement, -2 & 3 is 2, so -1 whole degree plus 2 quarters gives back -0.5 degrees,
  // consistent with Whole.
  return static_cast<uint8_t>(QuarterDegrees(millidegrees_[sensor]) & 3);
}

uint32_t Adt7473::Duty(uint32_t n) const {
  // The top three bits of the configuration select the behaviour; the power-on 0x62 gives 3, full
  // speed.
  const uint32_t behaviour = Register(static_cast<uint8_t>(kPwmConfig + n)) >> 5;
  const uint32_t lowest = Register(static_cast<uint8_t>(kPwmMinimum + n));
  // The minimum-duty register, 0x80 at power-on, is the floor of the curve. At 60000 millidegrees
  // this gives 128 + 127 * 20000 / 40000 = 191.
  const auto automatic = [&](int32_t millidegrees) { return Fan::AutomaticDuty(millidegrees, lowest, 255); };
  switch (behaviour) {
    case 0: return automatic(millidegrees_[kRemote1]);
    case 1: return automatic(millidegrees_[kLocal]);
    case 2: return automatic(millidegrees_[kRemote2]);
    case 3: return 255;
    case 4: return 0;
    case 5: return automatic(std::max(millidegrees_[kLocal], millidegrees_[kRemote2]));
    case 6: return automatic(std::max({millidegrees_[kRemote1], millidegrees_[kLocal], millidegrees_[kRemote2]}));
    // Only behaviour 7 reaches here. It returns the last duty written in manual mode, 0 if none
    // was written.
    default: return manual_duty_[n];
  }
}

uint16_t Adt7473::TachometerCount(uint32_t n) const {
  const uint32_t rpm = Rpm(n);
  // Covers a stopped fan, zero duty and an output with no fan, and avoids dividing by zero below.
  if (rpm == 0) return 0xFFFF;
  // Two bits per fan from 0x7B, plus 1; the power-on 0x55 gives 2 for every fan.
  const uint32_t set_pulses = ((Register(kPulses) >> (2 * n)) & 3) + 1;
  // Example: 90000 * 60 * 2 / (2 * 3000 rpm) = 1800. If 0x7B's setting differs from the fan's real
  // pulses, the count scales by their ratio.
  const uint64_t count = uint64_t{kTachometerHz} * 60 * set_pulses / (uint64_t{fans_[n].board().pulses} * rpm);
  // A very slow fan saturates at 0xFFFF instead of wrapping.
  return static_cast<uint16_t>(std::min<uint64_t>(count, 0xFFFF));
}

uint8_t Adt7473::Status1() const {
  constexpr uint8_t kBits[] = {0x10, 0x20, 0x40};
  uint8_t status = 0;
  for (uint8_t sensor = 0; sensor < 3; ++sensor) {
    // Limit pairs follow the same sensor order as millidegrees_. The power-on 0x01 and 0xFF mean
    // -63000 and 191000 millidegrees.
    const int32_t low = (Register(static_cast<uint8_t>(kLimits + 2 * sensor)) - kOffset) * 1000;
    const int32_t high = (Register(static_cast<uint8_t>(kLimits + 2 * sensor + 1)) - kOffset) * 1000;
    // A temperature exactly at a limit does not set the bit; only one strictly outside does.
    if (millidegrees_[sensor] < low || millidegrees_[sensor] > high) status |= kBits[sensor];
  }
  return status;
}

uint8_t Adt7473::OnRead(const I2CRegisterRow& row, uint8_t value) {
  switch (row.reg) {
    case 0x25:
    case 0x26:
    case 0x27:
      // 0x25, 0x26 and 0x27 map to kRemote1, kLocal and kRemote2 in that order.
      return Whole(static_cast<Sensor>(row.reg - kTemperature));
    case 0x28:
    case 0x2A:
    case 0x2C:
      // Halving the distance from 0x28 gives fans 0, 1 and 2 for both the low and the high
      // register of each pair.
      return static_cast<uint8_t>(TachometerCount((row.reg - kTachometer) / 2u));
    case 0x29:
    case 0x2B:
    case 0x2D:
      return static_cast<uint8_t>(TachometerCount((row.reg - kTachometer) / 2u) >> 8);
    case 0x30:
    case 0x31:
    case 0x32:
      return static_cast<uint8_t>(Duty(row.reg - kPwmDuty));
    case kStatus1:
      return Status1();
    case kExtended:
      // Bits 1-0 stay zero; each sensor's two quarter bits sit in its field.
      return static_cast<uint8_t>(Quarters(kRemote1) << 2 | Quarters(kLocal) << 4 | Quarters(kRemote2) << 6);
    default:
      // Any other hooked row reads the value passed in, unchanged.
      return value;
  }
}

void Adt7473::OnWrite(const I2CRegisterRow& row, uint8_t value) {
  switch (row.reg) {
    case 0x30:
    case 0x31:
    case 0x32: {
      const uint32_t n = row.reg - kPwmDuty;
      // A duty write in any automatic behaviour is dropped. Switching to manual later drives the
      // last manual value.
      if (Register(static_cast<uint8_t>(kPwmConfig + n)) >> 5 == kManual) manual_duty_[n] = value;
      break;
    }
    default:
      break;
  }
}

}  // namespace sim
