#pragma once
// The LM63 and LM64 remote-diode temperature sensors with fan control, on an
// I2C bus. Both are register devices behind a pointer register
// (I2CRegisterDevice.h); the LM63 answers at 0x98, the LM64 at 0x30 or 0x9C
// (its address pin). The registers they have here:
//
//   0x01 remote temperature, whole degrees   read only: two's complement
//   0x10 remote temperature, eighths         read only: bits 7-5, with 0x01
//                                            an 11-bit two's complement value
//                                            in eighths of a degree
//   0x46 tachometer count, low byte          read only: the fan's period as a
//   0x47 tachometer count, high byte         count of the 90 kHz tachometer
//                                            clock per revolution (5400000 /
//                                            RPM); a fan slower than the
//                                            counter reaches reads 0xFFFF
//   0x4A PWM and RPM configuration           kept; bit 5 enables programming
//                                            the PWM value
//   0x4C PWM value                           kept, but a write counts only
//                                            while bit 5 of 0x4A is set
//   0xFE manufacturer ID                     read only: 0x01
//   0xFF stepping and die revision           read only: 0x41 (LM63), 0x51
//                                            (LM64)
//
// Other registers read 0 and ignore writes. The remote temperature and the
// fan speed are the board's (the machine file gives them) and do not change
// while the machine runs. Fault: a sensor whose first conversions are not
// done: its temperature registers (0x01, 0x10) read 0xFF for the first N
// reads of either. The machine owns it.

#include <cstdint>

#include "sim/i2c/I2CRegisterDevice.h"

namespace sim {

struct Lm63Board {
  int32_t eighths = 0;      // the remote diode's temperature in eighths of a degree, -1024 to 1023
  uint32_t rpm = 0;         // the fan's speed; 0: stopped
  uint8_t pwm_config = 0x38;
  uint8_t pwm = 0;
};

class Lm63Sensor : public I2CRegisterDevice {
 public:
  enum class Part { kLm63, kLm64 };
  static constexpr uint32_t kTachometerHz = 90000;
  static constexpr uint8_t kPwmProgramming = 0x20;

  // address_byte: the 8-bit form (bit 0 is ignored).
  Lm63Sensor(Part part, uint8_t address_byte, const Lm63Board& board);

  void SetUnconvertedReads(uint32_t reads) override { unconverted_reads_ = reads; }

  // The tachometer count of a fan speed.
  static uint16_t TachometerCount(uint32_t rpm);

 private:
  uint8_t OnRead(const I2CRegisterRow& row, uint8_t value) override;
  void OnWrite(const I2CRegisterRow& row, uint8_t value) override;

  uint8_t pwm_;
  uint32_t unconverted_reads_ = 0;
};

}  // namespace sim
