// The TX1x stepping block (KhwTX1xStepping.cpp): the profiles' engine steps,
// memory levels and voltage steps, the memory levels and memory timing.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/Tx1xFixture.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "power/backends/tx1x/KhwTX1xStepping.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace {

using namespace power_test::tx1x;

// Six cases rewrite a copy of state 0's three levels, and each one can set a single cap. The three
// init functions then fill the stepping block, which the test checks per profile. In "back bias
// splits", medium and high share memory 80000, so both get memory level 2. Medium alone has back
// bias, so it gets its own voltage step even though all VDDC values are 1100, which gives {2, 1,
// 0}.
TEST_F(Tx1x, ProfilesShareMemoryLevelsAndVoltageStepsOfEqualLevels) {
  struct Case {
    const char* name;
    uint32_t memory[3];  // low, medium, high
    uint16_t vddc[3];
    uint8_t backBias[3];
    uint32_t cap;  // 8 memory, 6 voltage transitions disabled; 0 none
    uint8_t memoryLevel[3];  // high, medium, low profile
    uint8_t voltageStep[3];
  };
  const Case cases[] = {
      {"all differ", {40000, 60000, 80000}, {900, 1000, 1100}, {0, 0, 0}, 0, {2, 1, 0}, {2, 1, 0}},
      {"all equal", {80000, 80000, 80000}, {1100, 1100, 1100}, {1, 1, 1}, 0, {2, 2, 2}, {2, 2, 2}},
      {"low like medium", {60000, 60000, 80000}, {1000, 1000, 1100}, {0, 0, 0}, 0, {2, 1, 1}, {2, 1, 1}},
      {"back bias splits", {40000, 80000, 80000}, {1100, 1100, 1100}, {0, 1, 0}, 0, {2, 2, 0}, {2, 1, 0}},
      {"memory fixed", {40000, 60000, 80000}, {900, 1000, 1100}, {0, 0, 0}, 8, {2, 2, 2}, {2, 1, 0}},
      {"voltage fixed", {40000, 60000, 80000}, {900, 1000, 1100}, {0, 0, 0}, 6, {2, 1, 0}, {2, 2, 2}},
  };
  Start(power_test::kTx1xB);
  uint32_t* caps = hwMgr_->platformDescriptor.platformCaps;
  // Each case starts from the board's first two cap words, and the last line restores them.
  // Without this, the cap set by "memory fixed" would still be on in "voltage fixed" and in later
  // tests.
  const std::vector<uint32_t> saved(caps, caps + 2);
  KhwTX1xStepping& stepping = Private().stepping;
  for (const Case& c : cases) {
    std::copy(saved.begin(), saved.end(), caps);
    if (c.cap != 0) KHM_SetCap(caps, c.cap);
    // A local copy, so the cases never change states_[0] itself.
    KhwTX1xPowerState state = Hw(states_[0]);
    KhwTX1xPerformanceLevel* levels[3] = {&state.low, &state.medium, &state.high};
    for (uint32_t i = 0; i < 3; ++i) {
      levels[i]->memoryClock = c.memory[i];
      levels[i]->vddc = c.vddc[i];
      levels[i]->flags = c.backBias[i] != 0 ? KhwTX1x_LevelFlagBackBias : 0;
    }
    EXPECT_EQ(KhwTX1x_InitEngineClockSteps(hwMgr_, &state), KT_Result_OK);
    EXPECT_EQ(KhwTX1x_InitMemoryClockLevels(hwMgr_, &state), KT_Result_OK);
    EXPECT_EQ(KhwTX1x_InitVoltageSteps(hwMgr_, &state), KT_Result_OK);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(stepping.memoryLevel[i], c.memoryLevel[i]) << c.name << " profile " << i;
      EXPECT_EQ(stepping.voltageStep[i], c.voltageStep[i]) << c.name << " profile " << i;
      // The cases leave the engine clocks alone, so the high profile always uses engine step 2 and
      // the low profile step 0.
      EXPECT_EQ(stepping.engineStep[i], 2 - i) << c.name;
    }
    // The tables hold four entries, and index 3 carries the high level's memory clock and voltage.
    EXPECT_EQ(stepping.memoryClocks[3], c.memory[2]) << c.name;
    EXPECT_EQ(stepping.voltages[3], c.vddc[2]) << c.name;
    EXPECT_EQ(stepping.engineClocks[1], 45000u) << c.name;

    // Back bias of steps 0, 1, 2 in bits 15, 14, 13.
    Write(0x740, 0);
    EXPECT_EQ(KhwTX1x_ProgramBackBiasSteppingParametersLowestEntry(hwMgr_), KT_Result_OK);
    EXPECT_EQ(KhwTX1x_ProgramBackBiasSteppingParameters(hwMgr_), KT_Result_OK);
    EXPECT_EQ(Read(0x740), uint32_t{c.backBias[0]} << 15 | uint32_t{c.backBias[1]} << 14 |
                               uint32_t{c.backBias[2]} << 13)
        << c.name;
  }
  std::copy(saved.begin(), saved.end(), caps);
}

