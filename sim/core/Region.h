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

// An access to a region at an offset into it, split and merged to the sizes
// the region takes. A region without a read callback reads all ones; one
// without a write callback drops writes.
uint32_t ReadRegion(const RegionOps& ops, uint64_t offset, int width);
void WriteRegion(const RegionOps& ops, uint64_t offset, uint32_t value, int width);

}  // namespace sim
