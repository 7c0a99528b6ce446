#include "sim/engines/ClockMeasure.h"

#include <gtest/gtest.h>

#include "sim/regs/RegisterFile.h"

namespace {

using sim::ClockMeasure;

constexpr uint32_t kReg = ClockMeasure::kTalmoOffset;

uint32_t CountOf(const sim::RegisterFile& file) { return file.Read(kReg, 4) >> 17; }

TEST(ClockMeasure, CountsTheSourceOverTheWindowFromTheWriteThatEndsTheReset) {
  sim::Clock clock;
  // A 27 MHz crystal; source 2 at 540 MHz, source 3 at 600 MHz.
  ClockMeasure measure(clock, ClockMeasure::kTalmoRows, 27000, {{2, 540000}, {3, 600000}});
  sim::RegisterFile file;
  measure.Attach(file);
  EXPECT_EQ(file.Read(kReg, 4), 0x8000u);  // held in reset at power-on
  clock.Advance(1000000);
  EXPECT_EQ(CountOf(file), 0u);

  file.Write(kReg, 0xFF52, 4);  // source 2, window 127 cycles, reset
  clock.Advance(1000);
  EXPECT_EQ(CountOf(file), 0u);
  file.Write(kReg, 0x7F52, 4);  // the measurement starts
  EXPECT_EQ(file.Read(kReg, 4) & 0x1FFFF, 0x7F52u);
  clock.Advance(2000);  // 2 us of 540 MHz
  EXPECT_EQ(CountOf(file), 1080u);
  clock.Advance(1000000);  // past the window of 4.7 us: 127 x 540 / 27
  EXPECT_EQ(CountOf(file), 2540u);
  file.Write(kReg, 0x7F53, 4);  // another source without a reset changes nothing
  EXPECT_EQ(CountOf(file), 2540u);

  const struct {
    uint32_t control;
    uint32_t count;
  } cases[] = {
      {0x7F03, 127 * 600 / 27},  // 2822, the fraction cut
      {0x0103, 22},              // a window of one cycle
      {0x7F05, 0},               // a source the board does not run
      {0x7F02 | 0x8000, 0},      // kept in reset
  };
  for (const auto& c : cases) {
    file.Write(kReg, 0x8000, 4);
    file.Write(kReg, c.control, 4);
    clock.Advance(1000000);
    EXPECT_EQ(CountOf(file), c.count) << std::hex << c.control;
  }
}

TEST(ClockMeasure, QuessaHasItAtDword0x1B7) {
  sim::Clock clock;
  ClockMeasure measure(clock, ClockMeasure::kQuessaRows, 100000, {{12, 800000}});
  sim::RegisterFile file;
  measure.Attach(file);
  file.Write(0x1B7 * 4, 0xFF0C, 4);
  file.Write(0x1B7 * 4, 0x7F0C, 4);
  clock.Advance(1000000);
  EXPECT_EQ(file.Read(0x1B7 * 4, 4) >> 17, 127u * 8);
  EXPECT_EQ(file.Read(kReg, 4), 0u);  // a plain register on this chip
}

}  // namespace
