/*
 * Computes two read-only throttle counters on each read from the crystal rate, the clamped
 * activity and the minimum and maximum dividers as stored in the register file, which Attach must
 * record first.
 */
#include "sim/engines/Tn20Throttle.h"

#include <algorithm>

#include "sim/regs/RegisterFile.h"

namespace sim {
namespace {

constexpr uint32_t kDivider = 0xFFF;
constexpr uint32_t kCount = 0xFFFFFF;

constexpr RegisterRow kRows[] = {
    {.offset = Tn20Throttle::kDividerInUse, .name = "CG_FB_DIV_IN_USE", .read_only = ~0u, .hook = RegisterHook::kRead},
    {.offset = Tn20Throttle::kIdleCount, .name = "CG_IDLE_COUNT", .read_only = ~0u, .hook = RegisterHook::kRead},
};

}  // namespace

Tn20Throttle::Tn20Throttle(uint32_t crystal_khz, uint32_t activity_percent)
    : RegisterBlock(kRows), crystal_khz_(crystal_khz), activity_percent_(std::min<uint32_t>(activity_percent, 100)) {}

void Tn20Throttle::Attach(RegisterFile& registers) {
  registers_ = &registers;
  RegisterBlock::Attach(registers);
}

uint32_t Tn20Throttle::OnRead(const RegisterRow& row, uint32_t value) {
  if (row.offset == kIdleCount) {
    // A 27000 kHz crystal at 40% activity gives 27000 * 60 / 100 = 16200 idle ticks.
    const uint64_t idle = uint64_t{crystal_khz_} * (100 - activity_percent_) / 100;
    // Bits above 23 keep their stored value.
    return (value & ~kCount) | static_cast<uint32_t>(std::min<uint64_t>(idle, kCount));
  }
  const uint32_t minimum = registers_->Stored(kMinimum) & kDivider;
  const uint32_t maximum = registers_->Stored(kMaximum) & kDivider;
  // A minimum above the maximum is tolerated by ordering the pair first.
  const uint32_t low = std::min(minimum, maximum);
  // Minimum 0x100 and maximum 0x300 at 50% give 0x100 + 0x200 * 50 / 100 = 0x200.
  const uint32_t in_use = low + (std::max(minimum, maximum) - low) * activity_percent_ / 100;
  return (value & ~kDivider) | in_use;
}

}  // namespace sim
