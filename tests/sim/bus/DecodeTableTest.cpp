/*
 * Checks sim::DecodeTable<char>. Build takes inclusive ranges in priority order. Find looks up one
 * address and gives null outside every range. Cover tells whether a span is decoded by one entry,
 * by several entries or gaps, or by nothing.
 */
#include "sim/bus/DecodeTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using Table = sim::DecodeTable<char>;

// Turns a lookup into the entry's target, or '-' where Find gives null, so each case compares as a
// single character.
char At(const Table& table, uint64_t address) {
  const Table::Entry* hit = table.Find(address);
  return hit == nullptr ? '-' : hit->target;
}

TEST(DecodeTable, EarlierRangesWinWhereTheyOverlap) {
  constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();
  Table table(8, 12);  // chunks of 256 below 4096
  // 'c' lies wholly inside 'a', which comes first, so it leaves no entry. 'b' is cut into the
  // parts on either side of 'a'. 'd' ends at the very top of the 64-bit address space.
  table.Build({{0x100, 0x1FF, 'a'}, {0x080, 0x2FF, 'b'}, {0x180, 0x180, 'c'}, {kTop - 0xF, kTop, 'd'}, {0xFF0, 0x10FF, 'e'}});
  const std::pair<uint64_t, char> cases[] = {
      {0x07F, '-'}, {0x080, 'b'}, {0x0FF, 'b'}, {0x100, 'a'}, {0x180, 'a'}, {0x1FF, 'a'},
      {0x200, 'b'}, {0x2FF, 'b'}, {0x300, '-'}, {0x1000, 'e'}, {0x10FF, 'e'}, {0x1100, '-'},
      {kTop - 0x10, '-'}, {kTop - 0xF, 'd'}, {kTop, 'd'},
  };
  for (const auto& [address, target] : cases) EXPECT_EQ(At(table, address), target) << address;
  EXPECT_EQ(At(table, 0xFF8), 'e');  // a range across the end of the indexed part
  EXPECT_EQ(table.entries().size(), 5u);  // b, a, b, e, d
}

TEST(DecodeTable, CoverTellsWhetherOneEntryDecodesARangeWhole) {
  Table table(8, 12);
  table.Build({{0x100, 0x1FF, 'a'}, {0x200, 0x2FF, 'b'}, {0x400, 0x4FF, 'c'}});
  struct Case {
    uint64_t first, last;
    sim::Coverage coverage;
    char target;
  };
  const Case cases[] = {
      {0x100, 0x1FF, sim::Coverage::One, 'a'},     {0x180, 0x1C0, sim::Coverage::One, 'a'},
      {0x180, 0x200, sim::Coverage::Several, '-'},  // two entries, side by side
      {0x480, 0x500, sim::Coverage::Several, '-'},  // an entry and a gap
      {0x300, 0x400, sim::Coverage::Several, '-'},  // a gap, then an entry
      {0x300, 0x3FF, sim::Coverage::None, '-'},     {0x000, 0x0FF, sim::Coverage::None, '-'},
      {0x500, 0xFFFF, sim::Coverage::None, '-'},
  };
  for (const Case& c : cases) {
    // The cases expect an entry only with Coverage::One, and null for Several and None.
    const auto [coverage, entry] = table.Cover(c.first, c.last);
    EXPECT_EQ(coverage, c.coverage) << c.first;
    EXPECT_EQ(entry == nullptr ? '-' : entry->target, c.target) << c.first;
  }
}

}  // namespace
