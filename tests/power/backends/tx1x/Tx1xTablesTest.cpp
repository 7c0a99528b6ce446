// The TX1x state-management lists (KhwTX1xTables.cpp): enabling and
// switching states behind the low profile, the link speed and lane width,
// the waits, the level restrictions and the display gap.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/Tx1xFixture.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/QupaDataTables.h"
#include "tools/VoltageTables.h"

namespace {

using namespace power_test::tx1x;

// Two states of revision 41 with GPIO voltage (a 25 mV VDDC object from 900
// mV), back bias and voltage stepping in the platform flags, spread spectrum
// and PCI Express gen 2 on the low level of the second state only.
// State 0: 300/450/600 MHz engine, 400/600/800 MHz memory, 1000/1050/1150 mV.
// State 1: 200/300/450 MHz engine, 300/400/600 MHz memory, 1100/1100/1150 mV,
// its low level with back bias.
constexpr uint32_t kVoltageMask = 0xF0;
uint32_t GpioValue(uint16_t millivolts) { return (millivolts - 900u) / 25 << 4 & kVoltageMask; }

std::vector<uint8_t> SwitchingBios() {
  KinetraTable table;
  table.states = {{0, 0, 1, 2}, {1, 3, 4, 5}};
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000, .flags = 0},
                      {.engineClock = 45000, .memoryClock = 60000, .vddc = 1050, .flags = 0},
                      {.engineClock = 60000, .memoryClock = 80000, .vddc = 1150, .flags = 0},
                      {.engineClock = 20000, .memoryClock = 30000, .vddc = 1100, .flags = 1 | 4},
                      {.engineClock = 30000, .memoryClock = 40000, .vddc = 1100, .flags = 0},
                      {.engineClock = 45000, .memoryClock = 60000, .vddc = 1150, .flags = 0}};
  table.nonClocks = {{.classification = 5}, {.classification = 1}};
  table.platformFlags = 1 | 1 << 7;  // back bias, voltage stepping
  tools::voltage::ObjectEntry vddc{.controlId = 0x80, .baseLevel = 900, .step = 25};
  vddc.vids.assign(12, 0);
  std::vector<tools::voltage::GpioVoltage> voltages;
  for (uint16_t mv = 900; mv <= 1175; mv += 25) voltages.push_back({mv, GpioValue(mv), kVoltageMask});
  tools::BiosImageBuilder builder;
  builder.DeviceId(0x9500)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(table))
      .DataTable(26, SpreadSpectrumBody({{.targetClock = 600000, .percentage = 50, .rate = 30, .clockId = 2},
                                         {.targetClock = 600000, .percentage = 40, .rate = 30, .clockId = 1}}))
      .DataTable(32, tools::voltage::ObjectInfoBody({vddc}))
      .CommandTable(60, power_test::ReaderCommandTables().at(60));
  builder.CommandTable(67, tools::voltage::GpioVoltageTableBody(voltages, 0x8514 / 4));
  return builder.Build();
}

