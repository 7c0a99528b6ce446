// The Talmo DPM block on virtual time: the profile engine moves the target
// profile by the busy count at the end of each sampling period and the
// current one 100 us later; the RLC, the spare-eFuse reader and the CRTC
// status answer after their times, or never with their faults.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using testing_support::AdapterEntry;
using testing_support::InstalledMachine;
using testing_support::MachineWith;

namespace {

constexpr uint64_t kRegisters = 0xFD000000;
constexpr uint32_t kPeriod = 0x8000;  // 1.21 ms of the 27 MHz crystal
constexpr uint64_t kPeriodNs = uint64_t{kPeriod} * 1'000'000 / 27'000;

class DpmBlock : public ::testing::Test {
 protected:
  void Board(const nlohmann::json& changes) {
    nlohmann::json entry = AdapterEntry({{"device", "0x9420"}, {"chip", "talmo"}});
    entry.merge_patch(changes);
    m_.emplace(MachineWith({entry}));
  }
  void Set(uint32_t reg, uint32_t value) { (*m_)->MemoryWrite(kRegisters + reg, value, 4); }
  uint32_t Get(uint32_t reg) { return (*m_)->MemoryRead(kRegisters + reg, 4); }
  void Advance(uint64_t ns) { (*m_)->clock().Advance(ns); }
  // Target and current profile.
  std::pair<uint32_t, uint32_t> Profiles() {
    const uint32_t value = Get(0x70C);
    return {value & 3, value >> 2 & 3};
  }
  // Enables the profiles of the mask (bit p: profile p) and starts DPM.
  void Run(uint32_t profiles, uint32_t raising, uint32_t lowering) {
    Set(0x78C, kPeriod);
    Set(0x790, raising);
    Set(0x794, lowering);
    for (uint32_t p = 0; p < 4; ++p) Set(0x6FC + 4 * (3 - p), profiles >> p & 1 ? 0x400 : 0);
    Set(0x618, 1);
  }

  std::optional<InstalledMachine> m_;
};

TEST_F(DpmBlock, TheTargetFollowsTheBusyCountAndTheCurrentProfileFollowsTheTarget) {
  struct Case {
    const char* name;
    uint32_t start;  // target and current at power-on
    uint32_t profiles;
    uint32_t raising;
    uint32_t lowering;
    bool stuck;
    std::pair<uint32_t, uint32_t> afterOne;  // one period and 100 us later
    std::pair<uint32_t, uint32_t> afterTwo;
  };
  // Activity 50 %: a busy count of 0x2000 in a period of 0x8000.
  const Case cases[] = {
      {"up one step per period", 0, 0b111, 0x10001000, 0, false, {1, 1}, {2, 2}},
      {"up past a disabled profile", 0, 0b101, 0x10001000, 0, false, {2, 2}, {2, 2}},
      {"down below the lowering thresholds", 2, 0b111, 0xFFFFFFFF, 0x30003000, false, {1, 1}, {0, 0}},
      {"high lowers by bits 0-15, medium by bits 16-31", 2, 0b111, 0xFFFFFFFF, 0x10003000, false, {1, 1}, {1, 1}},
      {"both all ones: the lowest enabled", 2, 0b110, 0xFFFFFFFF, 0xFFFFFFFF, false, {1, 1}, {1, 1}},
      {"between the thresholds", 1, 0b111, 0x30003000, 0x10001000, false, {1, 1}, {1, 1}},
      {"a disabled target moves at once", 3, 0b010, 0x30003000, 0, false, {1, 1}, {1, 1}},
      {"profile_stuck", 0, 0b111, 0x10001000, 0, true, {1, 0}, {2, 0}},
  };
  for (const Case& c : cases) {
    nlohmann::json board = {{"registers", {{"0x70C", c.start | c.start << 2}}},
                            {"dpm", {{"activity_percent", 50}}}};
    if (c.stuck) board["faults"] = {{"profile_stuck", true}};
    Board(board);
    EXPECT_EQ(Get(0x70C) >> 16, 0u) << c.name;
    Run(c.profiles, c.raising, c.lowering);
    Advance(kPeriodNs + sim::Microseconds(100));
    EXPECT_EQ(Profiles(), c.afterOne) << c.name;
    EXPECT_EQ(Get(0x70C) >> 16, 0x2000u) << c.name;
    Advance(kPeriodNs);
    EXPECT_EQ(Profiles(), c.afterTwo) << c.name;
  }
}

TEST_F(DpmBlock, TheCurrentProfileMoves100usAfterTheTargetAndNothingMovesWhileDpmIsOff) {
  Board({{"dpm", {{"activity_percent", 50}}}});
  Set(0x704, 0x400);
  Advance(10 * kPeriodNs);
  EXPECT_EQ(Profiles(), std::make_pair(0u, 0u)) << "DPM off";
  Set(0x618, 1);
  EXPECT_EQ(Profiles(), std::make_pair(1u, 0u));
  Advance(sim::Microseconds(100));
  EXPECT_EQ(Profiles(), std::make_pair(1u, 1u));
  Set(0x618, 0);
  Set(0x708, 0x400);
  Set(0x704, 0);
  Advance(10 * kPeriodNs);
  EXPECT_EQ(Profiles(), std::make_pair(1u, 1u));
  Set(0x70C, 0);  // target and current are the chip's
  EXPECT_EQ(Profiles(), std::make_pair(1u, 1u));
}

TEST_F(DpmBlock, RlcEFuseAndVerticalBlankAnswerAfterTheirTimesOrNeverWithTheirFaults) {
  for (bool faulty : {false, true}) {
    nlohmann::json board = {{"registers", {{"0x6880", "0x1"}}}, {"dpm", {{"spare_efuses", {{"0x1FF", "0xCAFE"}}}}}};
    if (faulty) board["faults"] = {{"rlc_silent", true}, {"efuse_never_done", true}, {"vblank_stuck", true}};
    Board(board);
    Set(0x7C4, 2);
    EXPECT_EQ(Get(0x7C4), 2u);
    Advance(sim::Microseconds(10));
    EXPECT_EQ(Get(0x7C4), faulty ? 2u : 0x12u);
    Set(0x7C4, 0);
    EXPECT_EQ(Get(0x7C4), 0u) << "another request clears the answer";

    Set(0x110, 0x1FF << 4);
    Set(0x110, 0x1FF << 4 | 4);
    EXPECT_EQ(Get(0x11C) & 0x80, 0u);
    Advance(sim::Microseconds(10));
    EXPECT_EQ(Get(0x11C) & 0x80, faulty ? 0u : 0x80u);
    EXPECT_EQ(Get(0x13C), faulty ? 0u : 0xCAFEu);

    // Display 2 is on, display 1 off: only D2CRTC_STATUS shows the blank,
    // in the last 1.5 ms of each frame.
    const uint64_t frame = 1'000'000'000 / 60;
    Advance(frame - (*m_)->clock().Now() % frame - sim::Microseconds(1600));
    EXPECT_EQ(Get(0x689C) & 1, 0u);
    Advance(sim::Microseconds(200));
    EXPECT_EQ(Get(0x689C) & 1, faulty ? 0u : 1u);
    EXPECT_EQ(Get(0x609C) & 1, 0u);
  }
}

}  // namespace
