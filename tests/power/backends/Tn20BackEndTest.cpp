// The TN20 back end on a board of its own per test: the extended host
// reports family 75 and reaches the north bridge at 00:00.0 and its hidden
// function; the chip reaches the bridge's memory controller through its own
// pair. Through the KT_ and KHM_ entry points.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "power/support/Tn20Board.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/backends/tn20/KhwTN20.h"
#include "power/backends/tn20/KhwTN20Tables.h"

namespace {

using power_test::SystemInfo;
using tools::qupa::IntegratedSystemInfo;
using power_test::Tn20Board;
using power_test::Tn20Setup;
using tools::qupa::KinetraClockInfo;

// Register indices into the north bridge's memory controller. The tests read bit 3 of the status
// as the secondary timing set being in use. They read bits 1 and 29 of the frequency control, the
// low 16 bits of the dividers, and bits 19-20 and 0-14 of the link register.
constexpr uint32_t kMcStatus = 0x00;
constexpr uint32_t kMcFreqControl = 0x09;
constexpr uint32_t kMcDividers = 0x0B;
constexpr uint32_t kMcLink = 0x29;

// The primary timing set and the registers the copy moves within.
const std::map<uint32_t, uint32_t> kPrimary = {
    {0xA0, 0x00312345}, {0xA1, 0x01654321}, {0xA2, 0x00A11111}, {0xA3, 0x00B22222}, {0xA8, 0x35473625},
    {0xA9, 0x10203040}, {0xAA, 0x45362718}, {0xAB, 0x23456789}, {0xB0, 0x00000600}, {0xB1, 0x00000583},
    {0xB2, 0x00000504}, {0xB4, 0x001F5080}, {0xB5, 0x35712345}, {0xB6, 0x00000021}, {0xB7, 0x00000043},
    {0xC3, 0x00000006}, {0xD6, 0x00000002}, {0xD7, 0x00000003}, {0xD8, 0x20008055}, {0xD9, 0x000080AA},
    {0xE0, 0x00000011}, {0xE1, 0x00000022}, {0xE8, 0x00000033}, {0xE9, 0x00000044}};

// The secondary set for 20000 -> 40000 (periods 5000 and 2500 ps), worked
// out apart from the back end for each side-port memory type.
const std::map<uint32_t, std::map<uint32_t, uint32_t>> kGolden = {
    {1, {{0xC4, 0x35712345}, {0xC8, 0x55312F05}, {0xC9, 0xFF654321}, {0xCA, 0xF5A11111}, {0xCB, 0x00B22222},
         {0xCC, 0x0A0E6C45}, {0xCD, 0x20406080}, {0xCE, 0x00362018}, {0xCF, 0x2345C700}, {0xD0, 0x00000907},
         {0xD2, 0x00000021}, {0xD3, 0x00000043}, {0xD6, 0x00020002}, {0xD7, 0x00030003}, {0xD8, 0xE0558055},
         {0xD9, 0x80AA80AA}, {0xE0, 0x00110011}, {0xE1, 0x00220022}, {0xE8, 0x00330033}, {0xE9, 0x00440044}}},
    {2, {{0xC4, 0x35712345}, {0xC8, 0x55312F05}, {0xC9, 0xFF654321}, {0xCA, 0xF5A11111}, {0xCB, 0x00B22222},
         {0xCC, 0x6A8E6C45}, {0xCD, 0x20406080}, {0xCE, 0x45362E18}, {0xCF, 0x2345C789}, {0xD0, 0x00000907},
         {0xD2, 0x00000021}, {0xD3, 0x00000043}, {0xD6, 0x00020002}, {0xD7, 0x00030003}, {0xD8, 0xE0558055},
         {0xD9, 0x80AA80AA}, {0xE0, 0x00110011}, {0xE1, 0x00220022}, {0xE8, 0x00330033}, {0xE9, 0x00440044}}},
    {3, {{0xC4, 0x35712345}, {0xC8, 0x55312945}, {0xC9, 0xFF654321}, {0xCA, 0xF5A11119}, {0xCB, 0x00B22222},
         {0xCC, 0x6A8E6C55}, {0xCD, 0x20406080}, {0xCE, 0x8A362E18}, {0xCF, 0x2345C702}, {0xD0, 0x00000907},
         {0xD2, 0x00000021}, {0xD3, 0x00000043}, {0xD6, 0x00020002}, {0xD7, 0x00030003}, {0xD8, 0xE0558055},
         {0xD9, 0x80AA80AA}, {0xE0, 0x00110011}, {0xE1, 0x00220022}, {0xE8, 0x00330033}, {0xE9, 0x00440044}}},
};

// Every board starts with the primary timing set in its memory controller, the shared state table
// and no bridge faults. Callers change the returned setup before building a board from it, because
// the board is built from the setup it is given.
Tn20Setup BoardSetup(const IntegratedSystemInfo& info = SystemInfo()) {
  return {.info = info, .states = power_test::Tn20States(), .mc = kPrimary, .bridgeFaults = {}};
}

// Copies the state's hardware bytes into a typed local, so edits to the result never reach the
// state itself.
KhwTN20PowerState Hw(const KT_PowerState* state) {
  KhwTN20PowerState hardware;
  std::memcpy(&hardware, state->hardware, sizeof hardware);
  return hardware;
}

// from and to index the board's states. The result is whatever KHM_SetPowerState returns for their
// hardware blobs.
KT_Result Change(Tn20Board& board, uint32_t from, uint32_t to) {
  return KHM_SetPowerState(board.hwMgr(), board.State(from)->hardware, board.State(to)->hardware);
}

// One start-up scenario. mode goes into MC register 0x0D and options into the host's platform
// options before Start. The three expected flags are checked only when the case starts.
struct InfoCase {
  const char* name;
  IntegratedSystemInfo info;
  uint32_t mode;  // MC 0x0D
  std::vector<uint32_t> options;
  bool started;
  uint8_t voltageSwitching, memoryClockSwitching, updateHTLink;
};

// Starts from the default system information and applies one change, so each case differs from the
// default only in the fields its lambda sets. Lambdas that set two fields do so with the comma
// operator, left to right.
IntegratedSystemInfo With(void (*change)(IntegratedSystemInfo&)) {
  IntegratedSystemInfo info = SystemInfo();
  change(info);
  return info;
}

TEST(Tn20BackEnd, StartsWithTheFlagsTheSystemInformationLeaves) {
  const InfoCase cases[] = {
      {"all on", SystemInfo(), 0, {}, true, 1, 1, 1},
      {"high below low", With([](IntegratedSystemInfo& i) { i.nbVoltageHigh = 0x30; }), 0, {}, true, 0, 1, 1},
      {"flag 2, low 0", With([](IntegratedSystemInfo& i) { i.flags |= 1u << 2, i.nbVoltageLow = 0; }), 0, {}, true, 0, 1, 1},
      {"no flag 2, low 0", With([](IntegratedSystemInfo& i) { i.nbVoltageLow = 0; }), 0, {}, true, 1, 1, 1},
      {"no memory clock at 0x14", With([](IntegratedSystemInfo& i) { i.defaultMemoryClock = 0, i.memoryClock10 = 20000; }), 0, {},
       true, 1, 0, 1},
      {"side-port type 5", With([](IntegratedSystemInfo& i) { i.sidePortMemoryType = 5; }), 0, {}, true, 1, 0, 1},
      {"memory mode code 4", SystemInfo(), 4, {}, true, 1, 0, 1},
      {"link below 1.2 GHz", With([](IntegratedSystemInfo& i) { i.defaultHTLinkFreq = 110000; }), 0, {}, true, 1, 1, 0},
      {"selectors swapped", With([](IntegratedSystemInfo& i) { i.HTLinkFreqSelector1 = 210000; }), 0, {}, true, 1, 1, 0},
      {"platform link, no option 14", With([](IntegratedSystemInfo& i) { i.flags = 0; }), 0, {0}, true, 1, 1, 0},
      {"platform link", With([](IntegratedSystemInfo& i) { i.flags = 0; }), 0, {0, 14}, true, 1, 1, 1},
      {"platform link, incompatible", With([](IntegratedSystemInfo& i) { i.flags = 0; }), 0, {14}, false, 0, 0, 0},
      {"table of 0x73 bytes", With([](IntegratedSystemInfo& i) { i.size = 0x73; }), 0, {}, false, 0, 0, 0},
  };
  // Each case gets a fresh board, so flags turned off in one case cannot leak into the next.
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tn20Setup setup = BoardSetup(c.info);
    // Written even when mode is 0, so the register exists on every board.
    setup.mc[0x0D] = c.mode;
    Tn20Board board(setup);
    // Must come before Start: the platform-link cases start or fail depending on options 0 and 14.
    board.host().platformOptions.insert(c.options.begin(), c.options.end());
    const uint8_t started = board.Start();
    // A case counts as started only if Start returns 1 and the instance is also active.
    ASSERT_EQ(started == 1 && board.instance()->active == 1, c.started);
    if (!c.started) continue;
    ASSERT_EQ(board.hwMgr()->chipFamily, 75u);
    const KhwTN20PrivateData* d = KhwTN20_Private(board.hwMgr());
    EXPECT_EQ(d->voltageSwitching, c.voltageSwitching);
    EXPECT_EQ(d->memoryClockSwitching, c.memoryClockSwitching);
    EXPECT_EQ(d->updateHTLink, c.updateHTLink);
    // The memory-clock switch table is allocated exactly when memory clock switching stays on.
    EXPECT_EQ(d->memoryClockSwitchTable.functionList != nullptr, c.memoryClockSwitching == 1);
  }
}