TEST_F(Tx1x, EnablingAndSwitchingProgramTheNewStateBehindTheLowProfile) {
  Start(power_test::kTx1xB, SwitchingBios());
  ASSERT_EQ(states_.size(), 2u);
  const uint32_t* caps = hwMgr_->platformDescriptor.platformCaps;
  for (uint32_t cap : {16u, 27u, 28u, 29u, 30u}) ASSERT_TRUE(KHM_CapEnabled(caps, cap)) << cap;
  ASSERT_EQ(Private().voltageControlledByGPIO, 1);
  // A chip with DPM off, its step and profile registers clear.
  Write(0x618, 0);
  for (uint32_t offset = 0x648; offset < 0x6F8; offset += 4) Write(offset, 0);
  for (uint32_t offset = 0x6FC; offset <= 0x708; offset += 4) Write(offset, 0);
  for (uint32_t offset : {0x710u, 0x718u, 0x71Cu, 0x720u, 0x724u, 0x740u, 0x2408u, 0x2894u}) Write(offset, 0);
  sim::DpmBlock& dpm = *dynamic_cast<sim::ChipTalmo&>(
                            *dynamic_cast<sim::Adapter&>(*Machine().pci().Find(1, slot_ << 3)).chip())
                            .dpm();

  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  // 300 -> 450 -> 600 MHz rising by 20 % of the VCO (post divider 9).
  const uint32_t enabledSteps[] = {270000, 324000, 388800, 405000, 486000, 514286, 540000};
  for (uint32_t n = 0; n < 7; ++n) EXPECT_EQ(Read(0x648 + 8 * n), StepPart1(enabledSteps[n])) << n;
  EXPECT_EQ(Read(0x618) & 1, 1u) << "DPM runs";
  EXPECT_EQ(Read(0x710), kVoltageMask);

  Write(0x8514, 0);
  Machine().memory_log().Clear();
  Machine().memory_log().Enable(true);
  ASSERT_EQ(KHM_SetPowerState(hwMgr_, states_[0]->hardware, states_[1]->hardware), KT_Result_OK);
  Machine().memory_log().Enable(false);

  // The low profile is reached (target and current 0) before any step
  // register is written; the low levels' gen-2 flags differ, so the link
  // speed changes once (one port write with bit 7).
  const uint64_t base = power_test::RegisterBase(slot_);
  bool inLow = false;
  bool stepWritten = false;
  int speedRequests = 0;
  for (const sim::Access& access : Machine().memory_log().entries()) {
    const bool read = access.kind == sim::Access::Kind::MemoryRead;
    if (read && access.address == base + 0x70C && (access.value & 0xF) == 0) inLow = true;
    if (!read && access.address >= base + 0x648 && access.address < base + 0x6E8 && !stepWritten) {
      stepWritten = true;
      EXPECT_TRUE(inLow) << "a step written before the low profile was reached";
    }
    speedRequests += !read && access.address == base + 0x3C && (access.value & 0x80) != 0;
  }
  EXPECT_TRUE(stepWritten);
  EXPECT_EQ(speedRequests, 1);
  Machine().memory_log().Clear();

  // Transition 300 -> 200 MHz fell through 225000 and 187500 to 180000 at
  // steps 0-3; the new state's walk 200 -> 300 -> 450 MHz rises over them.
  const uint32_t steps[] = {180000, 216000, 259200, 270000, 324000, 388800, 405000};
  for (uint32_t n = 0; n < 20; ++n) {
    const bool used = n < 7;
    EXPECT_EQ(Read(0x648 + 8 * n), used ? StepPart1(steps[n]) : 0u) << n;
    EXPECT_EQ(Read(0x64C + 8 * n), used ? 1u << 31 | 1u << 9 : 0u) << n;
  }
  // Memory levels 0-3 for 300, 400, 600, 600 MHz (table 60: one divider set).
  for (uint32_t level = 0; level < 4; ++level) {
    EXPECT_EQ(Read(0x6E8 + 4 * level), 1u << 28 | 2u << 20 | 0x12Du << 8 | 7u) << level;
  }
  // Profiles low, medium, high: voltage step, memory level, engine step,
  // bit 11 (high), bit 12 (gen 2 of state 1's levels) and enabled.
  EXPECT_EQ(Read(0x708), 0u | 0 << 2 | 0 << 4 | 1u << 12 | 1u << 10);
  EXPECT_EQ(Read(0x704), 1u | 1 << 2 | 3 << 4 | 0u << 12 | 1u << 10);
  EXPECT_EQ(Read(0x700), 2u | 2 << 2 | 6 << 4 | 1u << 11 | 0u << 12 | 1u << 10);
  // Voltage steps 0-3 at 1100, 1100, 1150, 1150 mV (registers from step 3
  // down); the switch raised step 3 through 1025-1100 mV.
  EXPECT_EQ(Read(0x724), GpioValue(1100));
  EXPECT_EQ(Read(0x720), GpioValue(1100));
  EXPECT_EQ(Read(0x71C), GpioValue(1150));
  EXPECT_EQ(Read(0x718), GpioValue(1150));
  // Back bias of voltage step 0 (bit 15) and the switch (bit 17: the low
  // levels do not both have it); bits 10 and 18 restored.
  EXPECT_EQ(Read(0x740) >> 13 & 7, 4u);
  EXPECT_EQ(Read(0x618) >> 17 & 1, 0u);
  EXPECT_EQ(Read(0x618) >> 10 & 1, 1u);
  EXPECT_EQ(Read(0x618) >> 18 & 1, 1u);
  // Spread spectrum of the 540 MHz VCO (feedback 0x12C << 1, fref 900).
  const auto fields = [](uint32_t percentage) {
    const uint32_t high = 600u * 600 * (percentage * 30) * 4 / (5400000u / 2048 * 5375);
    return high << 11 | ((9000 / 60 - 1) >> 2) << 3 | 1;
  };
  for (uint32_t profile = 0; profile < 3; ++profile) EXPECT_EQ(Read(0x820 + 4 * profile), fields(50)) << profile;
  EXPECT_EQ(Read(0x830), fields(40));
  // Memory at min(450, 200 x 255 / 64) MHz: ratios (450 << 6) / e; refresh
  // ((e x 8 x 10) / 1024 - 32) >> 6.
  EXPECT_EQ(Read(0x2424), 144u | 96u << 8 | 64u << 16 | 64u << 24);
  EXPECT_EQ(Read(0x2464), 23u | 36u << 8 | 54u << 16 | 54u << 24);
  // Thresholds of 200/300 MHz (raising 26 %, lowering 15 %) and 300/450 MHz
  // (65 %, 40 %) in the 16875-tick period.
  EXPECT_EQ(Read(0x790), 26u * 16875 / 200 | (65u * 16875 / 200) << 16);
  EXPECT_EQ(Read(0x794), 40u * 16875 / 200 | (15u * 16875 / 200) << 16);
  EXPECT_EQ(Read(0x74C), 0xC003u) << "voting rights";

  // At 50 % activity the chip settles in the medium profile: engine step 3,
  // memory level 1, voltage step 1 with its 1100 mV pattern. The link has
  // trained at 5 GT/s (bit 0 set again, no request, not busy).
  Machine().clock().Advance(sim::Milliseconds(20));
  EXPECT_EQ(ReadIndexed(0x38, 0xA4) & 0x3881, 0x1001u);
  KHM_BusParameters bus{};
  ASSERT_EQ(KHM_GetBusParameters(hwMgr_, &bus), KT_Result_OK);
  EXPECT_EQ(bus.busSpeed, 5000u);
  EXPECT_EQ(dpm.CurrentProfile(), 1u);
  EXPECT_EQ(dpm.EngineStep(), 3u);
  EXPECT_EQ(dpm.MemoryLevel(), 1u);
  EXPECT_EQ(dpm.VoltageStep(), 1u);
  EXPECT_EQ(dpm.VidPattern(), uint64_t{GpioValue(1100)});

  ASSERT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, states_[1]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x618) & 1, 0u);
}

