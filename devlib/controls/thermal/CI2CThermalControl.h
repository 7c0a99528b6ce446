#pragma once
// The thermal control on an LM63 or LM64 temperature and fan controller
// found on the device's I2C lines, else on the chip's internal sensor.
//
// Construction tries the addresses 0x98 (LM63), 0x30 and 0x9C (LM64), each
// on every line of the I2C control in order, reading the manufacturer ID
// register 0xFE; the first that reads 0x01 is kept. The sensor registers:
// 0x01 temperature (signed degrees), 0x10 its eighths in bits 5-7, 0x46/0x47
// the tachometer count, 0x4A bit 5 PWM programming, 0x4C the PWM value.
// Without a sensor the fan operations touch no I2C address: the getters
// answer 0, SetFanPWM 1 and SetFanPWMMode false.

#include <cstdint>

#include "devlib/controls/thermal/CThermalControl.h"

namespace devlib {

class CI2CControl;

class CI2CThermalControl : public CThermalControl {
 public:
  explicit CI2CThermalControl(CDevice* device);

  // The higher of the internal sensor and the external one; each alone
  // when the other is missing; 0.0 with neither.
  double GetRemoteTemperature() override;
  // 5400000 / tachometer count; 0 for a count of 0.
  int32_t GetFanSpeedRPM() override;
  bool GetFanPWMMode() override;
  bool SetFanPWMMode(bool enable) override;
  uint8_t GetFanPWM() override;
  uint32_t SetFanPWM(uint8_t value) override;

  uint8_t GetI2CLine() const { return line_; }
  uint8_t GetI2CAddress() const { return address_; }

 private:
  static constexpr int kTemperatureRetries = 10;

  bool Probe(uint8_t address, uint32_t line);
  uint8_t ReadRegister(uint8_t reg, bool select = true);
  void WriteRegister(uint8_t reg, uint8_t value);
  // A temperature register, read again while it reads 0xFF and retries are
  // left.
  uint8_t ReadTemperatureRegister(uint8_t reg, int& retries, bool select);
  CI2CControl* I2C() const;

  uint8_t line_ = 0;
  uint8_t address_ = 0;
};

}  // namespace devlib
