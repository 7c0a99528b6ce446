// The TN20 board's north bridge: one memory controller reached through the
// bridge's pair and the chip's own, its clock switch, the HyperTransport
// link that takes new settings after a pulse, the hidden second function,
// and the chip's throttle counters; with the bridge's faults.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "sim/pci/NorthBridge.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using testing_support::AdapterEntry;
using testing_support::InstalledMachine;
using testing_support::MachineWith;

namespace {

// Adapter register window; kChipIndex and kChipData are the chip's index/data pair to the memory
// controller within it.
constexpr uint64_t kRegisters = 0xFD000000;
constexpr uint32_t kChipIndex = 0x28F8;
constexpr uint32_t kChipData = 0x28FC;

// m_ is empty until Board builds a machine, so every helper needs Board called first.
class SidePortMc : public ::testing::Test {
 protected:
  // The adapter patch merges into the adapter entry and the bridge patch into the PCI entry at
  // 00:00.0.
  void Board(const nlohmann::json& bridge = nlohmann::json::object(), const nlohmann::json& adapter = {}) {
    nlohmann::json entry = AdapterEntry({{"device", "0x9610"}, {"chip", "talmo"}});
    if (!adapter.is_null()) entry.merge_patch(adapter);
    nlohmann::json document = MachineWith({entry});
    for (nlohmann::json& device : document["pci"]) {
      if (device["address"] == "00:00.0") device.merge_patch(bridge);
    }
    m_.emplace(document);
  }
  sim::NorthBridge& Bridge() { return dynamic_cast<sim::NorthBridge&>(*(*m_)->pci().Find(0, 0)); }
  void Set(uint32_t reg, uint32_t value) { (*m_)->MemoryWrite(kRegisters + reg, value, 4); }
  uint32_t Get(uint32_t reg) { return (*m_)->MemoryRead(kRegisters + reg, 4); }
  // A chip write needs bit 9 in the index; resetting the index to 0 afterwards drops it again.
  void ChipMc(uint32_t reg, uint32_t value) {
    Set(kChipIndex, reg | 0x200);
    Set(kChipData, value);
    Set(kChipIndex, 0);
  }
  uint32_t ChipMc(uint32_t reg) {
    Set(kChipIndex, reg);
    return Get(kChipData);
  }
  // Link registers go through the bridge's link pair with 0x100 ORed into the index.
  uint32_t Link(uint32_t reg) {
    Bridge().ConfigWrite(sim::NorthBridge::kLinkIndex, reg | 0x100, 4);
    return Bridge().ConfigRead(sim::NorthBridge::kLinkData, 4);
  }
  // Nanoseconds: 10'000 is the 10 µs a clock switch stays busy.
  void Advance(uint64_t ns) { (*m_)->clock().Advance(ns); }