TEST(Tn20BackEnd, StatesTakeTheirLevelsFromTheClockInfoAndSelectors) {
  Tn20Board board(BoardSetup());
  ASSERT_EQ(board.Start(), 1);
  ASSERT_EQ(KHM_GetNumberOfKinetraTableEntries(board.hwMgr()), 3u);
  const KhwTN20PowerState boot = Hw(board.State(0));
  EXPECT_EQ(boot.magic, KhwTN20_Magic);
  EXPECT_EQ(boot.min.engineClock, 20000u);
  EXPECT_EQ(boot.max.engineClock, 30000u);
  EXPECT_EQ(boot.max.memoryClock, 20000u);
  EXPECT_EQ(boot.max.HTLinkFreq, 200000u);
  EXPECT_EQ(boot.max.vddcLevel, 2u);
  EXPECT_EQ(boot.min.vddcLevel, 1u);
  const KhwTN20PowerState high = Hw(board.State(1));
  EXPECT_EQ(high.max.memoryClock, 40000u);
  EXPECT_EQ(high.max.HTLinkFreq, 170000u);
  EXPECT_EQ(high.max.HTLinkWidth, 8u);
  // The second state has more engine and memory clock but a slower link (170000 against 200000),
  // so neither state dominates. The comparison gives 4 for that.
  EXPECT_EQ(KHM_ComparePowerStates(board.hwMgr(), board.State(0)->hardware, board.State(1)->hardware), 4u)
      << "more engine clock and memory clock, less link";

  // Selector 0: the defaults, and switching off for good.
  const KhwTN20PowerState fallback = Hw(board.State(2));
  // Converting the selector-0 state also clears both switching flags in the back end's private
  // data. This is why level 1 of state 1 reads 20000 below.
  EXPECT_EQ(fallback.max.memoryClock, 20000u);
  EXPECT_EQ(fallback.max.HTLinkFreq, 200000u);
  EXPECT_EQ(KhwTN20_Private(board.hwMgr())->memoryClockSwitching, 0);
  EXPECT_EQ(KhwTN20_Private(board.hwMgr())->updateHTLink, 0);

  KHM_PerformanceLevel level{};
  // A TN20 state has two levels, min and max, so index 1 is the last valid one.
  EXPECT_EQ(KHM_GetPerformanceLevel(board.hwMgr(), board.State(1)->hardware, 0, 2, &level), KT_Result_BadInput);
  ASSERT_EQ(KHM_GetPerformanceLevel(board.hwMgr(), board.State(1)->hardware, 0, 1, &level), KT_Result_OK);
  EXPECT_EQ(level.engineClock, 40000u);
  EXPECT_EQ(level.memoryClock, 20000u) << "memory clock switching is off now";
}

