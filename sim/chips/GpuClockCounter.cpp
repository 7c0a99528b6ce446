/*
 * Counts reference-clock ticks from the machine clock's nanoseconds. Software writes bit 0 of the
 * capture register to latch the count, then reads the low and high halves. Reads return the last
 * latched value, so both halves match until the next capture. A stopped counter always latches 0.
 */
#include "sim/chips/GpuClockCounter.h"

#include "sim/chips/DwordClaim.h"
#include "sim/chips/RegisterFile.h"

namespace sim {

uint64_t GpuClockCounter::Count() const {
  if (stopped_) return 0;
  // Example at 27000 kHz and 1000500000 ns: 1000 × 27000 = 27000000, plus 500000 × 27000 / 1000000
  // = 13500, giving 27013500.
  const uint64_t ns = clock_.Now();
  // ticks = ns * kHz / 1e6, split to stay inside 64 bits.
  return ns / 1000000u * reference_khz_ + ns % 1000000u * reference_khz_ / 1000000u;
}

void GpuClockCounter::Attach(RegisterFile& registers) {
  ClaimDwords(
      registers, kCountLsb, 8,
      [this](uint32_t offset) {
        // kCountLsb returns the low half, and the dword above it the high half.
        return static_cast<uint32_t>(offset == kCountLsb ? latched_ : latched_ >> 32);
      },
      [](uint32_t, uint32_t) {});
  ClaimDwords(
      registers, kCapture, 4, [](uint32_t) { return 0u; },
      [this](uint32_t, uint32_t value) {
        // Only bit 0 matters; a write without it leaves the latch unchanged.
        if (value & 1) latched_ = Count();
      });
}

}  // namespace sim
