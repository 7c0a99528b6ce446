// Register access of the library: the write ring on a fake host, the
// index/data pair and the BIOS-event hooks on a talmo sim adapter through
// the device-library host.

#include <gtest/gtest.h>

#include <cstring>

#include "power/support/FakeKeciHost.h"
#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "devlib/devices/Tool.h"
#include "power/readers/KHM_BiosEvents.h"
#include "power/core/KHM_RegisterAccess.h"

namespace {

using power_test::FakeKeciHost;
using power_test::Machine;
using power_test::RegisterBase;

// A zeroed manager with no context; the fake host answers its register calls.
KHM_HwMgr Manager() {
  KHM_HwMgr hwMgr;
  std::memset(&hwMgr, 0, sizeof hwMgr);
  return hwMgr;
}

// KT_RegisterWriteRingSize sets the ring to four entries. Each write reaches the host and is also
// kept in the ring as an (offset, value) pair at words 2e and 2e+1. The position is advanced
// before each store, so after six writes it is back at 2 and entry 0 holds the fourth write
// (0x103).
TEST(RegisterWriteRing, AFourEntryRingKeepsTheLastFourOfSixWrites) {
  FakeKeciHost host;
  host.keys["KT_RegisterWriteRingSize"] = 4;
  KHM_HwMgr hwMgr = Manager();
  ASSERT_EQ(KHM_RegAccessInitialize(&hwMgr), KT_Result_OK);
  ASSERT_EQ(hwMgr.registerWriteRingSize, 4u);
  for (uint32_t i = 0; i < 6; ++i) KHM_WriteRegister(&hwMgr, 0x100 + i, 0xA0 + i);
  EXPECT_EQ(host.writes.size(), 6u);
  EXPECT_EQ(hwMgr.registerWriteRingPosition, 2u);
  // Entries 1, 2, 3, 0, 1, 2 in turn.
  const uint32_t expected[4][2] = {{0x103, 0xA3}, {0x104, 0xA4}, {0x105, 0xA5}, {0x102, 0xA2}};
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(hwMgr.registerWriteRing[2 * e], expected[e][0]) << e;
    EXPECT_EQ(hwMgr.registerWriteRing[2 * e + 1], expected[e][1]) << e;
  }
  // Uninitializing frees the ring and nulls the pointer, and it balances the fake host's
  // allocation count.
  EXPECT_EQ(KHM_RegAccessUninitialize(&hwMgr), KT_Result_OK);
  EXPECT_EQ(hwMgr.registerWriteRing, nullptr);
  EXPECT_EQ(host.allocations, host.releases);
}

// Each ring entry holds two 32-bit words, so 0x20000000 entries need 0x20000000 * 8 = 0x100000000
// bytes. That does not fit in 32 bits. Initialization still returns OK, but the ring stays off,
// nothing is allocated and a warning is traced.
TEST(RegisterWriteRing, ASizeWhoseBytesOverflowLeavesTheRingOffWithAWarning) {
  FakeKeciHost host;
  host.keys["KT_RegisterWriteRingSize"] = 0x20000000;
  KHM_HwMgr hwMgr = Manager();
  EXPECT_EQ(KHM_RegAccessInitialize(&hwMgr), KT_Result_OK);
  EXPECT_EQ(hwMgr.registerWriteRing, nullptr);
  EXPECT_EQ(hwMgr.registerWriteRingSize, 0u);
  EXPECT_EQ(host.allocations, 0);
  EXPECT_NE(host.Traces().find("Register write ring size is too large"), std::string::npos) << host.Traces();
  KHM_WriteRegister(&hwMgr, 0x10, 1);  // no ring to step
  EXPECT_EQ(host.writes.size(), 1u);
}

// A null manager reads 0 even though the host register holds 7, writes nothing and fails
// initialization with its assertion.
TEST(RegisterWriteRing, ANullManagerReadsZeroAndWritesNothing) {
  FakeKeciHost host;
  host.registers[0x10] = 7;
  EXPECT_EQ(KHM_ReadRegister(nullptr, 0x10), 0u);
  KHM_WriteRegister(nullptr, 0x10, 1);
  EXPECT_TRUE(host.writes.empty());
  EXPECT_EQ(KHM_RegAccessInitialize(nullptr), KT_Result_Failed);
  EXPECT_NE(host.Traces().find("Assertion '(NULL != pHwMgr)' has failed: Invalid Hardware Manager!"),
            std::string::npos);
}

