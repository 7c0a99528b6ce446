#pragma once
// What the I2C engines of the chips share (the DDC engines of Dorvo, Talmo
// and Quessa boards and the Kento ROM engine): the transfer a go starts.
// A transfer of n bytes takes nine bit times a byte at 100 kHz plus its START
// and STOP on virtual time; its bus work happens at the first access to the
// engine after that time (Settles), never when the go_stuck fault holds it.
// Each engine owns one and keeps its own registers and FIFO.

#include <cstdint>

#include "sim/bus/Clock.h"
#include "sim/config/Fault.h"

namespace sim {

class I2CEngineTransfer {
 public:
  static constexpr uint64_t kBitNs = Microseconds(10);

  I2CEngineTransfer(const Clock& clock, bool go_stuck) : clock_(clock), go_stuck_(go_stuck) {}

  // A go: the transfer of `bytes` bytes starts now.
  void Go(uint64_t bytes) {
    running_ = true;
    done_at_ = clock_.After((9 * bytes + 2) * kBitNs);
  }
  bool running() const { return running_; }
  // True once, at the first call after the running transfer's time is up:
  // the engine then does its bus work. Counts the transfer.
  bool Settles() {
    if (!running_ || go_stuck_ || !clock_.Reached(done_at_)) return false;
    running_ = false;
    ++transfers_;
    return true;
  }
  uint64_t transfers() const { return transfers_; }

 private:
  const Clock& clock_;
  bool go_stuck_;
  bool running_ = false;
  uint64_t done_at_ = 0;
  uint64_t transfers_ = 0;
};

}  // namespace sim
