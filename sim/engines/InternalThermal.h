#pragma once
// The chip's own temperature sensor and fan controller: the TX20 layout on
// Quessa chips and the TX1x layout in the DPM registers of the Talmo chips
// after the TX10. One design in both, registers by byte offset (dword index
// in brackets):
//
//   TX20               TX1x               what
//   0x72C (459)        -                  bits 14-21 the high temperature;
//                                         other bits (the event-source
//                                         mask 0-2, CTF 25-26) kept
//   0x730 (460)        0x7F4 (509)        bits 9-16 (read only) the duty the
//                                         fan output drives, of the full
//                                         scale
//   0x734 (461)        0x7F8 (510)        bits 8-15 high and 16-23 low
//                                         threshold, 24-25 alert mask: kept
//   0x738, 0x73C       -                  kept
//   0x740 (464)        0x7F4 (509)        (read only) the die temperature:
//                                         TX20 bits 16-24 in half degrees,
//                                         9-bit two's complement, bit 25 set
//                                         above 127.5 degrees (bits 16-24
//                                         then read 0xFF); TX1x bits 0-8 in
//                                         whole degrees; a reading below the
//                                         range reads its lowest value
//   0x76C (475)        0x804 (513)        bits 0-7 the host's duty
//   0x770 (476)        0x808 (514)        bits 0-7 the full-scale duty
//   0x774 (477)        0x80C (515)        bits 0-7 the fan value, 11-13 the
//                                         fan mode: 1 static duty (the host's
//                                         duty drives the fan), 5 (TX20)
//                                         static speed (the fan is brought to
//                                         the target period of 0x788), other
//                                         modes automatic (Fan::AutomaticDuty
//                                         of the die temperature)
//   0x788 (482)        -                  bits 0-2 tachometer pulses per
//                                         revolution - 1, 3-31 the target
//                                         period / 8
//   0x78C (483)        -                  (read only) the measured period of
//                                         a revolution, in 10 kHz-reference
//                                         units: reference (10 kHz) x 60 /
//                                         RPM, scaled by the pulses set over
//                                         the fan's; 0 while the fan does not
//                                         turn (fault fan_stopped)
//
// The die temperature comes from the board (`thermal.temperature`), else
// from the power-on value of the temperature register; tests may change it.
// The power-on values of the rows are the plain registers'. The chip owns
// it.

#include <cstdint>
#include <optional>
#include <span>

#include "sim/config/BlockChipConfig.h"
#include "sim/i2c/Fan.h"
#include "sim/regs/RegisterTable.h"

namespace sim {

class RegisterFile;

struct InternalThermalLayout {
  std::span<const RegisterRow> rows;
  uint32_t temperature;       // the register of the die temperature
  RegisterField reading;      // its field
  bool half_degrees;          // TX20: half degrees with the above-range bit
  uint32_t duty;              // the register of the duty in use, bits 9-16
  uint32_t host_duty;         // bits 0-7
  uint32_t full_scale;        // bits 0-7
  uint32_t control;           // fan value 0-7, mode 11-13
  uint32_t target;            // bits 0-2 pulses - 1, 3-31 target period / 8; 0: none
  uint32_t period;            // the measured period; 0: none
};

class InternalThermal : public RegisterBlock {
 public:
  static const InternalThermalLayout kTX20;
  static const InternalThermalLayout kTX1x;
  static constexpr uint32_t kStaticDuty = 1;
  static constexpr uint32_t kStaticSpeed = 5;

  // reference_10khz: the crystal in 10 kHz, the unit of the periods.
  InternalThermal(const InternalThermalLayout& layout, const ThermalConfig& config, uint32_t reference_10khz,
                  bool fan_stopped);

  void Attach(RegisterFile& registers) override;

  void SetTemperature(int32_t millidegrees) { millidegrees_ = millidegrees; }
  int32_t millidegrees() const { return millidegrees_; }
  // The duty in use (of the full scale) and the fan's speed.
  uint32_t Duty() const;
  uint32_t Rpm() const { return fan_.Rpm(Duty(), FullScale()); }

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  uint32_t FullScale() const { return Value(layout_.full_scale) & 0xFF; }
  uint32_t Reading() const;
  uint32_t Period() const;
  int32_t Decode(uint32_t value) const;

  const InternalThermalLayout& layout_;
  std::optional<int32_t> board_millidegrees_;
  uint32_t reference_10khz_;
  Fan fan_;
  int32_t millidegrees_ = 0;
};

}  // namespace sim
