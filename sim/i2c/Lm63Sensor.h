#pragma once
// The LM63 and LM64 remote-diode temperature sensors with fan control, on an
// I2C bus. Both are register devices behind a pointer register
// (I2CRegisterDevice.h); the LM63 answers at 0x98, the LM64 at 0x30 or 0x9C
// (its address pin). The registers they have here:
//
//   0x01 remote temperature, whole degrees   read only: two's complement
//   0x04 conversion rate                     kept, 0x08 at power-on
//   0x07 / 0x13 remote high limit, high and  kept, 0x46 / 0x00
//        low byte
//   0x08 / 0x14 remote low limit, high and   kept, 0x00 / 0x00
//        low byte
//   0x10 remote temperature, eighths         read only: bits 7-5, with 0x01
//                                            an 11-bit two's complement value
//                                            in eighths of a degree
//   0x16 ALERT mask                          kept, 0xA4 (bits 3 and 4 mask
//                                            the remote limits' alerts)
//   0x19 remote critical limit               kept, 0x55
//   0x21 critical hysteresis                 kept, 0x0A
//   0x46 tachometer count, low byte          read only: the fan's period as a
//   0x47 tachometer count, high byte         count of the 90 kHz tachometer
//                                            clock over two tachometer
//                                            pulses, 10800000 / (pulses x
//                                            RPM); a fan that does not turn,
//                                            or one slower than the counter
//                                            reaches, reads 0xFFFF
//   0x4A PWM and RPM configuration           kept; bit 5 set: the host
//                                            programs the PWM value, clear:
//                                            the chip drives the PWM output
//                                            from the temperature
//   0x4C PWM value                           kept, but a write counts only
//                                            while bit 5 of 0x4A is set
//   0x4D PWM frequency                       kept, 0x17; bits 0-4 f: a PWM
//                                            value of 2 x f is full duty
//   0xBF configuration of the comparator     kept
//   0xFE manufacturer ID                     read only: 0x01
//   0xFF stepping and die revision           read only: 0x41 (LM63), 0x51
//                                            (LM64)
//
// Other registers read 0 and ignore writes. The remote temperature is the
// board's (the machine file gives it; tests may change it). The fan is one
// of two kinds: a fan at a fixed speed (`rpm`), or a fan on the PWM output
// (Fan.h), turning at its full speed times the duty: the PWM value of 2 x f
// while the host programs it, else Fan::AutomaticDuty of the temperature.
// Faults: a sensor whose first conversions are not done: its temperature
// registers (0x01, 0x10) read 0xFF for the first N reads of either; a fan
// that does not turn (fan_stopped). The machine owns it.

#include <cstdint>

#include "sim/i2c/Fan.h"
#include "sim/i2c/I2CRegisterDevice.h"

namespace sim {

struct Lm63Board {
  int32_t eighths = 0;      // the remote diode's temperature in eighths of a degree, -1024 to 1023
  uint32_t rpm = 0;         // the speed of a fan at a fixed speed; 0: stopped
  FanBoard fan;             // a fan on the PWM output when its max_rpm is not 0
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
  void SetFanStopped(bool stopped) override { fan_.SetStopped(stopped); }

  // The tachometer count of a fan speed and its pulses per revolution.
  static uint16_t TachometerCount(uint32_t rpm, uint32_t pulses = 2);

  // The remote temperature from now on, in eighths of a degree (-1024 to
  // 1023).
  void SetTemperature(int32_t eighths);
  // The fan's speed now.
  uint32_t Rpm() const;

 private:
  uint8_t OnRead(const I2CRegisterRow& row, uint8_t value) override;
  void OnWrite(const I2CRegisterRow& row, uint8_t value) override;

  int32_t eighths_;
  uint32_t fixed_rpm_;
  Fan fan_;
  uint8_t pwm_;
  uint32_t unconverted_reads_ = 0;
};

}  // namespace sim