TEST(Tn20BackEnd, EnablingProgramsTheThrottleAndASecondEnableStopsEarly) {
  Tn20Board board(BoardSetup());
  ASSERT_EQ(board.Start(), 1);
  // Sets bits that enabling must clear; the checks after the enable confirm they are gone.
  board.SetFunction3(0x24, 1u << 9);
  board.SetMisc(0x0C, 0x6);
  ASSERT_EQ(KHM_EnableDynamicStateManagement(board.hwMgr(), board.State(0)->hardware), KT_Result_OK);
  // The throttle timers occupy the low 24 bits of registers 0xC01 through 0xC05.
  const uint32_t timers[] = {500000, 83333, 166666, 500000, 833333};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(board.Reg(0xC01 + i) & 0xFFFFFF, timers[i]) << i;
  EXPECT_EQ(board.Reg(0xC33), 0xE204u);
  EXPECT_EQ(board.Reg(0xC21), 0u) << "a special device ID";
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(board.Reg(0xC06 + i), 0x4010040u) << i;
  EXPECT_EQ(board.Reg(0xC13), 0x1001u);
  EXPECT_EQ(board.Reg(0xC16), 0x20010u);
  EXPECT_EQ(board.Reg(0xC17) & 0x1FFFFFF, 0x1030050u) << "voltage throttling: high, control, on";
  EXPECT_EQ(board.Function3(0x24) & (1u << 9), 0u);
  EXPECT_EQ(board.Misc(0x0C) & 0x6, 0u);
  EXPECT_EQ(board.bridge().Mc(kMcLink) >> 19 & 3, 2u) << "the link brought up";

  // Clearing 0xC01 and finding it still 0 after a second enable shows that the second call returns
  // before any programming.
  board.SetReg(0xC01, 0);
  EXPECT_EQ(KHM_EnableDynamicStateManagement(board.hwMgr(), board.State(0)->hardware), KT_Result_OK);
  EXPECT_EQ(board.Reg(0xC01), 0u) << "DPM already runs";
}

