#include "sim/bus/Region.h"

#include <algorithm>

namespace sim {
namespace {

// The access width is clamped into the region's sizes: a 1-byte access to {4, 4} uses 4, and a
// 4-byte access to {1, 2} uses 2.
int UnitOf(const RegionOps& ops, int width) { return std::clamp(width, ops.min_width, ops.max_width); }

}  // namespace

uint32_t ReadUnits(const RegionOps& ops, uint64_t offset, int width) {
  const int unit = UnitOf(ops, width);
  // Aligns addresses down to the unit, assuming unit sizes of 1, 2 or 4.
  const uint64_t mask = ~static_cast<uint64_t>(unit - 1);
  uint32_t value = 0;
  for (int done = 0; done < width;) {
    const uint64_t at = offset + done;
    const uint64_t base = at & mask;
    const int lane = static_cast<int>(at - base);
    // Example: a 2-byte read at offset 3 of {4, 4} reads the unit at 0 and takes lane 3, then
    // reads the unit at 4 and takes lane 0.
    const int bytes = std::min(unit - lane, width - done);
    const uint32_t word = ops.read(base, unit) >> (8 * lane);
    value |= (word & Ones(bytes)) << (8 * done);
    done += bytes;
  }
  return value;
}

void WriteUnits(const RegionOps& ops, uint64_t offset, uint32_t value, int width) {
  const int unit = UnitOf(ops, width);
  const uint64_t mask = ~static_cast<uint64_t>(unit - 1);
  for (int done = 0; done < width;) {
    const uint64_t at = offset + done;
    const uint64_t base = at & mask;
    const int lane = static_cast<int>(at - base);
    const int bytes = std::min(unit - lane, width - done);
    const uint32_t part = (value >> (8 * done)) & Ones(bytes);
    // A whole unit is written directly, with no read first.
    if (bytes == unit) {
      ops.write(base, part, unit);
    } else {
      const uint32_t lanes = Ones(bytes) << (8 * lane);
      // A partial unit is read, merged and written back; a region with no read callback gets zero
      // in the lanes not written.
      const uint32_t old = ops.read ? ops.read(base, unit) : 0;
      ops.write(base, ((old & ~lanes) | (part << (8 * lane))) & Ones(unit), unit);
    }
    done += bytes;
  }
}

}  // namespace sim
