#pragma once
// What a device model offers a bus for one of its regions: a read and a write
// callback taking the offset into the region and the access size in bytes
// (1, 2 or 4), and the access sizes those callbacks take. Values are
// little-endian, as on the PC.
//
// Access widths are handled here once for every bus: an access narrower than
// the region's smallest size reads the unit around it and takes its lanes
// (a write reads the unit, merges its lanes and writes the unit back); an
// access wider than the largest size, or one that straddles units, is split
// into units. A region of 32-bit registers states {4, 4} and its callbacks
// only ever see aligned dwords.

#include <cstdint>
#include <functional>

namespace sim {

struct RegionOps {
  std::function<uint32_t(uint64_t offset, int width)> read;
  std::function<void(uint64_t offset, uint32_t value, int width)> write;
  int min_width = 1;
  int max_width = 4;
};

// All ones of the given access width: what an undriven bus reads.
constexpr uint32_t Ones(int width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// Whether the callbacks take an access as it is. Regions that take single
// bytes take any alignment (their callbacks see the offset); wider units
// want the access inside one unit.
inline bool TakesAsIs(const RegionOps& ops, uint64_t offset, int width) {
  if (width < ops.min_width || width > ops.max_width) return false;
  return ops.min_width == 1 || (offset & static_cast<uint64_t>(ops.min_width - 1)) + width <= uint64_t(ops.min_width);
}

// Accesses the callbacks do not take as they are: split or widened.
uint32_t ReadUnits(const RegionOps& ops, uint64_t offset, int width);
void WriteUnits(const RegionOps& ops, uint64_t offset, uint32_t value, int width);

// An access to a region at an offset into it, split and merged to the sizes
// the region takes. A region without a read callback reads all ones; one
// without a write callback drops writes.
inline uint32_t ReadRegion(const RegionOps& ops, uint64_t offset, int width) {
  if (!ops.read) return Ones(width);
  if (TakesAsIs(ops, offset, width)) return ops.read(offset, width) & Ones(width);
  return ReadUnits(ops, offset, width);
}

inline void WriteRegion(const RegionOps& ops, uint64_t offset, uint32_t value, int width) {
  if (!ops.write) return;
  if (TakesAsIs(ops, offset, width)) return ops.write(offset, value & Ones(width), width);
  WriteUnits(ops, offset, value & Ones(width), width);
}

}  // namespace sim