class OnTheBoard : public ::testing::Test {
 protected:
  // Null installs the default device-library host, so register calls reach the simulated board
  // selected here.
  OnTheBoard() {
    KECI_SetHost(nullptr);
    power_test::LogAssertions();
    power_test::Select(power_test::kBoard);
    hwMgr_ = Manager();
    hwMgr_.pKECI = &context_;
  }
  // The memory log belongs to the shared machine. It is turned off and emptied so the next test
  // starts without entries from this one.
  ~OnTheBoard() override {
    Machine().memory_log().Enable(false);
    Machine().memory_log().Clear();
  }
  // These helpers go straight to the device and bypass the library, so they set up and check
  // registers independently of the code under test.
  uint32_t Read(uint32_t offset) { return power_test::Device(power_test::kBoard).ReadReg32(offset); }
  void Write(uint32_t offset, uint32_t value) { power_test::Device(power_test::kBoard).WriteReg32(offset, value); }

  KECI_Context context_{};
  KHM_HwMgr hwMgr_;
};

// Register 0xE sits at byte offset 0xE * 4 = 0x38 and the data register follows it at 0x3C. Only
// accesses inside the board's 0x20000-byte register window are kept. The expected sequence is
// exactly one index write of 0xA2, then one data read whose value is the result.
TEST_F(OnTheBoard, AnIndirectReadWritesTheIndexThenReadsTheDataRegister) {
  Machine().memory_log().Clear();
  Machine().memory_log().Enable(true);
  const uint32_t value = KHM_ReadIndirectRegister(&hwMgr_, 0xE, 0xA2);
  Machine().memory_log().Enable(false);
  std::vector<sim::Access> accesses;
  for (const sim::Access& a : Machine().memory_log().entries()) {
    if (a.address >= RegisterBase(power_test::kBoard) && a.address < RegisterBase(power_test::kBoard) + 0x20000) {
      accesses.push_back(a);
    }
  }
  ASSERT_EQ(accesses.size(), 2u);
  EXPECT_EQ(accesses[0].kind, sim::Access::Kind::MemoryWrite);
  EXPECT_EQ(accesses[0].address, RegisterBase(power_test::kBoard) + 0x38);
  EXPECT_EQ(accesses[0].value, 0xA2u);
  EXPECT_EQ(accesses[1].kind, sim::Access::Kind::MemoryRead);
  EXPECT_EQ(accesses[1].address, RegisterBase(power_test::kBoard) + 0x3C);
  EXPECT_EQ(accesses[1].value, value);
}

TEST_F(OnTheBoard, WaitsTakeTheValueBeforeTheMask) {
  // Scratch register 1 (index 0x2141) holds 0xF: against value 5 with mask 4
  // it matches at once, against value 4 with mask 5 (the pair swapped) never.
  // The indirect waits reach it through MM_INDEX / MM_DATA (indexes 0 and 1).
  struct Case {
    const char* what;
    void (*wait)(KHM_HwMgr*);
    bool endsAtOnce;
  };
  const Case cases[] = {
      {"equal", [](KHM_HwMgr* m) { KHM_WaitOnRegister(m, 0x2141, 5, 4); }, true},
      {"unequal", [](KHM_HwMgr* m) { KHM_WaitForRegisterUnequal(m, 0x2141, 5, 4); }, false},
      {"indirect equal", [](KHM_HwMgr* m) { KHM_WaitOnIndirectRegister(m, 0, 0x8504, 5, 4); }, true},
      {"indirect unequal", [](KHM_HwMgr* m) { KHM_WaitForIndirectRegisterUnequal(m, 0, 0x8504, 5, 4); }, false},
  };
  // Byte offset 0x8504 is 0x2141 * 4, the scratch register that both the direct and the indirect
  // waits reach.
  Write(0x8504, 0xF);
  for (const Case& c : cases) {
    const uint64_t start = Machine().clock().Now();
    c.wait(&hwMgr_);
    const uint64_t spent = Machine().clock().Now() - start;
    // A wait that matches at once finishes in under 10000000 clock units. A wait whose condition
    // never holds runs for at least 1000000000.
    if (c.endsAtOnce) {
      EXPECT_LT(spent, 10000000u) << c.what;
    } else {
      EXPECT_GE(spent, 1000000000u) << c.what;
    }
  }
}

