#pragma once
// Virtual time of the simulated PC. Nothing in the simulation waits in real
// time: every access to the machine costs a little virtual time, waits add
// their length, and device models finish their work at virtual deadlines
// (compare Now() against a deadline taken when the work started).

#include <cstdint>

namespace sim {

// What one access to the machine costs in virtual time.
struct AccessCost {
  static constexpr uint64_t kPortNs = 1000;         // an ISA-speed port cycle
  static constexpr uint64_t kMemoryReadNs = 1000;   // a non-posted read across the bus
  static constexpr uint64_t kMemoryWriteNs = 100;   // a posted write
  static constexpr uint64_t kClockReadNs = 100;     // reading a clock
  static constexpr uint64_t kInterruptNs = 5000;    // a call into the real-mode BIOS
};

class Clock {
 public:
  uint64_t Now() const { return now_ns_; }
  void Advance(uint64_t ns) { now_ns_ += ns; }
  // Deadline helpers for device models.
  uint64_t After(uint64_t ns) const { return now_ns_ + ns; }
  bool Reached(uint64_t deadline) const { return now_ns_ >= deadline; }

 private:
  uint64_t now_ns_ = 0;
};

constexpr uint64_t Microseconds(uint64_t us) { return us * 1000u; }
constexpr uint64_t Milliseconds(uint64_t ms) { return ms * 1000000u; }

}  // namespace sim
