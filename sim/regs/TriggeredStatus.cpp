/*
 * Claims two dwords. Trigger writes are stored, counted and stamped with the clock, and status
 * reads return done_bits once after_us has passed since the latest stamp.
 */
#include "sim/regs/TriggeredStatus.h"

#include "sim/regs/DwordClaim.h"
#include "sim/regs/RegisterFile.h"

namespace sim {

void TriggeredStatus::Attach(RegisterFile& registers) {
  ClaimDwords(
      registers, config_.trigger, 4, [this](uint32_t) { return triggerValue_; },
      [this](uint32_t, uint32_t value) {
        triggerValue_ = value;
        ++triggers_;
        started_ns_ = clock_.Now();
      });
  ClaimDwords(
      registers, config_.status, 4,
      [this](uint32_t) {
        // Before any trigger started_ns_ is empty, so status reads 0.
        const bool done = started_ns_ && clock_.Reached(*started_ns_ + Microseconds(config_.after_us));
        return done ? config_.done_bits : 0u;
      },
      [](uint32_t, uint32_t) {});
}

}  // namespace sim
