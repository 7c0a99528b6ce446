#pragma once
// A status register that settles: it reads one value until the engine behind
// it is done, then another. Done comes after a number of reads (a unit that
// finishes one step per poll) or at a virtual deadline after the register
// was last written (a unit started by the write; from power-on when never
// written). Writes are stored in neither value: they only restart the wait.

#include <cstdint>
#include <optional>

#include "sim/bus/Clock.h"

namespace sim {

class RegisterFile;

struct SettlingConfig {
  uint32_t offset = 0;
  uint32_t before = 0;
  uint32_t after = 0;
  std::optional<uint64_t> after_reads;  // done on this read (1: the first)
  std::optional<uint64_t> after_us;     // done this long after the last write
};

class SettlingRegister {
 public:
  SettlingRegister(const Clock& clock, const SettlingConfig& config) : clock_(clock), config_(config) {}

  void Attach(RegisterFile& registers);
  uint64_t reads() const { return reads_; }

 private:
  uint32_t Read();

  const Clock& clock_;
  SettlingConfig config_;
  uint64_t reads_ = 0;
  uint64_t started_ns_ = 0;
};

}  // namespace sim
