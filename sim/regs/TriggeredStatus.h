#pragma once
// A unit started by a write to its trigger register that reports done in a
// status register: the done bits read 0 from each trigger write until a
// fixed time has passed on the machine's clock, then 1 (and 0 from power-on
// until the first trigger). The trigger register keeps what was written to
// it; the status register reads only the done bits and ignores writes.

#include <cstdint>
#include <optional>

#include "sim/bus/Clock.h"

namespace sim {

class RegisterFile;

struct TriggeredStatusConfig {
  uint32_t trigger = 0;  // byte offsets of whole registers
  uint32_t status = 0;
  uint32_t done_bits = 1;
  uint64_t after_us = 0;
};

class TriggeredStatus {
 public:
  TriggeredStatus(const Clock& clock, const TriggeredStatusConfig& config) : clock_(clock), config_(config) {}

  void Attach(RegisterFile& registers);
  uint32_t triggers() const { return triggers_; }

 private:
  const Clock& clock_;
  TriggeredStatusConfig config_;
  uint32_t triggerValue_ = 0;
  uint32_t triggers_ = 0;
  std::optional<uint64_t> started_ns_;
};

}  // namespace sim
