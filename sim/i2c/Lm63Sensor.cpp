/*
 * Implements the LM63 and LM64 on top of I2CRegisterDevice. The row table gives their registers,
 * reset values and read-only masks. The temperature and tachometer rows are read-hooked, so a read
 * computes its value from the board state. The PWM value row is write-hooked, so a write made
 * while the chip drives the PWM can be undone. The revision is the only register that tells the
 * two parts apart.
 */
#include "sim/i2c/Lm63Sensor.h"

namespace sim {
namespace {

constexpr uint8_t kRemoteWhole = 0x01;
constexpr uint8_t kRemoteEighths = 0x10;
constexpr uint8_t kPwmFrequency = 0x4D;
constexpr uint8_t kTachometerLow = 0x46;
constexpr uint8_t kTachometerHigh = 0x47;
constexpr uint8_t kPwmConfig = 0x4A;
constexpr uint8_t kPwmValue = 0x4C;
constexpr uint8_t kManufacturer = 0xFE;
constexpr uint8_t kRevision = 0xFF;

// Rows must stay in increasing register order, or the base constructor throws; this is why
// PWM_FREQUENCY (0x4D) comes after PWM_VALUE (0x4C).
constexpr I2CRegisterRow kRows[] = {
    {.reg = kRemoteWhole, .name = "REMOTE_TEMP_MSB", .read_only = 0xFF, .hook = RegisterHook::kRead},
    {.reg = 0x04, .name = "CONVERSION_RATE", .reset = 0x08},
    {.reg = 0x07, .name = "REMOTE_HIGH_MSB", .reset = 0x46},
    {.reg = 0x08, .name = "REMOTE_LOW_MSB"},
    {.reg = kRemoteEighths, .name = "REMOTE_TEMP_LSB", .read_only = 0xFF, .hook = RegisterHook::kRead},
    {.reg = 0x13, .name = "REMOTE_HIGH_LSB"},
    {.reg = 0x14, .name = "REMOTE_LOW_LSB"},
    {.reg = 0x16, .name = "ALERT_MASK", .reset = 0xA4},
    {.reg = 0x19, .name = "REMOTE_TCRIT", .reset = 0x55},
    {.reg = 0x21, .name = "TCRIT_HYSTERESIS", .reset = 0x0A},
    {.reg = kTachometerLow, .name = "TACH_COUNT_LSB", .read_only = 0xFF, .hook = RegisterHook::kRead},
    {.reg = kTachometerHigh, .name = "TACH_COUNT_MSB", .read_only = 0xFF, .hook = RegisterHook::kRead},
    {.reg = kPwmConfig, .name = "PWM_RPM_CONFIG"},
    {.reg = kPwmValue, .name = "PWM_VALUE", .hook = RegisterHook::kWrite},
    {.reg = kPwmFrequency, .name = "PWM_FREQUENCY", .reset = 0x17},
    {.reg = 0xBF, .name = "ENHANCED_CONFIG"},
    {.reg = kManufacturer, .name = "MANUFACTURER_ID", .reset = 0x01, .read_only = 0xFF},
    {.reg = kRevision, .name = "REVISION", .read_only = 0xFF},
};

}  // namespace

uint16_t Lm63Sensor::TachometerCount(uint32_t rpm, uint32_t pulses) {
  // 90000 x 60 x 2 = 10800000. For example, 3000 RPM at 2 pulses gives 1800, which is 0x0708. A
  // count past 16 bits, and a speed of 0, both read 0xFFFF.
  const uint64_t count = rpm == 0 ? 0xFFFF : uint64_t{kTachometerHz} * 60 * 2 / (uint64_t{pulses} * rpm);
  return static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
}

Lm63Sensor::Lm63Sensor(Part part, uint8_t address_byte, const Lm63Board& board)
    : I2CRegisterDevice(address_byte, kRows), fixed_rpm_(board.rpm), fan_(board.fan), pwm_(board.pwm) {
  SetTemperature(board.eighths);
  SetRegister(kPwmConfig, board.pwm_config);
  SetRegister(kPwmValue, board.pwm);
  SetRegister(kRevision, part == Part::kLm63 ? 0x41 : 0x51);
}

void Lm63Sensor::SetTemperature(int32_t eighths) {
  eighths_ = eighths;
  // The 11-bit reading: whole degrees in 0x01, the eighths in bits 7-5 of 0x10.
  const auto reading = static_cast<uint16_t>(eighths * 32);
  SetRegister(kRemoteWhole, static_cast<uint8_t>(reading >> 8));
  SetRegister(kRemoteEighths, static_cast<uint8_t>(reading & 0xE0));
}

uint32_t Lm63Sensor::Rpm() const {
  // A fan with max_rpm 0 has a fixed speed, which the stopped fault still overrides.
  if (fan_.board().max_rpm == 0) return fan_.board().stopped ? 0 : fixed_rpm_;
  // At the reset frequency of 0x17, full duty is 2 x 23 = 46.
  const uint32_t full = 2 * (Register(kPwmFrequency) & 0x1F);
  const bool host = (Register(kPwmConfig) & kPwmProgramming) != 0;
  // eighths_ x 125 is the temperature in millidegrees.
  return fan_.Rpm(host ? pwm_ : Fan::AutomaticDuty(eighths_ * 125, 0, full), full);
}

uint8_t Lm63Sensor::OnRead(const I2CRegisterRow& row, uint8_t value) {
  switch (row.reg) {
    case kRemoteWhole:
    case kRemoteEighths:
      if (unconverted_reads_ == 0) return value;
      --unconverted_reads_;
      // Each read of either register uses up one of the unconverted reads.
      return 0xFF;
    case kTachometerLow:
      return static_cast<uint8_t>(TachometerCount(Rpm(), fan_.board().pulses));
    case kTachometerHigh:
      return static_cast<uint8_t>(TachometerCount(Rpm(), fan_.board().pulses) >> 8);
    default:
      return value;
  }
}

void Lm63Sensor::OnWrite(const I2CRegisterRow& row, uint8_t value) {
  switch (row.reg) {
    case kPwmValue:
      // The base class has already stored the byte. With bit 5 clear, the write is undone by
      // restoring pwm_.
      if (Register(kPwmConfig) & kPwmProgramming) {
        pwm_ = value;
      } else {
        SetRegister(kPwmValue, pwm_);
      }
      break;
    default:
      break;
  }
}

}  // namespace sim
