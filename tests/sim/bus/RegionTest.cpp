#include "sim/bus/Region.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A region over a byte array that records the accesses its callbacks see.
struct Recorded {
  std::array<uint8_t, 16> bytes{};
  std::vector<std::pair<uint64_t, int>> seen;

  sim::RegionOps Ops(int min_width, int max_width) {
    return {[this](uint64_t offset, int width) {
              seen.emplace_back(offset, width);
              uint32_t value = 0;
              for (int i = 0; i < width; ++i) value |= uint32_t{bytes[offset + i]} << (8 * i);
              return value;
            },
            [this](uint64_t offset, uint32_t value, int width) {
              seen.emplace_back(offset, width);
              for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
            },
            min_width, max_width};
  }
};

struct SplitCase {
  int min_width;
  int max_width;
  uint64_t offset;
  int width;
  std::vector<std::pair<uint64_t, int>> reads;  // what the callbacks see for a read
};

TEST(Region, AccessesAreSplitAndWidenedToTheRegionsSizes) {
  const SplitCase cases[] = {
      {1, 4, 1, 2, {{1, 2}}},                    // any access as it is
      {1, 1, 4, 4, {{4, 1}, {5, 1}, {6, 1}, {7, 1}}},  // byte-wide region: split
      {4, 4, 5, 1, {{4, 4}}},                    // dword region: widened
      {4, 4, 6, 4, {{4, 4}, {8, 4}}},            // straddling: both units
      {2, 4, 3, 2, {{2, 2}, {4, 2}}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.offset);
    Recorded region;
    for (uint8_t i = 0; i < region.bytes.size(); ++i) region.bytes[i] = static_cast<uint8_t>(0x10 + i);
    const sim::RegionOps ops = region.Ops(c.min_width, c.max_width);
    uint32_t expected = 0;
    for (int i = 0; i < c.width; ++i) expected |= uint32_t{region.bytes[c.offset + i]} << (8 * i);
    EXPECT_EQ(sim::ReadRegion(ops, c.offset, c.width), expected);
    EXPECT_EQ(region.seen, c.reads);

    // A write changes exactly its own bytes, whatever units carry it.
    std::array<uint8_t, 16> before = region.bytes;
    sim::WriteRegion(ops, c.offset, 0xC0C1C2C3u, c.width);
    for (int i = 0; i < c.width; ++i) before[c.offset + i] = static_cast<uint8_t>(0xC0C1C2C3u >> (8 * i));
    EXPECT_EQ(region.bytes, before);
  }
}

TEST(Region, MissingCallbacksReadOnesAndDropWrites) {
  const sim::RegionOps none;
  EXPECT_EQ(sim::ReadRegion(none, 0, 2), 0xFFFFu);
  sim::WriteRegion(none, 0, 1, 4);
}

}  // namespace
