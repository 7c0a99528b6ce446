#pragma once
// A fan on a controller's PWM output, with its tachometer, as the thermal
// controllers of a board drive it: the external sensors on the I2C lines
// (Adt7473, Lm63Sensor) and the chips' own fan controllers. The fan turns
// at its full speed times the duty it is driven with; a stopped fan (fault
// fan_stopped) does not turn at all. The controllers derive their automatic
// duty from a temperature with AutomaticDuty, and count the fan's period
// from its speed and pulses per revolution. Plain values, constant time.

#include <algorithm>
#include <cstdint>

namespace sim {

struct FanBoard {
  uint32_t max_rpm = 0;  // speed at full duty; 0: no fan on the output
  uint32_t pulses = 2;   // tachometer pulses per revolution, 1-8
  bool stopped = false;  // fault fan_stopped
};

class Fan {
 public:
  // The automatic duty curve of the controllers: the lowest duty up to
  // kQuietMillidegrees, full duty from kFullMillidegrees, linear between.
  static constexpr int32_t kQuietMillidegrees = 40'000;
  static constexpr int32_t kFullMillidegrees = 80'000;

  Fan() = default;
  explicit Fan(const FanBoard& board) : board_(board) {}

  const FanBoard& board() const { return board_; }
  void SetStopped(bool stopped) { board_.stopped = stopped; }
  // The speed at `duty` of `full_scale` (a zero full scale drives nothing).
  uint32_t Rpm(uint32_t duty, uint32_t full_scale) const {
    if (board_.stopped || full_scale == 0) return 0;
    return static_cast<uint32_t>(uint64_t{board_.max_rpm} * std::min(duty, full_scale) / full_scale);
  }
  // The duty of `full_scale` at which the fan reaches `rpm` (full when it
  // cannot).
  uint32_t DutyFor(uint32_t rpm, uint32_t full_scale) const {
    if (board_.max_rpm == 0 || rpm >= board_.max_rpm) return full_scale;
    return static_cast<uint32_t>(uint64_t{rpm} * full_scale / board_.max_rpm);
  }

  // The automatic duty of `full_scale` at a temperature, never below
  // `lowest`.
  static uint32_t AutomaticDuty(int32_t millidegrees, uint32_t lowest, uint32_t full_scale) {
    lowest = std::min(lowest, full_scale);
    if (millidegrees <= kQuietMillidegrees) return lowest;
    if (millidegrees >= kFullMillidegrees) return full_scale;
    const uint64_t span = full_scale - lowest;
    return lowest + static_cast<uint32_t>(span * static_cast<uint32_t>(millidegrees - kQuietMillidegrees) /
                                          (kFullMillidegrees - kQuietMillidegrees));
  }

 private:
  FanBoard board_;
};

}  // namespace sim
