// The PCI Express link of a talmo chip on virtual time: a speed change
// through port register 0xA4 is busy for 1 ms and then shows in the
// adapter's Link Status; a width change leaves the adapter answering all
// ones, register reads included, until the link is back.

#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using testing_support::AdapterEntry;
using testing_support::InstalledMachine;
using testing_support::MachineWith;

namespace {

constexpr uint64_t kRegisters = 0xFD000000;

class PcieLinkSpeed : public ::testing::Test {
 protected:
  void Board(const nlohmann::json& changes) {
    nlohmann::json entry = AdapterEntry({{"device", "0x9500"}, {"chip", "talmo"}});
    entry.merge_patch(changes);
    m_.emplace(MachineWith({entry}));
  }
  void Set(uint32_t reg, uint32_t value) { (*m_)->MemoryWrite(kRegisters + reg, value, 4); }
  uint32_t Get(uint32_t reg) { return (*m_)->MemoryRead(kRegisters + reg, 4); }
  uint32_t Port(uint32_t index) {
    Set(0x38, index);
    return Get(0x3C);
  }
  void SetPort(uint32_t index, uint32_t value) {
    Set(0x38, index);
    Set(0x3C, value);
  }
  void Advance(uint64_t ns) { (*m_)->clock().Advance(ns); }
  // Link Status bits 0-3 of the adapter's PCI Express capability.
  uint32_t Speed() {
    auto& pci = (*m_)->pci();
    for (uint32_t cap = pci.ConfigRead(1, 0, 0x34, 1); cap != 0; cap = pci.ConfigRead(1, 0, cap + 1, 1)) {
      if (pci.ConfigRead(1, 0, cap, 1) == 0x10) return pci.ConfigRead(1, 0, cap + 0x12, 2) & 0xF;
    }
    return 0;
  }

  std::optional<InstalledMachine> m_;
};

TEST_F(PcieLinkSpeed, ASpeedChangeIsBusyForAMillisecondAndEndsAtTheSpeedBothEndsAllow) {
  struct Case {
    const char* name;
    uint32_t powerOn;   // port 0xA4
    int maxSpeed;
    bool neverTrains;
    uint32_t speed;     // after bit 0 is set
  };
  const Case cases[] = {
      {"both ends gen 2", 0x1800000, 2, false, 2},
      {"partner without gen 2", 0x0800000, 2, false, 1},
      {"capped by the link capabilities", 0x1800000, 1, false, 1},
      {"gen2_never_trains", 0x1800000, 2, true, 1},
  };
  for (const Case& c : cases) {
    nlohmann::json board = {{"pcie_link", {{"port", {{"0xA4", c.powerOn}}}}},
                            {"capabilities", {"pm", {{"id", "pcie"}, {"max_speed", c.maxSpeed}, {"speed", 1}}}}};
    if (c.neverTrains) board["faults"] = {{"gen2_never_trains", true}};
    Board(board);
    EXPECT_EQ(Speed(), 1u) << c.name;
    SetPort(0xA4, 0x1000);  // bits 12-13 plain, bit 0 unchanged: no change
    EXPECT_EQ(Port(0xA4), 0x1000u | c.powerOn) << c.name;
    SetPort(0xA4, 0x1001 & ~c.powerOn);  // bits 23-24 read only
    EXPECT_EQ(Port(0xA4), 0x1801u | c.powerOn) << c.name << ": busy";
    Advance(sim::Microseconds(990));
    EXPECT_EQ(Port(0xA4) & 0x800, 0x800u) << c.name;
    EXPECT_EQ(Speed(), 1u) << c.name;
    Advance(sim::Microseconds(20));
    EXPECT_EQ(Port(0xA4) & 0x800, c.neverTrains ? 0x800u : 0u) << c.name;
    EXPECT_EQ(Speed(), c.speed) << c.name;
  }
}

TEST_F(PcieLinkSpeed, ARequestRetrainsAtTheTargetSpeed) {
  Board({{"pcie_link", {{"port", {{"0xA4", "0x1800001"}}}}},
         {"capabilities", {"pm", {{"id", "pcie"}, {"max_speed", 2}, {"speed", 1}}}}});
  SetPort(0xA4, 0x1800081);
  EXPECT_EQ(Port(0xA4) & 0x800, 0x800u);
  Advance(sim::Milliseconds(1) + 1000);
  EXPECT_EQ(Speed(), 2u);
  SetPort(0xA4, 0x1800080);  // bit 0 cleared with the request: back to 2.5 GT/s
  Advance(sim::Milliseconds(1) + 1000);
  EXPECT_EQ(Port(0xA4), 0x1800080u);
  EXPECT_EQ(Speed(), 1u);
}

TEST_F(PcieLinkSpeed, RegisterReadsGiveAllOnesWhileAWidthChangeRetrainsTheLink) {
  Board({{"pcie_link", {{"retrain_us", 500}}}, {"registers", {{"0x70C", "0x5"}}}});
  EXPECT_EQ(Get(0x70C) & 0xF, 0x5u);
  SetPort(0xA2, 0x103);
  EXPECT_EQ(Get(0x70C), 0xFFFFFFFFu);
  Advance(sim::Microseconds(490));
  EXPECT_EQ(Get(0x70C), 0xFFFFFFFFu);
  Advance(sim::Microseconds(20));
  EXPECT_EQ(Get(0x70C) & 0xF, 0x5u);
}

}  // namespace