// Parameterised over side-port memory types 1 to 3, each with its own golden secondary timing set.
class Tn20MemoryClock : public ::testing::TestWithParam<uint8_t> {};

TEST_P(Tn20MemoryClock, AChangeCopiesTheTimingsSwitchesAndMovesTheLink) {
  IntegratedSystemInfo info = SystemInfo();
  info.sidePortMemoryType = GetParam();
  Tn20Board board(BoardSetup(info));
  ASSERT_EQ(board.Start(), 1);
  ASSERT_EQ(Change(board, 0, 1), KT_Result_OK);
  sim::NorthBridge& bridge = board.bridge();
  EXPECT_EQ(bridge.Mc(kMcDividers) & 0xFFFF, 0x18u);
  EXPECT_EQ(bridge.Mc(kMcFreqControl) & 0xF3F03, 0x60003u) << "PLL fields, prepared, secondary";
  EXPECT_EQ(bridge.Mc(kMcStatus) & 8, 8u) << "the secondary set in use";
  // Set because the target link frequency, 170000, is below the default of 200000.
  EXPECT_EQ(bridge.Mc(kMcFreqControl) & (1u << 29), 1u << 29) << "below the link's default";
  // Only the registers in the golden map are compared; other registers are not checked.
  for (const auto& [reg, value] : kGolden.at(GetParam())) EXPECT_EQ(bridge.Mc(reg), value) << std::hex << reg;
  EXPECT_EQ(board.Function3(0x36) & 0x3FF, 76u);
  EXPECT_EQ(bridge.Link(0x51) >> 10 & 0xF, 9u) << "170000: code 9";
  EXPECT_EQ(bridge.Link(0x51) >> 4 & 0x3F, 0u) << "8 lanes: code 0 twice";
}

INSTANTIATE_TEST_SUITE_P(SidePortTypes, Tn20MemoryClock, ::testing::Values(1, 2, 3));

