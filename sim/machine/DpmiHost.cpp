/*
 * Hands out linear addresses for physical ranges from a rising counter and records each live
 * mapping. Requests are refused by flag, by count, or when a listed address lies inside the range.
 */
#include "sim/machine/DpmiHost.h"

namespace sim {

bool DpmiHost::Refuses(uint64_t physical, uint32_t size) {
  if (refuse_all_) return true;
  if (refuse_next_ > 0) {
    --refuse_next_;
    return true;
  }
  for (uint64_t address : refused_) {
    if (address >= physical && address - physical < size) return true;
  }
  return false;
}

std::optional<uint32_t> DpmiHost::Map(uint64_t physical, uint32_t size) {
  if (size == 0 || Refuses(physical, size)) {
    ++refused_count_;
    return std::nullopt;
  }
  const uint32_t linear = next_linear_ + static_cast<uint32_t>(physical & 0xFFF);
  // Rounds up with one page to spare: a size of 0x1800 advances the counter by 0x3000, which
  // leaves room for any page offset.
  const uint64_t advance = (uint64_t{size} + 0x1FFF) & ~uint64_t{0xFFF};
  next_linear_ = next_linear_ + advance < 0xF0000000u ? static_cast<uint32_t>(next_linear_ + advance) : 0x40000000u;
  live_[linear] = {physical, size};
  ++made_;
  return linear;
}

bool DpmiHost::Unmap(uint32_t linear) { return live_.erase(linear) != 0; }

}  // namespace sim
