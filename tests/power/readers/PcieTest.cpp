// The library's PCI Express helpers on talmo sim adapters through the
// device-library host: the link width through port register 0xA2 with the
// adapter's Link Status following a retrain, bus parameters from the PCI
// Express capability, the prefetchable BAR found, cleared and restored, and
// capability walks over broken lists.

#include <gtest/gtest.h>

#include "power/support/ReaderBios.h"
#include "devlib/devices/Tool.h"
#include "power/core/KECI_Host.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/readers/KTPCIeBus.h"
#include "power/readers/KT_PCIeLanes.h"

namespace {

using power_test::Logged;
using power_test::LogMark;
using power_test::Machine;
using power_test::Slot;

class Pcie : public ::testing::Test {
 protected:
  Pcie() {
    KECI_SetHost(nullptr);
    power_test::LogAssertions();
  }
  // Turns the config log off and empties it so no test inherits recorded accesses.
  ~Pcie() override {
    Machine().pci().config_log().Enable(false);
    Machine().pci().config_log().Clear();
  }
  // Every slot shares one bound manager; selecting the slot is what redirects its accesses.
  KHM_HwMgr* On(Slot slot) {
    power_test::Select(slot);
    return &hwMgr_;
  }
  uint32_t PortWidth(KHM_HwMgr* hwMgr) { return KHM_ReadIndirectRegister(hwMgr, 0xE, 0xA2); }
  // Lets a retrain end (2 ms by default).
  void Wait() { KECI_Delay(&context_, 3000); }