TEST(Tn20BackEnd, BlockGatingRunsTheBlocksTablesAndIgnoresOtherBlocks) {
  Tn20Board board(BoardSetup());
  ASSERT_EQ(board.Start(), 1);
  // Preset values, so the gating writes can be told apart from leftovers.
  board.SetReg(0xC21, 0x55);
  board.SetReg(0xC33, 0);
  EXPECT_EQ(KHM_SetAsicBlockGating(board.hwMgr(), 2, 0), KT_Result_OK);
  EXPECT_EQ(board.Reg(0xC21), 0u);
  EXPECT_EQ(board.Reg(0xC33), 0x801u) << "VXC clock on";
  EXPECT_EQ(KHM_SetAsicBlockGating(board.hwMgr(), 2, 1), KT_Result_OK);
  EXPECT_EQ(board.Reg(0xC33), 0xE204u) << "VXC clock off";
  board.SetReg(0xC33, 0x1234);
  // Blocks 1, 3 and 4 must leave the preset 0x1234 in 0xC33 untouched.
  for (uint32_t block : {1u, 3u, 4u}) EXPECT_EQ(KHM_SetAsicBlockGating(board.hwMgr(), block, 1), KT_Result_OK);
  EXPECT_EQ(board.Reg(0xC33), 0x1234u) << "QVP and IDCT gate nothing; block 4 is none";
}

// A rule that reports (here: the BIOS left 0 where rule 4 subtracts 1)
// fails the timing copy, and the switch to the secondary set is refused.
TEST(Tn20BackEnd, ATimingTheRulesCannotScaleKeepsThePrimarySet) {
  Tn20Setup setup = BoardSetup();
  // 0x580 instead of the primary 0x583: the BIOS value the rules cannot scale.
  setup.mc[0xB1] = 0x580;
  Tn20Board board(setup);
  ASSERT_EQ(board.Start(), 1);
  // Clears earlier log lines, so Logged sees only what the change writes.
  board.host().lines.clear();
  EXPECT_EQ(Change(board, 0, 1), KT_Result_Failed);
  EXPECT_TRUE(board.host().Logged("Wrong Value programmed by SBIOS"));
  EXPECT_TRUE(board.host().Logged("Cannot switch to secondary due to previous failure."));
  // Status bit 3 and frequency-control bit 1 stay clear, so the switch to the secondary set was
  // never made.
  EXPECT_EQ(board.bridge().Mc(kMcStatus) & 8, 0u);
  EXPECT_EQ(board.bridge().Mc(kMcFreqControl) & 2, 0u);
}

TEST(Tn20BackEnd, DisplaysAreBlankedForALinkChangeOnlyWhenSeveralAreActive) {
  for (uint32_t displays : {1u, 2u}) {
    SCOPED_TRACE(displays);
    Tn20Board board(BoardSetup());
    board.host().displays = displays;
    ASSERT_EQ(board.Start(), 1);
    ASSERT_EQ(Change(board, 0, 1), KT_Result_OK);
    EXPECT_EQ(board.host().blanked, displays > 1 ? 1u : 0u);
    EXPECT_EQ(board.host().unblanked, displays > 1 ? 1u : 0u);
    // MC 0x2A bit 22 follows the blanking: it is set only with two displays.
    EXPECT_EQ(board.bridge().Mc(0x2A) >> 22 & 1, displays > 1 ? 1u : 0u);
  }
}

// fault names a bridge failure to simulate. freqControl is MC 0x09 at power-on. atLeastUs is the
// least simulated time the change must wait before failing.
struct FaultCase {
  const char* fault;
  uint32_t freqControl;  // MC 0x09 at power-on
  const char* message;
  uint64_t atLeastUs;
};

TEST(Tn20BackEnd, AStuckLinkOrSwitchFailsTheChangeAndKeepsThePrimarySet) {
  const FaultCase cases[] = {
      {"ht_link_stuck", 0, "HT link did not take the new settings!", 1'000'000},
      {"mc_busy_stuck", 0x2, "Memory controller stays busy", 1'000'000},
      {"mclk_switch_stuck", 0, "Can't switch memory clock.", 0},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    Tn20Setup setup = BoardSetup();
    setup.mc[kMcFreqControl] = c.freqControl;
    // Sentinel in the dividers, used to show below that the secondary PLL is not touched.
    setup.mc[kMcDividers] = 0x1234;
    setup.bridgeFaults = {c.fault};
    Tn20Board board(setup);
    ASSERT_EQ(board.Start(), 1);
    board.host().lines.clear();
    const uint64_t start = board.NowUs();
    EXPECT_EQ(Change(board, 0, 1), KT_Result_Failed);
    EXPECT_GE(board.NowUs() - start, c.atLeastUs);
    // The upper bound proves that every wait ends rather than looping forever.
    EXPECT_LT(board.NowUs() - start, 60'000'000u);
    EXPECT_TRUE(board.host().Logged(c.message));
    // Only the busy case starts with bit 1 set; there the change must fail before writing the
    // dividers.
    if (c.freqControl != 0) {
      EXPECT_EQ(board.bridge().Mc(kMcDividers), 0x1234u) << "secondary PLL left alone";
    }
  }
}

