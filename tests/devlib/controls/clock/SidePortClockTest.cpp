// The TN20's side-port memory clock through the north bridge's memory
// controller (row choice, both switch paths, a switch that never comes, the
// index/data pair) and the TN20 clock control around it: the flags, the
// BIOS step and the power-shift engine clock.

#include <gtest/gtest.h>

#include "ClockBoard.h"
#include "devlib/controls/clock/CTN20ClockControl.h"
#include "devlib/controls/clock/CTN20SPMclkControl.h"

using namespace clock_test;
using devlib::CTN20ClockControl;
using devlib::CTN20SPMclkControl;

namespace {

// PCI device id under which ClockBoard builds the TN20 board; the two offsets below are the
// bridge's config-space index and data registers, which McWrites decodes and the tests drive
// directly.
constexpr uint16_t kTN20 = 0x9610;
constexpr uint64_t kBridgeIndex = 0xE8;
constexpr uint64_t kBridgeData = 0xEC;

// The reference dynamic_cast throws std::bad_cast if the board's clock control is not a
// CTN20ClockControl, so a wrong board fails the test at once instead of handing back a bad object.
CTN20ClockControl& Clock(ClockBoard& board) {
  return dynamic_cast<CTN20ClockControl&>(*board.device().GetClockControl());
}

CTN20SPMclkControl& SidePort(ClockBoard& board) { return *Clock(board).SPMclkControl(); }

// The values written to a memory-controller register through the pair.
std::vector<uint32_t> McWrites(ClockBoard& board, uint32_t reg) {
  std::vector<uint32_t> values;
  // Holds the last value written to the index register; until one is seen no data write can match,
  // because every index that matches has bit 9 set.
  uint32_t index = 0;
  for (const sim::Access& access : board.machine().pci().config_log().entries()) {
    // Only config writes with nothing above bit 11 count, so the low 12 bits compared below are
    // the register offset; reads and writes elsewhere are skipped.
    if (access.kind != sim::Access::Kind::ConfigWrite || (access.address >> 12) != 0) continue;
    if ((access.address & 0xFFF) == kBridgeIndex) index = access.value;
    // A data write counts only while the latest index is the register with 0x200 set (the write
    // direction, as the pair test shows); register 9 needs index 0x209.
    if ((access.address & 0xFFF) == kBridgeData && index == (reg | 0x200)) values.push_back(access.value);
  }
  return values;
}

TEST(SidePortClock, RowsAreTheHighestClockNotAboveTheRequest) {
  struct Case {
    uint32_t request;
    int row;  // -1: refused
    uint32_t programmed;
  };
  // A row is the highest nominal clock not above the request, and a row's programmed clock may
  // differ from the request: 49999 picks row 44, which programs 50000; 74500 picks row 69 at
  // 74285; 99999 takes the last row, 85000; 9999 is below row 0 and is refused.
  const Case cases[] = {{50000, 45, 50000}, {49999, 44, 50000}, {40000, 34, 40000}, {74500, 69, 74285},
                        {99999, 76, 85000}, {10000, 0, 10000},  {9999, -1, 0}};
  const auto table = CTN20SPMclkControl::Table();
  ASSERT_EQ(table.size(), 77u);
  for (const Case& c : cases) {
    const devlib::SPMclkEntry* row = CTN20SPMclkControl::SelectRow(c.request);
    if (c.row < 0) {
      EXPECT_EQ(row, nullptr) << c.request;
      continue;
    }
    ASSERT_NE(row, nullptr) << c.request;
    // SelectRow returns a pointer into Table()'s storage, so subtracting the start gives the row's
    // index.
    EXPECT_EQ(row - table.data(), c.row) << c.request;
    EXPECT_EQ(CTN20SPMclkControl::ClockOf(row->multiplier, row->feedbackDivider, row->postDivider,
                                         row->referenceDivider),
              c.programmed)
        << c.request;
  }
  // Every row programs its clock within about 1 % (row 72, 80000 for 79000, is the farthest).
  for (const devlib::SPMclkEntry& row : table) {
    const uint32_t clock = CTN20SPMclkControl::ClockOf(row.multiplier, row.feedbackDivider, row.postDivider,
                                                       row.referenceDivider);
    // The tolerance is 1.3 % of the row's nominal clock, which covers the farthest row.
    EXPECT_NEAR(clock, row.clock, row.clock * 0.013) << row.clock;
  }
}

TEST(SidePortClock, FirstPllDrivingReprogramsItThroughTheSecond) {
  ClockBoard board({"talmo", kTN20, {}, {}, {{9, 0x100}}});
  // Logging starts after the board is built, so only the side-port calls below are recorded.
  board.machine().pci().config_log().Enable(true);
  uint32_t actual = 0;
  EXPECT_EQ(SidePort(board).SetMclk(50000, &actual, 0), devlib::StatusOk);
  EXPECT_EQ(actual, 50000u);
  // Register 7 takes the chosen row's fields at bits 3, 20 and 28, which are 4, 1 and 6 for the
  // 50000 row.
  EXPECT_EQ(board.bridge().Mc(7), 4u << 3 | 1u << 20 | 6u << 28);
  // Register 9 goes through a switch and back: bit 0 set, then bit 1, then bit 1 dropped, then bit
  // 0, ending at its starting value 0x100.
  EXPECT_EQ(McWrites(board, 9), (std::vector<uint32_t>{0x101, 0x103, 0x101, 0x100}));
  EXPECT_EQ(board.bridge().Mc(0) & 0x8, 0u);
  EXPECT_EQ(board.bridge().SidePortClock(), 50000u);
  uint32_t read = 0;
  EXPECT_EQ(SidePort(board).GetMclk(&read, 0), devlib::StatusOk);
  EXPECT_EQ(read, 50000u);
  // A request of 0 programs nothing and only reports the current clock.
  EXPECT_EQ(SidePort(board).SetMclk(0, &read, 0), devlib::StatusOk);  // reads only
  EXPECT_EQ(read, 50000u);
  EXPECT_EQ(SidePort(board).SetMclk(9999, &read, 0), devlib::StatusFail);
  // The refused 9999 request added no write to register 9.
  EXPECT_EQ(McWrites(board, 9).size(), 4u);
}

TEST(SidePortClock, SecondPllDrivingKeepsItsNewFieldsAfterTheSwitchBack) {
  ClockBoard board({"talmo", kTN20, {}, {}, {{9, 0x2}, {11, 0xFFFF0000}}});
  board.machine().pci().config_log().Enable(true);
  EXPECT_EQ(board.bridge().Mc(0) & 0x8, 0x8u);
  uint32_t actual = 0;
  EXPECT_EQ(SidePort(board).SetMclk(74500, &actual, 0), devlib::StatusOk);
  EXPECT_EQ(actual, 74285u);
  // The upper half of register 11 survives; the new fields are 51 at bit 3 and 6 at bit 9.
  EXPECT_EQ(board.bridge().Mc(11), 0xFFFF0000u | 51u << 3 | 6u << 9);
  EXPECT_EQ(board.bridge().Mc(9), 0x2u | 5u << 8 | 2u << 12 | 12u << 14);
  // Bits 0 and 1 are set, bit 1 is dropped, the new fields go in with bit 0 (0x32501), then bit 1
  // replaces bit 0, so register 9 ends at 0x32502 with the fields kept.
  EXPECT_EQ(McWrites(board, 9), (std::vector<uint32_t>{0x3, 0x1, 0x32501, 0x32502, 0x32502}));
  EXPECT_EQ(board.bridge().SidePortClock(), 74285u);
}

TEST(SidePortClock, ASwitchThatNeverComesFailsAndRestoresTheSwitch) {
  ClockBoard board({"talmo", kTN20, {}, {}, {}, {"mclk_switch_stuck"}});
  board.bridge().ConfigWrite(kBridgeIndex, 0x5, 4);
  board.machine().pci().config_log().Enable(true);
  uint32_t actual = 7;
  const uint64_t start = board.NowUs();
  EXPECT_EQ(SidePort(board).SetMclk(50000, &actual, 0), devlib::StatusFail);
  // At least 10,000 µs of virtual time pass before the switch is given up.
  EXPECT_GE(board.NowUs() - start, 10'000u);
  // On failure the output is left as it was (the sentinel 7).
  EXPECT_EQ(actual, 7u);
  EXPECT_EQ(board.bridge().Mc(7), 0u);
  // The switch writes go out and are undone, ending at 0; register 7 is never programmed.
  EXPECT_EQ(McWrites(board, 9), (std::vector<uint32_t>{0x1, 0x3, 0x1, 0x0}));
  EXPECT_EQ(board.bridge().Mc(9) & 0x3, 0u);
  EXPECT_EQ(board.bridge().ConfigRead(kBridgeIndex, 4), 0x5u);
}

TEST(SidePortClock, PairIndexNamesTheRegisterAndItsDirection) {
  ClockBoard board({"talmo", kTN20, {}, {}, {{7, 0x1234}}});
  board.bridge().ConfigWrite(kBridgeIndex, 0x5, 4);
  sim::AccessLog& log = board.machine().pci().config_log();
  log.Enable(true);
  EXPECT_EQ(SidePort(board).MCRegRead32(7), 0x1234u);
  SidePort(board).MCRegWrite32(7, 0xABCD);
  std::vector<uint32_t> indexes;
  for (const sim::Access& access : log.entries()) {
    if (access.kind == sim::Access::Kind::ConfigWrite && access.address == kBridgeIndex) indexes.push_back(access.value);
  }
  // Reads use the bare register as index, writes add 0x200, and each access restores the previous
  // index 0x5.
  EXPECT_EQ(indexes, (std::vector<uint32_t>{0x007, 0x5, 0x207, 0x5}));
  EXPECT_EQ(board.bridge().Mc(7), 0xABCDu);
  // Without the write bit the data register takes nothing.
  board.bridge().ConfigWrite(kBridgeIndex, 0x7, 4);
  board.bridge().ConfigWrite(kBridgeData, 0x1, 4);
  EXPECT_EQ(board.bridge().Mc(7), 0xABCDu);
}

TEST(SidePortClock, TN20ClockControlAppliesTheFlagsBeforeTheSidePort) {
  ClockBoard board({"talmo", kTN20, {{kEngineClockRegister, 50000}, {kMemoryClockRegister, 40000}}, {}, {{7, 4u << 3}}});  // 50000 at power-on
  CTN20ClockControl& clock = Clock(board);
  int32_t engine = 0;
  int32_t memory = 0;
  // No engine clock: the BIOS step is skipped, the side port set.
  EXPECT_EQ(clock.SetClocks(0, &engine, 30000, &memory, devlib::kClockNoBlanking), devlib::StatusOk);
  // With no engine clock asked, the engine register keeps 50000 and that value is reported.
  EXPECT_EQ(board.Reg(kEngineClockRegister), 50000u);
  EXPECT_EQ(engine, 50000);
  EXPECT_EQ(memory, 30000);
  EXPECT_EQ(board.bridge().SidePortClock(), 30000u);
  // 0x4 leaves the side-port clock.
  EXPECT_EQ(clock.SetClocks(55000, &engine, 45000, &memory, devlib::kClockKeepMemory | devlib::kClockNoBlanking),
            devlib::StatusOk);
  EXPECT_EQ(board.Reg(kEngineClockRegister), 55000u);
  EXPECT_EQ(board.Reg(kMemoryClockRegister), 40000u);
  EXPECT_EQ(board.bridge().SidePortClock(), 30000u);
  EXPECT_EQ(memory, 30000);
  // 0x2 sets both defaults, also with no engine clock asked.
  EXPECT_EQ(clock.SetClocks(0, &engine, 0, &memory, devlib::kClockUseDefaults | devlib::kClockNoBlanking),
            devlib::StatusOk);
  // kClockUseDefaults replaces both requests, so the engine register takes kDefaultEngine even
  // though 0 was asked.
  EXPECT_EQ(board.Reg(kEngineClockRegister), static_cast<uint32_t>(kDefaultEngine));
  EXPECT_EQ(engine, kDefaultEngine);
  EXPECT_EQ(board.bridge().SidePortClock(), 85000u);  // the last row below 90000
  EXPECT_EQ(memory, 85000);
}

TEST(SidePortClock, PowerShiftEngineClock) {
  ClockBoard board({"talmo", kTN20,
                    {{kEngineClockRegister, 50000}, {0x3000, 0x18000000}, {0x3040, 40}, {0x3048, 40},
                                  {0x3078, 1}, {0x3084, 0x100080}}});
  CTN20ClockControl& clock = Clock(board);
  EXPECT_TRUE(clock.IsPowerShiftEnabled());
  int32_t engine = 0;
  int32_t memory = 0;
  EXPECT_EQ(clock.GetClocks(&engine, &memory, devlib::kClockDpmLevel), devlib::StatusOk);
  EXPECT_EQ(engine, 54000);  // 2700 x 40, scaled by 0x80 / 0x100
  EXPECT_EQ(clock.GetClocks(&engine, &memory, 0), devlib::StatusOk);
  // Without kClockDpmLevel the engine clock comes from the engine clock register.
  EXPECT_EQ(engine, 50000);
  board.Set(0x600, 1u << 24 | 1u << 16 | 1u << 2);  // reference divider 2, post divider 1 + 0 + 2
  board.Set(0x3084, 0);
  EXPECT_EQ(clock.GetClocks(&engine, &memory, devlib::kClockDpmLevel), devlib::StatusOk);
  EXPECT_EQ(engine, 18000);
  // Clearing bit 28 of register 0x3000 is enough to turn power shift off.
  board.Set(0x3000, 0x08000000);
  EXPECT_FALSE(clock.IsPowerShiftEnabled());
}

}  // namespace