TEST_F(Tx1x, MemoryLevelsAndTimingFollowTheBiosAndTheMemoryConfiguration) {
  Start(power_test::kTx1xB);
  KhwTX1xStepping& stepping = Private().stepping;
  const uint32_t memory[4] = {40000, 60000, 80000, 80000};
  // The clocks go straight into the stepping block, without the init functions. The fourth level
  // repeats the third.
  std::copy(memory, memory + 4, stepping.memoryClocks);
  // Bit 31 is preset in every level register, and the expected value keeps it, so the programming
  // must preserve that bit.
  for (uint32_t level = 0; level < 4; ++level) Write(0x6E8 + 4 * level, 1u << 31);
  EXPECT_EQ(KhwTX1x_ProgramMCLKSteppingParametersLowestEntry(hwMgr_), KT_Result_OK);
  EXPECT_EQ(KhwTX1x_ProgramMCLKSteppingParameters(hwMgr_), KT_Result_OK);
  // Table 60: reference divider 2, feedback divider 0x12D (odd), post divider 7.
  for (uint32_t level = 0; level < 4; ++level) {
    // All four levels read the same divider fields whatever their clock, because table 60 returns
    // one divider set.
    EXPECT_EQ(Read(0x6E8 + 4 * level), 1u << 31 | 1u << 28 | 2u << 20 | 0x12Du << 8 | 7u) << level;
  }
  const power_test::LogMark mark;
  // A zero lowest memory clock still returns OK. The register stays 0, and the message is logged.
  stepping.memoryClocks[0] = 0;
  Write(0x6E8, 0);
  EXPECT_EQ(KhwTX1x_ProgramMCLKSteppingParametersLowestEntry(hwMgr_), KT_Result_OK);
  EXPECT_EQ(Read(0x6E8), 0u);
  EXPECT_TRUE(power_test::Logged(mark, "Lowest state memory clock is not valid."));

  struct Case {
    uint32_t reserve;  // MC_SEQ_RESERVE_M bits 0-1
    uint32_t ramcfg;   // RAMCFG bits 2-4
    uint32_t refresh;  // ARB_RFSH_RATE
  };
  // Engine clocks 300, 450, 600 MHz: the memory runs at min(600, 300 x 255 / 64)
  // = 600 MHz, ratios (600 << 6) / e; refresh ((e x 2^(r + 3) x 10) / 2^(c + 10) - 32) >> 6,
  // each byte cut to 8 bits.
  const Case cases[] = {
      {0, 0, 36u | 54u << 8 | 72u << 16 | 72u << 24},
      {3, 0, 36u | 182u << 8 | 73u << 16 | 73u << 24},
      {0, 2 << 2, 8u | 13u << 8 | 17u << 16 | 17u << 24},
  };
  // Engine clocks are in units of 10 kHz, so 30000 is 300 MHz.
  stepping.engineClocks[0] = 30000;
  stepping.engineClocks[1] = 45000;
  stepping.engineClocks[2] = 60000;
  for (const Case& c : cases) {
    Write(0x2894, c.reserve);
    Write(0x2408, c.ramcfg);
    EXPECT_EQ(KhwTX1x_ProgramMemoryTimingParameters(hwMgr_), KT_Result_OK);
    // The ratio word does not depend on reserve or RAMCFG: 38400 / 300 = 128, 38400 / 450 = 85,
    // and 38400 / 600 = 64, twice.
    EXPECT_EQ(Read(0x2424), 128u | 85u << 8 | 64u << 16 | 64u << 24);
    EXPECT_EQ(Read(0x2464), c.refresh) << c.reserve << " " << c.ramcfg;
  }
  // With a zero medium engine clock the function still succeeds, but it writes neither register.
  stepping.engineClocks[1] = 0;
  Write(0x2424, 0);
  Write(0x2464, 0);
  EXPECT_EQ(KhwTX1x_ProgramMemoryTimingParameters(hwMgr_), KT_Result_OK);
  EXPECT_EQ(Read(0x2424), 0u);
  EXPECT_EQ(Read(0x2464), 0u);
}

}  // namespace