TEST(Tn20BackEnd, LinkValuesOutOfRangeAreRefusedBeforeAnyWrite) {
  Tn20Board board(BoardSetup());
  ASSERT_EQ(board.Start(), 1);
  KT_PowerState* next = board.State(1);
  // Rewrites level 1 of state 1 with the link values 100000 and 8 in extra0 and extra1, which the
  // change must reject.
  KHM_PerformanceLevel level{.engineClock = 40000, .memoryClock = 20000, .vddc = 0, .extra0 = 100000, .extra1 = 8};
  ASSERT_EQ(KHM_SetPerformanceLevel(board.hwMgr(), next->hardware, 0, 1, &level), KT_Result_OK);
  // Marks the log position, so Logged checks only lines written after it.
  const power_test::LogMark mark;
  EXPECT_EQ(Change(board, 0, 1), KT_Result_BadInput);
  EXPECT_TRUE(power_test::Logged(mark, "Invalid Input!"));
  // Only bit 2 from bring-up remains in the low 15 bits, so no link field was written.
  EXPECT_EQ(board.bridge().Mc(kMcLink) & 0x7FFF, 0x4u) << "only the bring-up's bit 2";
  EXPECT_EQ(board.Function3(0x36), 0u);
}

TEST(Tn20BackEnd, ThePlatformProgramsTheLinkWhenTheDriverDoesNot) {
  IntegratedSystemInfo info = SystemInfo();
  info.flags = 0;
  Tn20Board board(BoardSetup(info));
  // With flags 0 and options 0 and 14, the link goes through the platform's ACPI call instead of
  // the driver's registers.
  board.host().platformOptions = {0, 14};
  ASSERT_EQ(board.Start(), 1);
  ASSERT_EQ(Change(board, 0, 1), KT_Result_OK);
  ASSERT_EQ(board.host().acpiCalls.size(), 1u);
  // State 1's link frequency, followed by its width of 8 twice.
  EXPECT_EQ(board.host().acpiCalls[0], (std::array<uint32_t, 3>{170000, 8, 8}));
  EXPECT_EQ(board.bridge().Link(0x51), 0u) << "the driver leaves the link alone";

  // A failing ACPI call fails the change back to state 0.
  board.host().acpiFails = true;
  EXPECT_EQ(Change(board, 1, 0), KT_Result_Failed);
  board.host().acpiFails = false;
  // Zeroed link values are refused before any ACPI call, so the count stays at 2: the first
  // success plus the failed call.
  KHM_PerformanceLevel level{.engineClock = 40000, .memoryClock = 20000, .vddc = 0, .extra0 = 0, .extra1 = 0};
  ASSERT_EQ(KHM_SetPerformanceLevel(board.hwMgr(), board.State(1)->hardware, 0, 1, &level), KT_Result_OK);
  const power_test::LogMark mark;
  EXPECT_EQ(Change(board, 0, 1), KT_Result_Failed);
  EXPECT_TRUE(power_test::Logged(mark, "Invalid HT link setting input"));
  EXPECT_EQ(board.host().acpiCalls.size(), 2u);
}

TEST(Tn20BackEnd, AfterADefaultSelectorStateChangesLeaveClockAndLinkAlone) {
  Tn20Board board(BoardSetup());
  ASSERT_EQ(board.Start(), 1);
  // Fetching states 1 and 2 converts them. State 2's default selector turns memory clock switching
  // and link updates off, so the changes below move neither.
  board.State(1);
  board.State(2);
  const uint32_t dividers = board.bridge().Mc(kMcDividers);
  EXPECT_EQ(Change(board, 1, 2), KT_Result_OK);
  EXPECT_EQ(Change(board, 2, 1), KT_Result_OK);
  EXPECT_EQ(board.bridge().Mc(kMcDividers), dividers);
  EXPECT_EQ(board.Function3(0x36), 0u);
}

