/*
 * Serves one dword that reads before until a read count or a deadline after the last write is met,
 * then after. A write resets both and stores nothing.
 */
#include "sim/regs/SettlingRegister.h"

#include "sim/regs/DwordClaim.h"
#include "sim/regs/RegisterFile.h"

namespace sim {

void SettlingRegister::Attach(RegisterFile& registers) {
  ClaimDwords(
      registers, config_.offset, 4, [this](uint32_t) { return Read(); },
      [this](uint32_t, uint32_t) {
        reads_ = 0;
        started_ns_ = clock_.Now();
      });
}

uint32_t SettlingRegister::Read() {
  ++reads_;
  // The count includes this read, so after_reads 1 makes the first read done.
  const bool by_reads = config_.after_reads && reads_ >= *config_.after_reads;
  const bool by_time = config_.after_us && clock_.Reached(started_ns_ + Microseconds(*config_.after_us));
  return by_reads || by_time ? config_.after : config_.before;
}

}  // namespace sim
