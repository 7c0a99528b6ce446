// The Talmo-family clock controls on a sim adapter with the DPM registers:
// a BIOS clock change framed by DPM off and on (the active step and MPLL
// level rewritten, the SPLL pulsed), its refusals and bounded waits, the DPM
// clock readers of the Talmo and Zembra layouts, the performance monitor and
// the register dump.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ClockBoard.h"
#include "devlib/controls/clock/CTalmoClockControl.h"
#include "devlib/controls/clock/CZembraClockControl.h"
#include "devlib/devices/Tool.h"
#include "support/TempDir.h"

using namespace clock_test;
using devlib::CTalmoClockControl;
using devlib::CZembraClockControl;

namespace {

// Bits 25 and 29 are both clear in kSpll, so a pulse sets bit 25 and clears it again, and the lock
// bit can be masked off for comparison.
constexpr uint32_t kSpll = 0x01530A64;  // post divider on, bit 25 clear
constexpr uint32_t kPulse = 1u << 25;
constexpr uint32_t kLocked = 1u << 29;

// DPM on, MED the only valid profile (step 3, level 1), its step valid,
// display 1 scanning.
Registers DpmOn() {
  // 0x704 becomes 0x434. Step 3's second word is at 0x64C + 8×3 = 0x664, and its bit 31 marks the
  // step valid. Level 1's MPLL word is at 0x6E8 + 4 = 0x6EC.
  return {{0x600, kSpll},      {0x604, 0x800000AB}, {0x610, 0x01210444}, {0x618, 0x1},
          {0x620, 0x10},       {0x624, 0x20},       {0x664, 0x80000000}, {0x704, 0x400 | 3 << 4 | 1 << 2},
          {0x6080, 0x1}};
}

// The reference dynamic_cast throws std::bad_cast if the device's control is not a Talmo control.
CTalmoClockControl& Clock(ClockBoard& board) {
  return dynamic_cast<CTalmoClockControl&>(*board.device().GetClockControl());
}

TEST(DpmClockControl, ClockChangeWithDpmOnRewritesTheActiveLevelAndPulsesTheSpll) {
  ClockBoard board({"talmo", 0x9400, DpmOn()});
  CTalmoClockControl& clock = Clock(board);
  // Logging starts after construction, so only the change's own accesses are seen.
  board.StartLog();
  int32_t engine = 0;
  int32_t memory = 0;
  EXPECT_EQ(clock.SetClocks(55000, &engine, 45000, &memory, devlib::kClockNoBlanking), devlib::StatusOk);
  EXPECT_EQ(engine, 55000);
  EXPECT_EQ(memory, 45000);
  EXPECT_EQ(clock.ActiveProfileRegister(), 0x704u);
  using W = std::pair<uint32_t, uint32_t>;
  // Step 3's words at 0x660 and 0x664 are rewritten with bit 31 still set (0xC00002AB). 0x620 and
  // 0x624 get bit 0 set around the four SPLL writes, which form two pulses, and cleared after
  // them.
  const std::vector<W> expected = {
      {0x618, 0x0},                                                      // DPM off
      {kEngineClockRegister, 55000}, {kMemoryClockRegister, 45000},      // tables 10 and 11
      {0x660, 0x00015353}, {0x664, 0xC00002AB}, {0x6EC, 0x00092221},     // step 3, level 1
      {0x620, 0x11}, {0x624, 0x21}, {0x618, 0x1},                        // DPM on
      {0x600, kSpll | kPulse}, {0x600, kSpll}, {0x600, kSpll | kPulse}, {0x600, kSpll},
      {0x620, 0x10}, {0x624, 0x20},
  };
  // Only these offsets are kept, so other writes made by the change do not affect the comparison.
  EXPECT_EQ(board.Writes({0x600, 0x618, 0x620, 0x624, 0x660, 0x664, 0x6EC, kEngineClockRegister,
                          kMemoryClockRegister}),
            expected);
  // The blank is awaited after DPM goes on; bit 29 after each pulse but the
  // last.
  std::string order;
  // Builds a letter trace. D is a DPM write and v is a run of 0x6534 reads. P is an SPLL write,
  // and l is a run of SPLL reads after another letter. "DvlPlPlPlP" means the blank wait follows
  // DPM on, and every SPLL write follows a read except where noted.
  for (const auto& [kind, offset] : board.Accesses({0x600, 0x618, 0x6534})) {
    if (kind == 'w' && offset == 0x618) order += "D";
    if (kind == 'r' && offset == 0x6534 && (order.empty() || order.back() != 'v')) order += "v";
    if (kind == 'w' && offset == 0x600) order += "P";
    if (kind == 'r' && offset == 0x600 && !order.empty() && order.back() != 'l') order += "l";
  }
  EXPECT_NE(order.find("DvlPlPlPlP"), std::string::npos) << order;
  // No SPLL read follows the final write.
  EXPECT_EQ(order.back(), 'P') << order;
  // Apart from bit 29, the SPLL control ends as it began, with the pulse bit clear.
  EXPECT_EQ(board.Reg(0x600) & ~kLocked, kSpll);
}

TEST(DpmClockControl, ClockChangeWithDpmOnIsRefusedWithoutAValidProfileOrStep) {
  // 0x30 drops MED's 0x400 valid bit. invalidStep clears bit 31 of step 3's second word.
  Registers noProfile = DpmOn();
  noProfile[0x704] = 3 << 4;
  Registers invalidStep = DpmOn();
  invalidStep[0x664] = 0x7FFFFFFF;
  for (const Registers& registers : {noProfile, invalidStep}) {
    ClockBoard board({"talmo", 0x9400, registers});
    board.StartLog();
    int32_t engine = 0;
    int32_t memory = 0;
    EXPECT_EQ(Clock(board).SetClocks(55000, &engine, 45000, &memory, 0), devlib::StatusFail);
    // The refusal comes before any write, including DPM off.
    EXPECT_TRUE(board.Writes().empty());
    EXPECT_EQ(board.Reg(kEngineClockRegister), 0u);
  }
}

// One board at a time: a board installs its machine.
uint64_t TimedChange(ClockBoard& board, int expected) {
  // Memory 0 asks for no memory change, and the elapsed time is virtual time taken from NowUs.
  int32_t engine = 0;
  int32_t memory = 0;
  const uint64_t start = board.NowUs();
  EXPECT_EQ(Clock(board).SetClocks(55000, &engine, 0, &memory, devlib::kClockNoBlanking), expected);
  return board.NowUs() - start;
}

TEST(DpmClockControl, WaitsThatNeverEndAreBounded) {
  {
    ClockBoard healthy({"talmo", 0x9400, DpmOn()});
    // A healthy change finishes in under 50 ms of virtual time.
    EXPECT_LT(TimedChange(healthy, devlib::StatusOk), 50'000u);
  }
  {
    // With the lock never seen, the waits take at least 10 ms in all and the change fails.
    ClockBoard unlocked({"talmo", 0x9400, DpmOn(), {"spll_never_locks"}});
    EXPECT_GE(TimedChange(unlocked, devlib::StatusFail), 10'000u);
    // The sequence still ends: the pulses done, DPM on, bit 0 of the power
    // management controls cleared again, the level written.
    EXPECT_EQ(unlocked.Reg(0x600) & kPulse, 0u);
    EXPECT_EQ(unlocked.Reg(0x618), 0x1u);
    EXPECT_EQ(unlocked.Reg(0x620), 0x10u);
    EXPECT_EQ(unlocked.Reg(0x624), 0x20u);
    EXPECT_EQ(unlocked.Reg(0x660), 0x00015353u);
  }
  {
    // With the blank stuck, the waits take at least 100 ms, yet the change succeeds and DPM ends
    // on.
    ClockBoard noBlank({"talmo", 0x9400, DpmOn(), {"vblank_stuck"}});
    EXPECT_GE(TimedChange(noBlank, devlib::StatusOk), 100'000u);
    EXPECT_EQ(noBlank.Reg(0x618), 0x1u);
  }
}

TEST(DpmClockControl, DpmClocksOfTheCurrentProfileByFamily) {
  struct Case {
    uint16_t device;
    uint32_t dpm;    // GENERAL_PWRMGT
    uint32_t flags;
    int result;
    int32_t engine;
    int32_t memory;
  };
  const Case cases[] = {
      {0x9400, 1, devlib::kClockDpmLevel, devlib::StatusOk, 48600, 12150},    // TX10
      {0x94C0, 1, devlib::kClockDpmLevel, devlib::StatusOk, 45900, 195750},   // Zembra, feedback x2
      {0x9500, 1, devlib::kClockDpmLevel, devlib::StatusOk, 91800, 391500},   // doubled feedback
      {0x9400, 0, devlib::kClockDpmLevel, devlib::StatusOk, 50000, 40000},    // DPM off: BIOS
      {0x9400, 1, 0, devlib::StatusOk, 50000, 40000},                         // no flag: BIOS
  };
  // The current profile is chosen by 0x70C = 1<<2, and 0x4F0 carries the 0x400 valid bit. Step
  // 15's first word is at 0x648 + 8×15 = 0x6C0, and level 0's word is at 0x6E8.
  for (const Case& c : cases) {
    // Current profile MED (0x704 = 0x4F0: step 15, level 0), whose step is
    // at 0x6C0/0x6C4.
    ClockBoard board({"talmo", c.device,
                      {{0x618, c.dpm}, {0x70C, 1 << 2}, {0x704, 0x4F0}, {0x6C0, 0x00012300},
                                    {0x6E8, 0x00012300}, {kEngineClockRegister, 50000},
                                    {kMemoryClockRegister, 40000}}});
    int32_t engine = 0;
    int32_t memory = 0;
    // With GENERAL_PWRMGT 0 or without kClockDpmLevel, the result is the BIOS registers' 50000 and
    // 40000.
    EXPECT_EQ(board.device().GetClockControl()->GetClocks(&engine, &memory, c.flags), c.result) << c.device;
    EXPECT_EQ(engine, c.engine) << c.device;
    EXPECT_EQ(memory, c.memory) << c.device;
  }
  // 0x70C = 2<<2 selects the profile at 0x700, whose 0x0F0 lacks the 0x400 valid bit, so GetClocks
  // fails and leaves both outputs at -1.
  ClockBoard invalid({"talmo", 0x9400, {{0x618, 1}, {0x70C, 2 << 2}, {0x700, 0x0F0}}});
  int32_t engine = -1;
  int32_t memory = -1;
  EXPECT_EQ(Clock(invalid).GetClocks(&engine, &memory, devlib::kClockDpmLevel), devlib::StatusFail);
  EXPECT_EQ(engine, -1);
  EXPECT_EQ(memory, -1);
}

TEST(DpmClockControl, FlatInterfaceReachesTheDpmClocksAndTheMonitor) {
  ClockBoard board({"talmo", 0x9400,
                    {{0x618, 1}, {0x70C, 1 << 2}, {0x704, 0x4F0}, {0x6C0, 0x00012300}, {0x6E8, 0x00012300}}});
  // The flat Tool functions take the device's DeviceData handle instead of the control object.
  DeviceData* handle = board.device().GetDeviceData();
  int32_t engine = 0;
  int32_t memory = 0;
  EXPECT_EQ(ToolGetClocks(handle, &engine, &memory, devlib::kClockDpmLevel), devlib::StatusOk);
  EXPECT_EQ(engine, 48600);
  EXPECT_EQ(memory, 12150);
  EXPECT_EQ(ToolSetCGPerfMonitorControl(handle, 2, 1), devlib::StatusOk);
  // Mode 2 with 1 puts 9 in the field from bit 7 and 102 in the low bits of 0x7BC.
  EXPECT_EQ(board.Reg(0x7BC), 9u << 7 | 102);
  int32_t period = -1;
  EXPECT_EQ(ToolGetCGPerfMonitorData(handle, 10, &period), devlib::StatusOk);
  EXPECT_EQ(period, 0);
}

TEST(DpmClockControl, PerformanceMonitor) {
  // Mode 2 keeps the upper 0xFFFF0000 of 0x7BC and replaces only the low fields.
  ClockBoard board({"talmo", 0x9400, {{0x7B0, 0xABCDE123}, {0x7B4, 0x12345678}, {0x7B8, 0x1ABCDEF5}, {0x7BC, 0xFFFF0000}}});
  CTalmoClockControl& clock = Clock(board);
  EXPECT_EQ(clock.SetCGPerfMonitorControl(2, 1), devlib::StatusOk);
  EXPECT_EQ(board.Reg(0x7BC), 0xFFFF0000u | 9 << 7 | 102);
  EXPECT_EQ(clock.SetCGPerfMonitorControl(2, 100), devlib::StatusOk);  // unit 13, period 40
  int32_t value = 0;
  EXPECT_EQ(clock.GetCGPerfMonitorData(10, &value), devlib::StatusOk);
  EXPECT_EQ(value, 99);
  // After modes 1 and 4, bit 12 (0x1000) of 0x7BC is clear.
  EXPECT_EQ(clock.SetCGPerfMonitorControl(1, 0), devlib::StatusOk);
  EXPECT_EQ(clock.SetCGPerfMonitorControl(4, 0), devlib::StatusOk);
  EXPECT_EQ(board.Reg(0x7BC) & 0x1000, 0u);
  board.StartLog();
  // Mode 3 writes 0x7BC twice, first with bit 12 clear and then set, keeping unit 13, period 40
  // and the upper half.
  EXPECT_EQ(clock.SetCGPerfMonitorControl(3, 0), devlib::StatusOk);
  const std::vector<std::pair<uint32_t, uint32_t>> restart = {{0x7BC, (0xFFFF0000 | 13 << 7 | 40) & ~0x1000u},
                                                              {0x7BC, 0xFFFF1000 | 13 << 7 | 40}};
  EXPECT_EQ(board.Writes({0x7BC}), restart);
  EXPECT_EQ(clock.SetCGPerfMonitorControl(5, 0), devlib::StatusNotSupported);

  struct Channel {
    int32_t channel;
    int32_t value;
  };
  // The expected values are fields of the seeded registers. Channels 1 and 2 are the low 12 and
  // upper 20 bits of 0x7B0 (0x123, 0xABCDE). Channels 3 and 4 are the halves of 0x7B4. Channels 5
  // to 8 are successive 7-bit fields of 0x7B8, e.g. 0x1ABCDEF5 >> 7 & 0x7F = 0x3D.
  const Channel channels[] = {{1, 0x123}, {2, 0xABCDE}, {3, 0x5678}, {4, 0x1234}, {5, 0x75},
                              {6, 0x3D},  {7, 0x73},    {8, 0x55},   {9, 1}};
  for (const Channel& c : channels) {
    value = -1;
    EXPECT_EQ(clock.GetCGPerfMonitorData(c.channel, &value), devlib::StatusOk) << c.channel;
    EXPECT_EQ(value, c.value) << c.channel;
  }
  // Channel 9 gives 2 once 0x7B8 is 0, and 3 after mode 4, so it does not simply follow 0x7B8's
  // upper bits.
  board.Set(0x7B8, 0);
  EXPECT_EQ(clock.GetCGPerfMonitorData(9, &value), devlib::StatusOk);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(clock.SetCGPerfMonitorControl(4, 0), devlib::StatusOk);
  EXPECT_EQ(clock.GetCGPerfMonitorData(9, &value), devlib::StatusOk);
  EXPECT_EQ(value, 3);
  value = -1;
  // An unknown channel answers NotSupported and leaves the output unwritten.
  EXPECT_EQ(clock.GetCGPerfMonitorData(11, &value), devlib::StatusNotSupported);
  EXPECT_EQ(value, -1);
  // The longest period saturates.
  board.Set(0x7BC, 31 << 7 | 127);
  EXPECT_EQ(clock.GetCGPerfMonitorData(10, &value), devlib::StatusOk);
  EXPECT_EQ(value, INT32_MAX);
}

// A control whose reference clock is 0.
class NoReference : public CTalmoClockControl {
 public:
  // referenceClock is set only after the base constructor has run, replacing whatever value it
  // set.
  explicit NoReference(devlib::CGraphicsDevice* device) : CTalmoClockControl(device) { referenceClock = 0; }
};

TEST(DpmClockControl, PerformanceMonitorWithoutAReferenceClockAnswersNotSupported) {
  ClockBoard board({"talmo", 0x9400});
  NoReference clock(&board.device());
  int32_t value = -1;
  // Both calls refuse and leave the output unwritten.
  EXPECT_EQ(clock.SetCGPerfMonitorControl(2, 1), devlib::StatusNotSupported);
  EXPECT_EQ(clock.GetCGPerfMonitorData(10, &value), devlib::StatusNotSupported);
  EXPECT_EQ(value, -1);
}

TEST(DpmClockControl, RegisterDump) {
  Registers registers;
  // Each register from 0x600 to 0x724 holds 0x10000000 plus its own offset, so every dumped value
  // names the register it came from.
  for (uint32_t offset = 0x600; offset <= 0x724; offset += 4) registers[offset] = 0x10000000 + offset;
  ClockBoard board({"talmo", 0x9400, registers});
  testing_support::TempDir dir;
  const std::string path = (dir / "dpm.txt").string();
  EXPECT_EQ(Clock(board).DumpRegisters(path.c_str()), devlib::StatusOk);
  std::string expected =
      "DPM_INDEX_REG = 0x00000704\n"
      "mmGENERAL_PWRMGT        = 0x10000618\n"
      "mmCG_SPLL_FUNC_CNTL     = 0x10000600\n"
      "mmSCLK_PULSE_SKP_CNTL   = 0x10000604\n"
      "mmMPLL_FUNC_CNTL        = 0x10000610\n"
      "mmSCLK_PWRMGT_CNTL      = 0x10000620\n"
      "mmMCLK_PWRMGT_CNTL      = 0x10000624\n"
      "mmVID_RESPONSE_TIME     = 0x100006F8\n"
      "mmLOWER_GPIO_ENABLE     = 0x10000710\n"
      "mmUPPER_GPIO_ENABLE     = 0x10000714\n"
      "mmHIGH_VID_LOWER_GPIO_CNTL   = 0x1000071C\n"
      "mmMEDIUM_VID_LOWER_GPIO_CNTL = 0x10000720\n"
      "mmLOW_VID_LOWER_GPIO_CNTL    = 0x10000724\n"
      "mmTARGET_AND_CURRENT_PROFILE_INDEX  = 0x1000070C\n"
      "mmLOW_PROFILE_INDEX     = 0x10000708\n"
      "mmMED_PROFILE_INDEX     = 0x10000704\n"
      "mmHIGH_PROFILE_INDEX    = 0x10000700\n";
  char line[64];
  // Twenty steps at 0x648 + 8n and 0x64C + 8n, ending at 0x6E4, then four MPLL levels from 0x6E8;
  // all lie inside the seeded range.
  for (uint32_t n = 0; n < 20; ++n) {
    std::snprintf(line, sizeof line, "mmSCLK_FREQ_SETTING_STEP_%u_PART1 = 0x%08X\n", n, 0x10000648 + 8 * n);
    expected += line;
    std::snprintf(line, sizeof line, "mmSCLK_FREQ_SETTING_STEP_%u_PART2 = 0x%08X\n", n, 0x1000064C + 8 * n);
    expected += line;
  }
  for (uint32_t n = 0; n < 4; ++n) {
    std::snprintf(line, sizeof line, "mmMPLL_FREQ_LEVEL%u = 0x%08X\n", n, 0x100006E8 + 4 * n);
    expected += line;
  }
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), expected);
  // The directory "missing" does not exist in the fresh temp directory, so the file cannot be
  // opened.
  EXPECT_EQ(Clock(board).DumpRegisters((dir / "missing" / "dpm.txt").string().c_str()), devlib::StatusFail);
}

TEST(DpmClockControl, ZembraLevelUpdateReachesEveryStepLevelAndProfile) {
  // HIGH 0x700 = 0x402, MED 0x704 = 0x431 and LOW 0x708 = 0x3, with step 3's second word valid.
  ClockBoard board({"talmo", 0x94C0,
                    {{0x600, kSpll}, {0x604, 0x800000AB}, {0x610, 0x01210444}, {0x618, 0x1},
                                  {0x664, 0x80000000}, {0x700, 0x402}, {0x704, 0x401 | 3 << 4}, {0x708, 0x3},
                                  {0x6080, 0x1}}});
  auto& clock = dynamic_cast<CZembraClockControl&>(*board.device().GetClockControl());
  EXPECT_EQ(clock.FindActiveDPMProfile(), 2);
  EXPECT_EQ(clock.ActiveProfileRegister(), 0x704u);
  EXPECT_TRUE(clock.DisableDPM());
  EXPECT_EQ(board.Reg(0x618), 1u << 6);  // MED's field in bits 6-7, DPM off
  // Unlike the Talmo change, which writes only step 3 and level 1, all 20 steps and all 4 levels
  // are written; bit 31 is masked off in the step check.
  clock.UpdateDPMLevel();
  for (uint32_t step = 0; step < 20; ++step) {
    EXPECT_EQ(board.Reg(0x648 + 8 * step), 0x00015353u) << step;
    EXPECT_EQ(board.Reg(0x64C + 8 * step) & 0x7FFFFFFF, 0x400002ABu) << step;
  }
  for (uint32_t level = 0; level < 4; ++level) EXPECT_EQ(board.Reg(0x6E8 + 4 * level), 0x10102221u) << level;
  // Each profile's low two bits become 1: LOW 0x3 goes to 0x1, HIGH 0x402 to 0x401, and MED's
  // 0x431 is unchanged.
  EXPECT_EQ(board.Reg(0x708), 0x1u);
  EXPECT_EQ(board.Reg(0x704), 0x431u);
  EXPECT_EQ(board.Reg(0x700), 0x401u);
  EXPECT_TRUE(clock.EnableDPM());
  EXPECT_EQ(board.Reg(0x618) & 1, 1u);
}

}  // namespace