// Byte offsets of scratch registers 0, 2 and 6 on the board, as the BIOS-event calls read them.
constexpr uint32_t kScratch0 = 0x1724;
constexpr uint32_t kScratch2 = 0x172C;
constexpr uint32_t kScratch6 = 0x173C;

// Each field of the event info is taken from bits of the three scratch registers. For example,
// bits 8-15 of 0x04003400 give the scratch 2 code 0x34. Scratch 0 is never written back. The call
// clears only bit 28 of scratch 2 and bits 30, 28 and 10 of scratch 6 (mask 0x50000400).
TEST_F(OnTheBoard, BiosEventsAreReadAndOnlyTheirBitsAcknowledged) {
  struct Case {
    uint32_t s0, s2, s6;
    KHM_BiosEventInfo info;
  };
  const Case cases[] = {
      // Code 5 is outside 1..3: code 0 and scratch 6 bit 28 dropped.
      {0xA8000000, 0xFFFFFFFF, 0xFFFFFFFF, {1, 1, 0, 0, 1, 1, 0xFF, 1}},
      {0x40000000, 0x04003400, 0x10000000, {0, 0, 1, 1, 0, 1, 0x34, 0}},
      {0x60000000, 0x10000000, 0x40000400, {1, 0, 0, 2, 1, 0, 0, 1}},
      {0x04000000, 0, 0, {0, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Write(kScratch0, c.s0);
    Write(kScratch2, c.s2);
    Write(kScratch6, c.s6);
    KHM_BiosEventInfo info;
    // Filling the info with 0x5A first makes any field the call leaves unwritten fail its check.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(KhwTX10_GetBiosEventInfo(&hwMgr_, &info), KT_Result_OK);
    EXPECT_EQ(info.scratch6Bit10, c.info.scratch6Bit10) << std::hex << c.s0;
    EXPECT_EQ(info.scratch0Bits26To28, c.info.scratch0Bits26To28) << std::hex << c.s0;
    EXPECT_EQ(info.scratch6Bit28, c.info.scratch6Bit28) << std::hex << c.s0;
    EXPECT_EQ(info.scratch0Code, c.info.scratch0Code) << std::hex << c.s0;
    EXPECT_EQ(info.scratch2Bit28, c.info.scratch2Bit28) << std::hex << c.s0;
    EXPECT_EQ(info.scratch2Bits26To27, c.info.scratch2Bits26To27) << std::hex << c.s0;
    EXPECT_EQ(info.scratch2Code, c.info.scratch2Code) << std::hex << c.s0;
    EXPECT_EQ(info.scratch6Bit30, c.info.scratch6Bit30) << std::hex << c.s0;
    EXPECT_EQ(Read(kScratch0), c.s0);
    EXPECT_EQ(Read(kScratch2), c.s2 & ~0x10000000u);
    EXPECT_EQ(Read(kScratch6), c.s6 & ~0x50000400u);
  }
}

// Flag 0 clears only bit 29, so 0xFFFFFFFF becomes 0xDFFFFFFF. Flag 3 sets only that bit, so
// 0x4200 becomes 0x20004200. The event code is bits 8-15, which gives 0x42 here.
TEST_F(OnTheBoard, TheLibraryFlagIsBit29OfScratch2AndTheCodeBits8To15) {
  Write(kScratch2, 0xFFFFFFFF);
  EXPECT_EQ(KhwTX10_WriteBiosEventFlag(&hwMgr_, 0), KT_Result_OK);
  EXPECT_EQ(Read(kScratch2), 0xDFFFFFFFu);
  Write(kScratch2, 0x00004200);
  EXPECT_EQ(KhwTX10_WriteBiosEventFlag(&hwMgr_, 3), KT_Result_OK);
  EXPECT_EQ(Read(kScratch2), 0x20004200u);
  EXPECT_EQ(KhwTX10_ReadBiosEventCode(&hwMgr_), 0x42u);
}

}  // namespace