  std::optional<InstalledMachine> m_;
};

TEST_F(SidePortMc, TheChipAndTheBridgeReachOneController) {
  Board({{"mc", {{"0xA0", "0x1234"}}}});
  EXPECT_EQ(ChipMc(0xA0), 0x1234u);
  ChipMc(0xC4, 0xCAFE);
  EXPECT_EQ(Bridge().Mc(0xC4), 0xCAFEu);
  Set(kChipIndex, 0xC4);
  Set(kChipData, 0xBAD);
  EXPECT_EQ(Bridge().Mc(0xC4), 0xCAFEu) << "no write without bit 9";
  // The bridge's own pair also needs bit 9 to write, and the chip reads that write back.
  Bridge().ConfigWrite(sim::NorthBridge::kIndex, 0xC5 | 0x200, 4);
  Bridge().ConfigWrite(sim::NorthBridge::kData, 0x77, 4);
  EXPECT_EQ(ChipMc(0xC5), 0x77u);
}

TEST_F(SidePortMc, ASwitchIsBusyFor10UsThenTheStatusFollowsUnlessAFaultHoldsIt) {
  struct Case {
    const char* fault;
    bool busyEnds;
    bool moves;
  };
  for (const Case& c : {Case{"", true, true}, Case{"mclk_switch_stuck", true, false},
                        Case{"mc_busy_stuck", false, false}}) {
    SCOPED_TRACE(c.fault);
    nlohmann::json faults = nlohmann::json::object();
    if (*c.fault != 0) faults[c.fault] = true;
    Board({{"faults", faults}});
    // Writing 3 to register 9 starts a switch: bit 6 of register 9 shows busy, and bit 3 of
    // register 0 shows the new state only after 10 µs.
    ChipMc(9, 0x3);
    EXPECT_EQ(ChipMc(9) & 0x40, 0x40u);
    EXPECT_EQ(ChipMc(0) & 8, 0u);
    Advance(10'000);
    EXPECT_EQ(ChipMc(9) & 0x40, c.busyEnds ? 0u : 0x40u);
    EXPECT_EQ(ChipMc(0) & 8, c.moves ? 8u : 0u);
  }
}

TEST_F(SidePortMc, TheLinkTakesRegister29After20UsOfTheEndOfAPulse) {
  for (bool stuck : {false, true}) {
    SCOPED_TRACE(stuck);
    Board(stuck ? nlohmann::json{{"faults", {{"ht_link_stuck", true}}}} : nlohmann::json::object());
    // Settings 5 and 9 go in register 29; bits 20–21 of register 2C set the pulse, which ends only
    // when 2C is cleared.
    ChipMc(0x29, 5u << 5 | 9u << 11);
    ChipMc(0x2C, 3u << 20);
    Advance(100'000);
    EXPECT_EQ(Link(0x51), 0u) << "the pulse has not ended";
    ChipMc(0x2C, 0);
    // Register 29 is cleared after the pulse ends, yet the link still gets 5 and 9, so they were
    // taken when 2C was cleared.
    ChipMc(0x29, 0);
    Advance(19'000);
    EXPECT_EQ(Link(0x51), 0u);
    Advance(1'000);
    EXPECT_EQ(Link(0x51), stuck ? 0u : (5u << 4 | 5u << 7 | 9u << 10));
  }
}

TEST_F(SidePortMc, TheHiddenFunctionAnswersOnlyWhileTheBridgeOpensIt) {
  Board();
  sim::PciFunction* hidden = (*m_)->pci().Find(0, 1);
  ASSERT_NE(hidden, nullptr);
  // Closed, the function reads all ones and drops writes.
  EXPECT_EQ(hidden->ConfigRead(0, 4), 0xFFFFFFFFu);
  hidden->ConfigWrite(0xD8, 0x55, 4);
  Bridge().ConfigWrite(sim::NorthBridge::kFunction3Access, 1, 4);
  EXPECT_EQ(hidden->ConfigRead(0, 2), Bridge().ConfigRead(0, 2));
  EXPECT_EQ(hidden->ConfigRead(0xD8, 4), 0u) << "the write while closed was lost";
  hidden->ConfigWrite(0xD8, 0x55, 4);
  EXPECT_EQ(hidden->ConfigRead(0xD8, 4), 0x55u);
  // Register 0x74 takes writes only while bit 23 of 0x70 is set.
  Bridge().ConfigWrite(0x70, 0x0C | 1u << 23, 4);
  Bridge().ConfigWrite(0x74, 0x6, 4);
  Bridge().ConfigWrite(0x70, 0x0C, 4);
  Bridge().ConfigWrite(0x74, 0x1, 4);
  EXPECT_EQ(Bridge().ConfigRead(0x74, 4), 0x6u) << "no write without bit 23";
}

TEST_F(SidePortMc, TheThrottleCountersFollowTheBoardsActivity) {
  Board(nlohmann::json::object(), {{"dpm", {{"activity_percent", 25}}}});
  Set(0x3040, 0x100);
  Set(0x3048, 0x200);
  EXPECT_EQ(Get(0x3074) & 0xFFF, 0x140u);
  // 75 is 100 minus the 25 percent activity: 27000 × 75 / 100 = 20250.
  EXPECT_EQ(Get(0x307C) & 0xFFFFFF, 27000u * 75 / 100);
  Set(0x3074, 0);
  EXPECT_EQ(Get(0x3074) & 0xFFF, 0x140u) << "read only";
}

}  // namespace