// A fourth state: one engine clock, VDDC code 2 (both levels high), the
// default memory clock and link.
Tn20Setup FourStates() {
  Tn20Setup setup = BoardSetup();
  // Appended as clock info 3; the pushed state refers to it by that index.
  setup.states.clockInfos.push_back(
      {.engineClock = 20000, .engineClockHigh = 20000, .memoryClock = 0, .vddc = 2, .linkWidth = 16, .linkFrequency = 0});
  setup.states.states.push_back({1, 3});
  return setup;
}

TEST(Tn20BackEnd, ASwitchStepsTheVoltageTheEngineClockRangeAndTheDisplayActivityBit) {
  // North-bridge voltages: high 0x50 (VDDC level 2), low 0x40 (level 1).
  // Every clock has the feedback divider 0x12C, so register 0xC10 (the
  // range of a lower minimum) stays as it was.
  struct Case {
    uint32_t from, to;
    // With nullopt the host call fails, yet the change still succeeds and the display bit is
    // cleared, the same as with bitmap 0x3.
    std::optional<uint32_t> controllers;  // the host's bitmap; none: the call fails
    uint32_t displayBit;                  // register 0xC20 bit 9
    uint32_t voltage;                     // register 0xC17 bits 0-11 and 24
    uint32_t pwmStep;                     // register 0xC23 bit 12
  };
  const Case cases[] = {
      {0, 1, 0x2, 1u << 9, 0x50, 1u << 12},      // levels 1 and 2: step between them
      {1, 2, 0x1, 0, 1u << 24 | 0x40, 0},        // both level 1: the low voltage
      {2, 3, 0x2, 0, 1u << 24 | 0x50, 0},        // both level 2, one engine clock
      {3, 1, std::nullopt, 0, 0x50, 1u << 12},
      {3, 1, 0x3, 0, 0x50, 1u << 12},
  };
  Tn20Board board(FourStates());
  ASSERT_EQ(board.Start(), 1);
  // Fetches all four states, so their conversion runs before any change uses them.
  for (uint32_t i = 0; i < 4; ++i) board.State(i);
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.from) + " -> " + std::to_string(c.to);
    board.host().displayControllers = c.controllers;
    // Resets each register before every case, so each expectation reflects only this change.
    board.SetReg(0xC17, 0);
    board.SetReg(0xC23, 1u << 12);
    // ^ binds more loosely than <<, so the bit is preset to the opposite of the expected one. An
    // expected 1<<9 starts at 0, and an expected 0 starts at 1<<9, proving both setting and
    // clearing.
    board.SetReg(0xC20, c.displayBit ^ 1u << 9);
    board.SetReg(0xC10, 0xABCDEF12);
    board.SetReg(0xC11, 0);
    board.SetReg(0xC12, 0);
    board.SetReg(0xC00, 0);
    ASSERT_EQ(Change(board, c.from, c.to), KT_Result_OK) << what;
    EXPECT_EQ(board.Reg(0xC20) & 1u << 9, c.displayBit) << what;
    EXPECT_EQ(board.Reg(0xC17) & (1u << 24 | 0xFFF), c.voltage) << what;
    EXPECT_EQ(board.Reg(0xC23) & 1u << 12, c.pwmStep) << what;
    EXPECT_EQ(board.Reg(0xC12) & 0xFFF, 0x12Cu) << what;
    // Bit 24 plus the divider 0x12C in bits 12-23.
    EXPECT_EQ(board.Reg(0xC11) & 0x1FFF000, 1u << 24 | 0x12Cu << 12) << what;
    EXPECT_EQ(board.Reg(0xC10), 0xABCDEF12u) << what;
    EXPECT_EQ(board.Reg(0xC30) & 1, 0u) << what;
    // Bits 27 and 28 of 0xC00 must be set after every change.
    EXPECT_EQ(board.Reg(0xC00) & (3u << 27), 3u << 27) << what;
  }
}