  KECI_Context context_{};
  KHM_HwMgr hwMgr_ = power_test::BoundManager(context_);
};

TEST_F(Pcie, LaneWidthsGoThroughThePortRegisterAndLinkStatusFollows) {
  // The narrow-link slot runs 8 of 16 lanes at 2500.
  KHM_HwMgr* hwMgr = On(power_test::kNarrowLink);
  KHM_BusParameters bus{};
  ASSERT_EQ(KTPCIeBus_GetBusParameters(hwMgr, &bus), KT_Result_OK);
  EXPECT_EQ(bus.busSpeed, 2500u);
  EXPECT_EQ(bus.currentLanes, 8u);
  EXPECT_EQ(bus.maximumLanes, 16u);

  // Register bits outside the width fields must survive every lane request.
  KHM_WriteIndirectRegister(hwMgr, 0xE, 0xA2, 0x0000E600);  // bits the request must keep
  LogMark refused;
  // 12, 3 and 17 are absent from the supported-width table, while 0 and -4 fail the positive
  // check. No refused request touches the register.
  for (int32_t lanes : {12, 0, 3, 17, -4}) EXPECT_EQ(KT_TX10_SetPCIeLaneWidth(hwMgr, lanes), KT_Result_Failed) << lanes;
  EXPECT_TRUE(Logged(refused, "Assertion 'KT_TX10_LanesSupported[numLanes]' has failed: Invalid PCIe lane width!"));
  EXPECT_TRUE(Logged(refused, "Assertion '(0 < numLanes)' has failed: Invalid PCIe lane width!"));
  EXPECT_EQ(PortWidth(hwMgr), 0x0000E600u);

  struct Case {
    uint32_t lanes, code;
  };
  // Lane counts map to width codes 4→3, 16→6 and 1→1. The running width appears in bits 4-6 only
  // after the retrain, hence the Wait.
  for (const Case& c : {Case{4, 3}, Case{16, 6}, Case{1, 1}}) {
    const uint32_t table[1] = {c.lanes};
    KHM_RuntimeTable runtime{};
    // The function list ends at nullptr; table[0] is the lane count the table function reads.
    KHM_TableFunction list[] = {TF_KT_TX10_SetPCIeLaneWidth, nullptr};
    runtime.functionList = list;
    ASSERT_EQ(KHM_RunTable(hwMgr, &runtime, table, nullptr, nullptr), KT_Result_OK);
    Wait();
    // Requested code, bit 7 kept, bit 8 (the start) reads 0, the running width in bits 4-6.
    EXPECT_EQ(PortWidth(hwMgr), 0x0000E600u | c.code | 0x80u | c.code << 4) << c.lanes;
    EXPECT_EQ(KT_TX10_GetPCIeLaneWidth(hwMgr), c.lanes);
    ASSERT_EQ(KTPCIeBus_GetBusParameters(hwMgr, &bus), KT_Result_OK);
    EXPECT_EQ(bus.currentLanes, c.lanes);
    EXPECT_EQ(bus.maximumLanes, 16u);
  }
  // Restores the slot's starting width of 8 lanes for later tests.
  ASSERT_EQ(KT_TX10_SetPCIeLaneWidth(hwMgr, 8), KT_Result_OK);
  Wait();
}

TEST_F(Pcie, WidthCodesMapToLanes) {
  KHM_HwMgr* hwMgr = On(power_test::kBoard);
  // Codes 0 and 6 both mean 16 lanes, code 5 means 12, and code 7 maps to 0.
  const uint32_t lanes[8] = {16, 1, 2, 4, 8, 12, 16, 0};
  const uint32_t saved = PortWidth(hwMgr);
  for (uint32_t code = 0; code < 8; ++code) {
    // Bits 4-6 are the chip's; without bit 8 a write leaves them.
    KHM_WriteIndirectRegister(hwMgr, 0xE, 0xA2, code | 0x100);
    Wait();
    EXPECT_EQ(KT_TX10_GetPCIeLaneWidth(hwMgr), lanes[code]) << code;
  }
  // Retrains back to the width that was running before, taken from bits 4-6 of the saved value.
  KHM_WriteIndirectRegister(hwMgr, 0xE, 0xA2, (saved >> 4 & 7) | 0x100);
  Wait();
}

TEST_F(Pcie, ALinkSpeedOtherThan1Or2Fails) {
  KHM_HwMgr* hwMgr = On(power_test::kFastLink);
  // Nonzero start values show that a failed read clears every field.
  KHM_BusParameters bus{1, 2, 3};
  LogMark mark;
  EXPECT_EQ(KTPCIeBus_GetBusParameters(hwMgr, &bus), KT_Result_Failed);
  EXPECT_TRUE(Logged(mark, "Invalid PCIe link speed."));
  EXPECT_EQ(bus.busSpeed, 0u);
  EXPECT_EQ(bus.currentLanes, 0u);
  EXPECT_EQ(bus.maximumLanes, 0u);
}

TEST_F(Pcie, BrokenCapabilityListsEndTheWalk) {
  // A self-loop, a cycle and a pointer into the header must each stop the walk with a failure and
  // leave `offset` untouched.
  for (Slot slot : {power_test::kSelfLoop, power_test::kCycle, power_test::kIntoHeader}) {
    KHM_HwMgr* hwMgr = On(slot);
    uint32_t offset = 0xFFFF;
    EXPECT_EQ(KTPCIeBus_FindCapability(hwMgr, 0, 0x10, &offset), KT_Result_Failed) << slot;
    EXPECT_EQ(offset, 0xFFFFu);
    KHM_BusParameters bus{};
    EXPECT_EQ(KTPCIeBus_GetBusParameters(hwMgr, &bus), KT_Result_Failed) << slot;
  }
  uint32_t offset = 0;
  EXPECT_EQ(KTPCIeBus_FindCapability(On(power_test::kBoard), 0, 0x01, &offset), KT_Result_OK);
  EXPECT_EQ(offset, 0x40u);
  EXPECT_EQ(KTPCIeBus_FindCapability(On(power_test::kBoard), 0, 0x05, &offset), KT_Result_Failed);
  KTPCIeBus_BridgeWidthRequest request{On(power_test::kBoard), 0, 0};
  KTPCIeBus_GetBridgeMaximumLinkWidth(&request);
  EXPECT_EQ(request.result, KT_Result_OK);
  EXPECT_EQ(request.width, 16u);
}

int ConfigWrites(Slot slot) {
  int n = 0;
  for (const sim::Access& a : Machine().pci().config_log().entries()) {
    // Masking the low 12 bits compares only the function's config base, so every register write of
    // that slot counts.
    n += a.kind == sim::Access::Kind::ConfigWrite && (a.address & ~0xFFFull) == power_test::ConfigAddress(slot);
  }
  return n;
}

TEST_F(Pcie, ThePrefetchableBarIsFoundClearedAndRestored) {
  struct Case {
    Slot slot;
    uint32_t registerIndex;
    uint8_t is64Bit;
  };
  // The board has a 64-bit prefetchable BAR at 0x10, and the narrow link a 32-bit one at 0x14.
  for (const Case& c : {Case{power_test::kBoard, 0x10, 1}, Case{power_test::kNarrowLink, 0x14, 0}}) {
    KHM_HwMgr* hwMgr = On(c.slot);
    uint32_t low = 0, high = 0;
    ToolReadPCIConfig(1, static_cast<uint8_t>(c.slot), 0, c.registerIndex, &low);
    ToolReadPCIConfig(1, static_cast<uint8_t>(c.slot), 0, c.registerIndex + 4, &high);
    KTPCIeBus_BaseAddress found{};
    ASSERT_EQ(KTPCIeBus_GetPrefetchableMemoryBaseAddress(hwMgr, &found), KT_Result_OK) << c.slot;
    EXPECT_EQ(found.registerIndex, c.registerIndex);
    EXPECT_EQ(found.is64Bit, c.is64Bit);
    EXPECT_EQ(found.lowDword, low);
    EXPECT_EQ(found.highDword, c.is64Bit ? high : 0u);

    // The log is cleared and enabled here so that only the clear and restore writes are counted.
    Machine().pci().config_log().Clear();
    Machine().pci().config_log().Enable(true);
    KTPCIeBus_BaseAddress cleared = found;
    cleared.lowDword = cleared.highDword = 0;
    ASSERT_EQ(KTPCIeBus_SetBaseAddress(hwMgr, &cleared), KT_Result_OK);
    uint32_t now = 1;
    ToolReadPCIConfig(1, static_cast<uint8_t>(c.slot), 0, c.registerIndex, &now);
    // The low four bits are BAR type bits, so only the address bits are expected to be zero.
    EXPECT_EQ(now & ~0xFu, 0u);
    ASSERT_EQ(KTPCIeBus_SetBaseAddress(hwMgr, &found), KT_Result_OK);
    ToolReadPCIConfig(1, static_cast<uint8_t>(c.slot), 0, c.registerIndex, &now);
    EXPECT_EQ(now, low);
    // Each set writes one dword per BAR register, so two sets make 4 writes for a 64-bit BAR and 2
    // for a 32-bit one.
    EXPECT_EQ(ConfigWrites(c.slot), c.is64Bit ? 4 : 2);
  }

  Machine().pci().config_log().Clear();
  // A 64-bit BAR at 0x24 would need its high dword past the last BAR, and 0x0C lies below the
  // first, so both are refused.
  KTPCIeBus_BaseAddress last{0, 0, 0x24, 1};
  LogMark mark;
  EXPECT_EQ(KTPCIeBus_SetBaseAddress(On(power_test::kBoard), &last), KT_Result_Failed);
  EXPECT_TRUE(Logged(mark, "Invalid Base Address Register."));
  last.registerIndex = 0x0C;
  last.is64Bit = 0;
  EXPECT_EQ(KTPCIeBus_SetBaseAddress(On(power_test::kBoard), &last), KT_Result_Failed);
  // Neither refused request may write config space.
  EXPECT_EQ(ConfigWrites(power_test::kBoard), 0);
}

}  // namespace
