#include "sim/i2c/Lm63Sensor.h"

namespace sim {
namespace {

constexpr uint8_t kRemoteWhole = 0x01;
constexpr uint8_t kRemoteEighths = 0x10;
constexpr uint8_t kTachometerLow = 0x46;
constexpr uint8_t kTachometerHigh = 0x47;
constexpr uint8_t kPwmConfig = 0x4A;
constexpr uint8_t kPwmValue = 0x4C;
constexpr uint8_t kManufacturer = 0xFE;
constexpr uint8_t kRevision = 0xFF;

constexpr I2CRegisterRow kRows[] = {
    {.reg = kRemoteWhole, .name = "REMOTE_TEMP_MSB", .read_only = 0xFF, .hook = RegisterHook::kRead},
    {.reg = kRemoteEighths, .name = "REMOTE_TEMP_LSB", .read_only = 0xFF, .hook = RegisterHook::kRead},
    {.reg = kTachometerLow, .name = "TACH_COUNT_LSB", .read_only = 0xFF},
    {.reg = kTachometerHigh, .name = "TACH_COUNT_MSB", .read_only = 0xFF},
    {.reg = kPwmConfig, .name = "PWM_RPM_CONFIG"},
    {.reg = kPwmValue, .name = "PWM_VALUE", .hook = RegisterHook::kWrite},
    {.reg = kManufacturer, .name = "MANUFACTURER_ID", .reset = 0x01, .read_only = 0xFF},
    {.reg = kRevision, .name = "REVISION", .read_only = 0xFF},
};

}  // namespace

uint16_t Lm63Sensor::TachometerCount(uint32_t rpm) {
  const uint64_t count = rpm == 0 ? 0xFFFF : uint64_t{kTachometerHz} * 60 / rpm;
  return static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
}

Lm63Sensor::Lm63Sensor(Part part, uint8_t address_byte, const Lm63Board& board)
    : I2CRegisterDevice(address_byte, kRows), pwm_(board.pwm) {
  // The 11-bit reading: whole degrees in 0x01, the eighths in bits 7-5 of 0x10.
  const auto reading = static_cast<uint16_t>(board.eighths * 32);
  SetRegister(kRemoteWhole, static_cast<uint8_t>(reading >> 8));
  SetRegister(kRemoteEighths, static_cast<uint8_t>(reading & 0xE0));
  const uint16_t count = TachometerCount(board.rpm);
  SetRegister(kTachometerLow, static_cast<uint8_t>(count));
  SetRegister(kTachometerHigh, static_cast<uint8_t>(count >> 8));
  SetRegister(kPwmConfig, board.pwm_config);
  SetRegister(kPwmValue, board.pwm);
  SetRegister(kRevision, part == Part::kLm63 ? 0x41 : 0x51);
}

uint8_t Lm63Sensor::OnRead(const I2CRegisterRow& row, uint8_t value) {
  switch (row.reg) {
    case kRemoteWhole:
    case kRemoteEighths:
      if (unconverted_reads_ == 0) return value;
      --unconverted_reads_;
      return 0xFF;
    default:
      return value;
  }
}

void Lm63Sensor::OnWrite(const I2CRegisterRow& row, uint8_t value) {
  switch (row.reg) {
    case kPwmValue:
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
