#pragma once
// What a device model offers a bus for one of its regions: a read and a write
// callback taking the offset into the region and the access size in bytes
// (1, 2 or 4). Values are little-endian, as on the PC.

#include <cstdint>
#include <functional>

namespace sim {

struct RegionOps {
  std::function<uint32_t(uint64_t offset, int width)> read;
  std::function<void(uint64_t offset, uint32_t value, int width)> write;
};

// All ones of the given access width: what an undriven bus reads.
constexpr uint32_t Ones(int width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

}  // namespace sim