// Port writes with bit 7 (a speed change request) while the function runs.
int SpeedRequests(Slot slot, const std::function<void()>& run) {
  Machine().memory_log().Clear();
  Machine().memory_log().Enable(true);
  run();
  Machine().memory_log().Enable(false);
  int requests = 0;
  for (const sim::Access& access : Machine().memory_log().entries()) {
    requests += access.kind == sim::Access::Kind::MemoryWrite &&
                access.address == power_test::RegisterBase(slot) + 0x3C && (access.value & 0x80) != 0;
  }
  Machine().memory_log().Clear();
  return requests;
}

TEST_F(Tx1x, ASwitchChangesTheLinkSpeedOnlyWhenTheLowLevelsGen2FlagsDiffer) {
  Start(power_test::kTx1xB, SwitchingBios());
  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[1]->hardware), KT_Result_OK);
  EXPECT_EQ(SpeedRequests(slot_,
                          [this] {
                            EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[1]->hardware, states_[1]->hardware),
                                      KT_Result_OK);
                          }),
            0);
  EXPECT_EQ(SpeedRequests(slot_,
                          [this] {
                            EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[1]->hardware, states_[0]->hardware),
                                      KT_Result_OK);
                          }),
            1);
}

TEST_F(Tx1x, AStuckProfileAndALinkThatNeverTrainsEndTheirWaitsAfterASecond) {
  Start(power_test::kTx1xFaults, SwitchingBios());
  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  // The speed handshake waits on a busy bit that stays set, then the chip
  // never leaves the low profile: two waits of 1 s, the switch goes on.
  const uint64_t start = Machine().clock().Now();
  EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[0]->hardware, states_[1]->hardware), KT_Result_OK);
  const uint64_t elapsed = Machine().clock().Now() - start;
  EXPECT_GE(elapsed, sim::Milliseconds(2000));
  EXPECT_LT(elapsed, sim::Milliseconds(2200));
  EXPECT_EQ(ReadIndexed(0x38, 0xA4) & 0x800, 0x800u);
  EXPECT_EQ(Read(0x700) & 0x1F0, 6u << 4) << "the new state is programmed all the same";
}

