#pragma once
// The ADT7473 temperature monitor and fan controller on an I2C bus: a
// register device behind a pointer register (I2CRegisterDevice.h), at the
// address its pin strapping gives (0x58, 0x5A or 0x5C). Three temperatures
// (remote diode 1, the local sensor, remote diode 2) and three PWM outputs,
// each with a fan and its tachometer (Fan.h). Temperatures read in the
// extended range, an offset of 64 degrees: a register holds whole degrees +
// 64, the extended-resolution register their quarters. The registers with
// behaviour here:
//
//   0x25 / 0x26 / 0x27  remote 1 / local / remote 2 temperature (read only)
//   0x28-0x2D           tachometer 1-3, low and high byte (read only): the
//                       fan's revolution counted at 90 kHz over the pulses
//                       0x7B sets for it, 5400000 x set pulses / (the fan's
//                       pulses x RPM); 0xFFFF for a fan that does not turn
//   0x30-0x32           PWM 1-3 current duty: reads the duty the output
//                       drives; a write sets it in manual mode only
//   0x38-0x3A           PWM 1-3 minimum duty (automatic mode), 0x80
//   0x3D / 0x3E / 0x3F  device ID 0x73, company ID 0x41, revision 0x68
//   0x40                configuration 1 (bit 0 start monitoring), 0x01
//   0x41 / 0x42         interrupt status 1 / 2 (read only): status 1 bit 4
//                       remote 1, bit 5 local, bit 6 remote 2 outside its
//                       limits at the read
//   0x4E-0x53           low and high limit of remote 1, local, remote 2
//                       (offset 64), 0x01 and 0xFF at power-on
//   0x5C-0x5E           PWM 1-3 configuration: bits 7-5 the behaviour:
//                       0 remote 1, 1 local, 2 remote 2 drive the duty, 3
//                       full speed, 4 off, 5 the hotter of local and remote
//                       2, 6 the hottest, 7 manual (the host's duty);
//                       0x62 at power-on
//   0x74 / 0x75         interrupt mask 1 / 2
//   0x77                extended resolution: bits 2-3 remote 1, 4-5 local,
//                       6-7 remote 2 (read only)
//   0x7B                tachometer pulses per revolution, 2 bits a fan (fan
//                       n at bits 2n, 2n+1: pulses - 1), 0x55
//   0x7C / 0x7D         configuration 5 / 4
//
// In an automatic behaviour the duty follows Fan::AutomaticDuty of the
// driving temperature, never below the minimum duty; duties are of 255. The
// temperatures come from the machine file and tests may change them. The
// machine owns it.

#include <array>
#include <cstdint>

#include "sim/i2c/Fan.h"
#include "sim/i2c/I2CRegisterDevice.h"

namespace sim {

struct Adt7473Board {
  std::array<int32_t, 3> millidegrees{};  // remote 1, local, remote 2; multiples of 250, -64000 to 191750
  std::array<FanBoard, 3> fans{};
  std::array<uint8_t, 3> pwm_config{0x62, 0x62, 0x62};
};

class Adt7473 : public I2CRegisterDevice {
 public:
  static constexpr uint32_t kTachometerHz = 90000;
  static constexpr uint8_t kManual = 7;
  enum Sensor : uint8_t { kRemote1 = 0, kLocal = 1, kRemote2 = 2 };

  // address_byte: the 8-bit form (bit 0 is ignored).
  Adt7473(uint8_t address_byte, const Adt7473Board& board);

  void SetFanStopped(bool stopped) override {
    for (Fan& fan : fans_) fan.SetStopped(stopped);
  }
  // A sensor's temperature from now on (a multiple of 250 millidegrees,
  // -64000 to 191750).
  void SetTemperature(Sensor sensor, int32_t millidegrees) { millidegrees_[sensor] = millidegrees; }
  // The duty PWM output n drives (of 255) and its fan's speed.
  uint32_t Duty(uint32_t n) const;
  uint32_t Rpm(uint32_t n) const { return fans_[n].Rpm(Duty(n), 255); }

 private:
  uint8_t OnRead(const I2CRegisterRow& row, uint8_t value) override;
  void OnWrite(const I2CRegisterRow& row, uint8_t value) override;
  uint8_t Whole(Sensor sensor) const;
  uint8_t Quarters(Sensor sensor) const;
  uint16_t TachometerCount(uint32_t n) const;
  uint8_t Status1() const;

  std::array<int32_t, 3> millidegrees_;
  std::array<Fan, 3> fans_;
  std::array<uint8_t, 3> manual_duty_{};
};

}  // namespace sim
