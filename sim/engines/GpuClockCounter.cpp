/*
 * Derives the tick count from virtual time and latches it into the two read-only count rows on a
 * capture write.
 */
#include "sim/engines/GpuClockCounter.h"

namespace sim {

uint64_t GpuClockCounter::Count() const {
  if (stopped_) return 0;
  // Example: 1,500,000,000 ns at 27,000 kHz gives 1500 × 27000 + 0 = 40,500,000 ticks.
  const uint64_t ns = clock_.Now();
  // ticks = ns * kHz / 1e6, split to stay inside 64 bits.
  return ns / 1000000u * reference_khz_ + ns % 1000000u * reference_khz_ / 1000000u;
}

void GpuClockCounter::OnWrite(const RegisterRow& row, uint32_t value) {
  switch (row.offset) {
    case kCapture:
      // Only bit 0 captures; writing 0 leaves the latch as it was.
      if (value & 1) {
        const uint64_t count = Count();
        SetValue(kRows[kLsbRow], static_cast<uint32_t>(count));
        SetValue(kRows[kMsbRow], static_cast<uint32_t>(count >> 32));
      }
      break;
    default:
      break;
  }
}

}  // namespace sim