TEST_F(Tx1x, ALaneWidthChangeWaitsUntilTheChipAnswersAgain) {
  Start(power_test::kTx1xB);
  Machine().memory_log().Clear();
  Machine().memory_log().Enable(true);
  EXPECT_EQ(KHM_SetPCIeLaneWidth(hwMgr_, 8), KT_Result_OK);
  Machine().memory_log().Enable(false);
  // The 2 ms retrain: 0x1C3 reads all ones, polled each millisecond, until
  // the link is back.
  const uint64_t profileIndex = power_test::RegisterBase(slot_) + 0x70C;
  std::vector<uint32_t> reads;
  for (const sim::Access& access : Machine().memory_log().entries()) {
    if (access.kind == sim::Access::Kind::MemoryRead && access.address == profileIndex) reads.push_back(access.value);
  }
  Machine().memory_log().Clear();
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads.front(), 0xFFFFFFFFu);
  EXPECT_NE(reads.back(), 0xFFFFFFFFu);
  const auto allOnes = std::count(reads.begin(), reads.end(), 0xFFFFFFFFu);
  EXPECT_GE(allOnes, 2);
  EXPECT_LE(allOnes, 4);
  EXPECT_EQ(KHM_GetPCIeLaneWidth(hwMgr_), 8u);
  EXPECT_EQ(KHM_SetPCIeLaneWidth(hwMgr_, 16), KT_Result_OK);
  EXPECT_NE(Read(0x70C), 0xFFFFFFFFu);
}

// Profiles 0-2 enabled (bit 10 of 0x708, 0x704, 0x700) as a mask.
uint32_t EnabledProfiles(const std::function<uint32_t(uint32_t)>& read) {
  uint32_t mask = 0;
  for (uint32_t p = 0; p < 3; ++p) mask |= (read(0x708 - 4 * p) >> 10 & 1) << p;
  return mask;
}

TEST_F(Tx1x, RestrictionsLeaveTheirProfilesEnabledAndASwitchKeepsTheLowOne) {
  struct Case {
    uint32_t restriction;
    uint32_t restricted;  // profiles enabled after the restrict list
    uint32_t switched;    // and after a following state switch
  };
  const Case cases[] = {{0, 0b111, 0b111}, {1, 0b011, 0b011}, {2, 0b001, 0b001}, {3, 0b100, 0b101},
                        {4, 0b001, 0b001}};
  Start(power_test::kTx1xB, SwitchingBios());
  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  const auto read = [this](uint32_t offset) { return Read(offset); };
  for (const Case& c : cases) {
    EXPECT_EQ(KHM_RestrictPerformanceLevels(hwMgr_, c.restriction), KT_Result_OK) << c.restriction;
    EXPECT_EQ(EnabledProfiles(read), c.restricted) << c.restriction;
    EXPECT_EQ(Read(0x74C), 0xC003u) << c.restriction;
    EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[0]->hardware, states_[1]->hardware), KT_Result_OK);
    EXPECT_EQ(EnabledProfiles(read), c.switched) << c.restriction;
  }
  KHM_RestrictPerformanceLevels(hwMgr_, 0);
  ASSERT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, states_[1]->hardware), KT_Result_OK);
}

TEST_F(Tx1x, DisplayGapFollowsTheEnabledCrtcAndEnablingTwiceEndsAtOnce) {
  struct Case {
    uint32_t d1, d2;  // CRTC control bit 0
    uint32_t gap;     // 0x7DC bits 24-27
  };
  const Case cases[] = {{1, 0, 1 | 3 << 2}, {1, 1, 1 | 3 << 2}, {0, 1, 3 | 1 << 2}, {0, 0, 3 | 3 << 2}};
  Start(power_test::kTx1xB, SwitchingBios());
  for (const Case& c : cases) {
    Write(0x6080, c.d1);
    Write(0x6880, c.d2);
    Write(0x7DC, 0x12345678);
    // The host has no display bitmap: the list fails yet programs the gap.
    EXPECT_EQ(KHM_DisplayConfigurationChanged(hwMgr_), KT_Result_Failed);
    EXPECT_EQ(Read(0x7DC), (0x12345678u & ~0x0F000000u) | c.gap << 24) << c.d1 << c.d2;
  }
  Write(0x6080, 0);
  Write(0x6880, 0);

  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x7DC), 0x0F73FFF0u);
  EXPECT_EQ(Read(0x624) >> 25 & 1, 1u) << "display gap on";
  Write(0x74C, 0);
  EXPECT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x74C), 0u) << "DPM already runs: nothing programmed";
  ASSERT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x624) >> 25 & 1, 0u) << "display gap off";
  EXPECT_EQ(Read(0x74C), 0u);
  Write(0x790, 0x1234);
  EXPECT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x790), 0x1234u) << "DPM already off: nothing reset";
}

}  // namespace