TEST(Tn20BackEnd, ActivityIsWhatTheIdleCountLeavesOfAFrame) {
  // The chip counts 27000 crystal ticks a millisecond, the idle ones in
  // register 0xC1F. Idle = reference clock 2700 x factor x count x 100 /
  // refresh rate in 32 bits (a host without a refresh rate gives 60), at
  // most 100.
  struct Case {
    // The board's activity sets the idle count per millisecond: 27000 × (100 − activity) / 100.
    // Activity 90 gives 2700, and activity 1 gives 26730.
    uint32_t activity;     // the board's
    uint32_t factorField;  // register 0xC00 bits 25-26
    uint32_t refreshRate;
    uint32_t percent;
  };
  // Worked example: 2700 × 1 × 2700 × 100 / 72900000 = 10 % idle, giving 90. Field 1 doubles the
  // idle to 20, giving 80, and field 3 quadruples it to 40, giving 60. The factor is therefore the
  // field plus one. With refresh rate 0 the host gives 60 and the idle clamps to 100. For activity
  // 1, 7217100000 wraps to 2922132704, which divides to 40 % idle.
  const Case cases[] = {
      {90, 0, 72900000, 90}, {90, 1, 72900000, 80}, {90, 3, 72900000, 60},
      {90, 0, 0, 0},          // idle far above 100
      {1, 0, 72900000, 60},   // 2700 x 26730 x 100 wraps: 40 % idle
  };
  for (const Case& c : cases) {
    Tn20Setup setup = BoardSetup();
    setup.activityPercent = c.activity;
    Tn20Board board(setup);
    ASSERT_EQ(board.Start(), 1);
    board.host().refreshRate = c.refreshRate;
    // Only the factor field is written; all other bits of 0xC00 are left 0.
    board.SetReg(0xC00, c.factorField << 25);
    uint32_t percent = 1000;
    ASSERT_EQ(KHM_GetCurrentActivityPercent(board.hwMgr(), &percent), KT_Result_OK);
    EXPECT_EQ(percent, c.percent) << c.activity << " " << c.factorField << " " << c.refreshRate;
  }
}

TEST(Tn20BackEnd, AGatingTableThatFailsToReleaseStillLetsTheOthersGo) {
  Tn20Board board(BoardSetup());
  ASSERT_EQ(board.Start(), 1);
  // The private data is reached through the raw pointer, so the test can hand the host a real
  // function list to refuse.
  auto& data = *static_cast<KhwTN20PrivateData*>(board.hwMgr()->pBackEndPrivateData);
  ASSERT_NE(data.clockGating[2].functionList, nullptr);
  // Table 2 is the IDCT clock-on table: refusing its release must name only that table.
  board.host().refusedReleases = {data.clockGating[2].functionList};
  board.host().lines.clear();
  EXPECT_EQ(KhwTN20_ClockGating_Uninitialize(board.hwMgr()), KT_Result_Failed);
  EXPECT_TRUE(board.host().Logged("Failed to release 'IDCT clock on' table!"));
  EXPECT_FALSE(board.host().Logged("Failed to release 'QVP clock on' table!"));
  EXPECT_FALSE(board.host().Logged("Failed to release 'IDCT clock off' table!"));
  // Every entry is nulled even though one release failed and the call reports failure.
  for (const KHM_RuntimeTable& table : data.clockGating) EXPECT_EQ(table.functionList, nullptr);
  // Cleared so the refusal applies only to the call above.
  board.host().refusedReleases.clear();
}

TEST(Tn20BackEnd, UninitialisingTwiceIsHarmless) {
  Tn20Board board(BoardSetup());
  ASSERT_EQ(board.Start(), 1);
  KHM_HwMgr* hwMgr = board.hwMgr();
  EXPECT_EQ(KhwTN20_UnInitialize(hwMgr), KT_Result_OK);
  EXPECT_EQ(hwMgr->pBackEndPrivateData, nullptr);
  // Once the private data is null, a second uninitialise still returns OK. The link register shows
  // the link was reset only once.
  EXPECT_EQ(KhwTN20_UnInitialize(hwMgr), KT_Result_OK);
  EXPECT_EQ(board.bridge().Mc(kMcLink) >> 19 & 1, 1u) << "the link reset once";
}

}  // namespace
