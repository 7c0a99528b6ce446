// Pad settings of each memory-controller family as the chip's registers see
// them, with the clock pulse or resynchronisation that follows, and the
// cases where the library departs from writing what it was given.

#include <gtest/gtest.h>

#include <vector>

#include "McTestMachine.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/Tool.h"

using devlib::StatusFail;
using devlib::StatusOk;
using mc_test::Chip;
using mc_test::Machine;
using mc_test::Mc;
using mc_test::Registers;

namespace {

// Byte offsets written during f, in order.
template <typename F>
std::vector<uint32_t> WrittenOffsets(int slot, F f) {
  // Clearing the log and enabling it only around f keeps the accesses made while presetting
  // registers out of the result.
  Machine().memory_log().Clear();
  Machine().memory_log().Enable(true);
  f();
  Machine().memory_log().Enable(false);
  std::vector<uint32_t> offsets;
  for (const auto& a : Machine().memory_log().entries()) {
    // Reads are skipped, while writes keep their order and duplicates. Each address becomes an
    // offset from the slot's register base, so it compares directly with the register numbers used
    // in the tests.
    if (a.kind != sim::Access::Kind::MemoryWrite) continue;
    offsets.push_back(static_cast<uint32_t>(a.address - mc_test::RegisterBase(slot)));
  }
  return offsets;
}

// A linear search, enough for the few dozen writes one call makes.
bool Contains(const std::vector<uint32_t>& offsets, uint32_t offset) {
  for (uint32_t o : offsets) {
    if (o == offset) return true;
  }
  return false;
}

TEST(TalmoPads, WriteDelayFillsEveryInstanceAndPulsesTheMemoryClock) {
  const int slot = mc_test::kTalmo;
  sim::RegisterFile& r = Registers(slot);
  r.Store(0x624, 0x12);
  unsigned dq = 5;
  const auto written = WrittenOffsets(slot, [&] {
    // dq is the fourth argument, and all four instance registers receive the same value.
    EXPECT_EQ(Mc(slot).SetWriteDelay(nullptr, nullptr, nullptr, &dq, nullptr), StatusOk);
  });
  for (uint32_t reg : {0x2758u, 0x275Cu, 0x27E0u, 0x27E4u}) EXPECT_EQ(r.Stored(reg), 0xB6Du) << std::hex << reg;
  EXPECT_TRUE(Contains(written, 0x624));
  EXPECT_EQ(r.Stored(0x624), 0x12u);  // the pulse ends with bits 16-23 clear

  // CLK, CMD and ADD share the write-control registers.
  for (uint32_t reg : {0x2728u, 0x272Cu, 0x27B0u, 0x27B4u}) r.Store(reg, 0xFFFFF000);
  unsigned clk = 1, cmd = 2, add = 3;
  EXPECT_EQ(Mc(slot).SetWriteDelay(&clk, &add, &cmd, nullptr, nullptr), StatusOk);
  for (uint32_t reg : {0x2728u, 0x272Cu, 0x27B0u, 0x27B4u}) EXPECT_EQ(r.Stored(reg), 0xFFFFF0D1u);
  int got[5] = {};
  EXPECT_EQ(Mc(slot).GetWriteDelay(&got[0], &got[1], &got[2], &got[3], &got[4]), StatusOk);
  EXPECT_EQ((std::vector<int>(got, got + 5)), (std::vector<int>{1, 3, 2, 5, 0}));
}

TEST(TalmoPads, SettingsWithoutAPulse) {
  const int slot = mc_test::kTalmo;
  sim::RegisterFile& r = Registers(slot);
  unsigned strength = 0x12;
  // Strength 0x12 goes into two fields, bits 4-11 and 16-23, so 0xF000000F becomes 0xF012012F with
  // the outer nibbles kept.
  for (uint32_t reg : {0x266Cu, 0x2670u, 0x2768u, 0x276Cu}) r.Store(reg, 0xF000000F);
  auto written = WrittenOffsets(slot, [&] {
    EXPECT_EQ(Mc(slot).SetBufferStrength(&strength, nullptr, nullptr, nullptr, nullptr), StatusOk);
  });
  for (uint32_t reg : {0x266Cu, 0x2670u, 0x2768u, 0x276Cu}) EXPECT_EQ(r.Stored(reg), 0xF012012Fu);
  // No write to 0x624 means buffer strength triggers no memory-clock pulse.
  EXPECT_FALSE(Contains(written, 0x624));

  unsigned dq = 2, qs = 1;
  EXPECT_EQ(Mc(slot).SetReceiverDuty(&dq, &qs), StatusOk);
  unsigned term = 0xA5;
  EXPECT_EQ(Mc(slot).SetTermination(nullptr, &term), StatusOk);
  unsigned impedance = 0x3F;
  EXPECT_EQ(Mc(slot).SetDriverImpedance(nullptr, &impedance, nullptr, nullptr, nullptr), StatusOk);
  // Each mask picks out only the field the matching call owns. Receiver duty DQ 2 sits in bits
  // 16-17 of the first group, termination 0xA5 in the low byte of the second, and driver impedance
  // 0x3F in bits 8-15 of the third.
  for (uint32_t reg : {0x2740u, 0x2744u, 0x27C8u, 0x27CCu}) EXPECT_EQ(r.Stored(reg) & 0x30000, 0x20000u);
  for (uint32_t reg : {0x2748u, 0x274Cu, 0x27D0u, 0x27D4u}) EXPECT_EQ(r.Stored(reg) & 0x300FF, 0x100A5u);
  for (uint32_t reg : {0x2750u, 0x2754u, 0x27D8u, 0x27DCu}) EXPECT_EQ(r.Stored(reg) & 0xFF00, 0x3F00u);
  int add = 0;
  EXPECT_EQ(Mc(slot).GetDriverImpedance(nullptr, &add, nullptr, nullptr, nullptr), StatusOk);
  EXPECT_EQ(add, 0x3F);
  int a4only = 0;
  // The fourth read-adjust output is refused on Talmo.
  EXPECT_EQ(Mc(slot).GetReadAdjust(nullptr, nullptr, nullptr, &a4only), StatusFail);
}

// The values written to the offsets during f, in order.
template <typename F>
std::vector<std::pair<uint32_t, uint32_t>> WrittenValues(int slot, const std::vector<uint32_t>& offsets, F f) {
  Machine().memory_log().Clear();
  Machine().memory_log().Enable(true);
  f();
  Machine().memory_log().Enable(false);
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const auto& a : Machine().memory_log().entries()) {
    const auto offset = static_cast<uint32_t>(a.address - mc_test::RegisterBase(slot));
    // Unlike WrittenOffsets, only writes to the listed offsets are kept, each paired with the
    // value written, so the test can check the exact sequence of values.
    if (a.kind == sim::Access::Kind::MemoryWrite && Contains(offsets, offset)) writes.emplace_back(offset, a.value);
  }
  return writes;
}

// Through the flat interface: auto-calibration off passes each of the
// group's four sequencer pad registers through 2 and then sets 1, so bit
// 12 reads 1 afterwards and the calibration engine's bit 31, cleared only
// when no group's D0_I0 register reads bit 12, stays set.
TEST(TalmoPads, AutoCalOffPassesThroughTwoAndLeavesTheEngineRunning) {
  const int slot = mc_test::kTalmo;
  DeviceData* handle = mc_test::Handle(slot);
  sim::RegisterFile& r = Registers(slot);
  // There are five groups of four sequencer pad registers, in the order of ToolMcSetAutoCal's five
  // arguments; seq[3] is the group the fourth argument controls.
  const std::vector<std::vector<uint32_t>> seq = {{0x266C, 0x2670, 0x2768, 0x276C}, {0x268C, 0x2690, 0x2788, 0x278C},
                                                  {0x2674, 0x2678, 0x2770, 0x2774}, {0x267C, 0x2680, 0x2778, 0x277C},
                                                  {0x2684, 0x2688, 0x2780, 0x2784}};
  for (const auto& group : seq) {
    // 0xFFFF0FFF leaves bits 12-15 clear, so every value the calls put there shows in the log.
    for (uint32_t reg : group) r.Store(reg, 0xFFFF0FFF);
  }
  r.Store(0x26D4, 0);
  int on = 1, off = 0;
  EXPECT_EQ(ToolMcSetAutoCal(handle, &on, &on, &on, &on, &on), StatusOk);
  // Turning every group on sets the top three bits of 0x26D4, starting from 0.
  EXPECT_EQ(r.Stored(0x26D4), 0xE0000000u);
  const auto writes =
      WrittenValues(slot, seq[3], [&] { EXPECT_EQ(ToolMcSetAutoCal(handle, nullptr, nullptr, nullptr, &off, nullptr), StatusOk); });
  std::vector<std::pair<uint32_t, uint32_t>> expected;
  // The expected sequence is all four registers with bit 13, then all four with bit 12. The other
  // groups get no write because their pointers are null.
  for (uint32_t field : {0x2000u, 0x1000u}) {
    for (uint32_t reg : seq[3]) expected.emplace_back(reg, 0xFFFF0FFF | field);
  }
  EXPECT_EQ(writes, expected);
  int cal[5] = {-1, -1, -1, -1, -1};
  EXPECT_EQ(ToolMcGetAutoCal(handle, &cal[0], &cal[1], &cal[2], &cal[3], &cal[4]), StatusOk);
  // After this call the getter reports 1 for all five groups, and 0x26D4 keeps its top bits.
  EXPECT_EQ((std::vector<int>(cal, cal + 5)), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(r.Stored(0x26D4), 0xE0000000u);

  // Every group off: bit 12 reads 1 in each, so bit 31 stays set.
  EXPECT_EQ(ToolMcSetAutoCal(handle, &off, &off, &off, &off, &off), StatusOk);
  for (const auto& group : seq) {
    for (uint32_t reg : group) EXPECT_EQ(r.Stored(reg) & 0x3000, 0x1000u) << std::hex << reg;
  }
  EXPECT_EQ(r.Stored(0x26D4), 0xE0000000u);
}

TEST(LorvinPads, TwoInstancesAndTheQuessaResynchronisation) {
  const int slot = mc_test::kLorvin;
  sim::RegisterFile& r = Registers(slot);
  r.Store(0x648, 0);
  // qs is the fifth argument, and both Lorvin instances, 0x2998 and 0x299C, receive it.
  unsigned qs = 7;
  const auto written = WrittenOffsets(slot, [&] {
    EXPECT_EQ(Mc(slot).SetWriteDelay(nullptr, nullptr, nullptr, nullptr, &qs), StatusOk);
  });
  EXPECT_EQ(r.Stored(0x2998), 0xFFFu);
  EXPECT_EQ(r.Stored(0x299C), 0xFFFu);
  EXPECT_TRUE(Contains(written, 0x2910));  // clock sync on MC4_SEQ_NPL_CTL
  EXPECT_TRUE(Contains(written, 0x2914));
  EXPECT_EQ(r.Stored(0x648), 0x40u);  // the DLL reset ends with bit 6 set
  unsigned adjust = 0x81;
  // Read adjust's second argument lands in the low byte of both instances.
  EXPECT_EQ(Mc(slot).SetReadAdjust(nullptr, &adjust, nullptr, nullptr), StatusOk);
  EXPECT_EQ(r.Stored(0x2950) & 0xFF, 0x81u);
  EXPECT_EQ(r.Stored(0x2954) & 0xFF, 0x81u);
  // The vref operation has nothing to do on this family.
  const auto none =
      WrittenOffsets(slot, [&] { EXPECT_EQ(Mc(slot).SetVref(1, nullptr, nullptr, nullptr, nullptr), StatusOk); });
  EXPECT_TRUE(none.empty());
}

class QuessaPads : public ::testing::Test {
 protected:
  devlib::CMcControl& mc = Mc(mc_test::kQuessa);
  sim::RegisterFile& r = Registers(mc_test::kQuessa);
  sim::IndexedRegisters& debug = Chip(mc_test::kQuessa).channels()->debug();
};

TEST_F(QuessaPads, WriteDelayOfTheCommandPadsKeepsTheAddressHalf) {
  // 0x12F and 0x13F take cmd in all four bytes. 0x12E and 0x13E share their low half with the
  // address pads, so only their upper half becomes 0x0505 and the preset 0x1234 stays.
  for (uint32_t index : {0x12Eu, 0x13Eu}) debug.SetValue(index, 0x1234);
  unsigned cmd = 5;
  EXPECT_EQ(mc.SetWriteDelay(nullptr, nullptr, &cmd, nullptr, nullptr), StatusOk);
  EXPECT_EQ(debug.Value(0x12F), 0x05050505u);
  EXPECT_EQ(debug.Value(0x13F), 0x05050505u);
  EXPECT_EQ(debug.Value(0x12E), 0x05051234u);
  EXPECT_EQ(debug.Value(0x13E), 0x05051234u);
  int got = 0;
  EXPECT_EQ(mc.GetWriteDelay(nullptr, nullptr, &got, nullptr, nullptr), StatusOk);
  EXPECT_EQ(got, 5);
  // Each of the four channels' FIFO control was pulsed by the clock sync.
  for (uint32_t channel = 0; channel < 4; ++channel) EXPECT_GT(Chip(mc_test::kQuessa).channels()->Writes(channel), 0u);
}

TEST_F(QuessaPads, ReadAdjustAndBufferStrength) {
  unsigned a4 = 3;
  // a4=3 is written as 0x33 in bits 20-27 of all four registers, and the getter returns that
  // field, 0x33, not the 3 passed in.
  EXPECT_EQ(mc.SetReadAdjust(nullptr, nullptr, nullptr, &a4), StatusOk);
  for (uint32_t reg : {0x2930u, 0x2934u, 0x2948u, 0x294Cu}) EXPECT_EQ((r.Stored(reg) >> 20) & 0xFF, 0x33u);
  int got = 0;
  EXPECT_EQ(mc.GetReadAdjust(nullptr, nullptr, nullptr, &got), StatusOk);
  EXPECT_EQ(got, 0x33);

  // 0x1A2B packs its high byte 0x1A and low byte 0x2B into two six-bit fields: (0x1A << 6) | 0x2B
  // = 0x6AB. That value is stored in the low twelve bits of 0x2950 and returned by the getter.
  unsigned dq = 0x1A2B;
  EXPECT_EQ(mc.SetBufferStrength(nullptr, nullptr, nullptr, &dq, nullptr), StatusOk);
  EXPECT_EQ(mc.GetBufferStrength(nullptr, nullptr, nullptr, &got, nullptr), StatusOk);
  EXPECT_EQ(got, (0x1A << 6) | 0x2B);
  EXPECT_EQ(r.Stored(0x2950) & 0xFFF, static_cast<uint32_t>(got));
  EXPECT_EQ(r.Stored(0x2938) & 0x30000000, 0u);  // the calibration restart ends cleared
  // 0x40 is one past what a six-bit field holds, so it is refused.
  unsigned tooStrong = 0x40;
  EXPECT_EQ(mc.SetBufferStrength(nullptr, nullptr, nullptr, &tooStrong, nullptr), StatusFail);
}

TEST_F(QuessaPads, SharedAddressPadsNeedTheAddressValue) {
  // 0x292C and 0x2944 start with 5 in bits 16 and up; 0x2A5C and 0x2A60 start with 0xABC in the
  // low twelve bits.
  for (uint32_t reg : {0x292Cu, 0x2944u}) r.Store(reg, 0x00050000);
  for (uint32_t reg : {0x2A5Cu, 0x2A60u}) r.Store(reg, 0x00000ABC);
  unsigned clk = 9;
  // Passing clk=9 as both clk and cmd, with no add value, leaves both shared impedance registers
  // at 0x50000. Buffer strength of cmd likewise leaves 0xABC in place.
  EXPECT_EQ(mc.SetDriverImpedance(&clk, nullptr, &clk, nullptr, nullptr), StatusOk);
  EXPECT_EQ(r.Stored(0x292C), 0x00050000u);
  EXPECT_EQ(r.Stored(0x2944), 0x00050000u);
  EXPECT_EQ(mc.SetBufferStrength(nullptr, nullptr, &clk, nullptr, nullptr), StatusOk);
  EXPECT_EQ(r.Stored(0x2A5C) & 0xFFF, 0xABCu);
  unsigned add = 3;
  // Only an address value rewrites the shared field: add=3 turns 0x2944 into 0x30000.
  EXPECT_EQ(mc.SetDriverImpedance(nullptr, &add, nullptr, nullptr, nullptr), StatusOk);
  EXPECT_EQ(r.Stored(0x2944), 0x00030000u);
}

// Through the flat interface: success for any pointer, nothing written
// through it; no pointer at all fails.
TEST_F(QuessaPads, GettersWithoutAValueAnswerSuccessAndWriteNothing) {
  DeviceData* handle = mc_test::Handle(mc_test::kQuessa);
  // -7 and -8 are markers that must survive every getter call.
  int value = -7, other = -8;
  EXPECT_EQ(ToolMcGetAutoCal(handle, nullptr, nullptr, nullptr, &value, &other), StatusOk);
  EXPECT_EQ(ToolMcGetAutoCal(handle, &value, nullptr, nullptr, nullptr, nullptr), StatusOk);
  EXPECT_EQ(ToolMcGetReceiverDuty(handle, &value, &other), StatusOk);
  EXPECT_EQ(ToolMcGetReceiverDuty(handle, nullptr, &other), StatusOk);
  EXPECT_EQ(ToolMcGetDriverDuty(handle, &value, nullptr, nullptr, nullptr, &other), StatusOk);
  EXPECT_EQ(value, -7);
  EXPECT_EQ(other, -8);
  EXPECT_EQ(ToolMcGetAutoCal(handle, nullptr, nullptr, nullptr, nullptr, nullptr), StatusFail);
  EXPECT_EQ(ToolMcGetReceiverDuty(handle, nullptr, nullptr), StatusFail);
  EXPECT_EQ(ToolMcGetDriverDuty(handle, nullptr, nullptr, nullptr, nullptr, nullptr), StatusFail);
  // Duty 3 is accepted and 4 refused.
  unsigned duty = 3, tooHigh = 4;
  EXPECT_EQ(mc.SetReceiverDuty(&duty, &duty), StatusOk);
  EXPECT_EQ(mc.SetDriverDuty(&tooHigh, nullptr, nullptr, nullptr, nullptr), StatusFail);
}

TEST_F(QuessaPads, AutoCalOfDataAndStrobe) {
  // Both calibration restart registers start with bits 28-29 set.
  r.Store(0x2938, 0x30000000);
  r.Store(0x2950, 0x30000000);
  int dq = 1, qs = 0;
  // With dq=1 and qs=0, 0x28D8 gains its top three bits, and 0x2938 and 0x2950 both end at exactly
  // 0x01000000. dq=0 then clears those top bits again, and 2, outside 0 and 1, is refused.
  EXPECT_EQ(mc.SetAutoCal(nullptr, nullptr, nullptr, &dq, &qs), StatusOk);
  EXPECT_EQ(r.Stored(0x28D8) & 0xE0000000, 0xE0000000u);
  EXPECT_EQ(r.Stored(0x2938), 0x01000000u);
  EXPECT_EQ(r.Stored(0x2950), 0x01000000u);
  dq = 0;
  EXPECT_EQ(mc.SetAutoCal(nullptr, nullptr, nullptr, &dq, nullptr), StatusOk);
  EXPECT_EQ(r.Stored(0x28D8) & 0xE0000000, 0u);
  int two = 2;
  EXPECT_EQ(mc.SetAutoCal(nullptr, nullptr, nullptr, &two, nullptr), StatusFail);
}

TEST_F(QuessaPads, VrefChecksEverythingBeforeItWrites) {
  const uint32_t rx[] = {0x2930, 0x2934, 0x2948, 0x294C};
  // The four receiver registers and 0x2ADC are preset so the successful call shows exactly what it
  // rewrites.
  for (uint32_t reg : rx) r.Store(reg, 0x10000);
  r.Store(0x2ADC, 0x100010);
  struct Case {
    const char* what;
    int external, dqLevel, dqOffset, qsLevel, qsOffset;
  };
  // Each case has one value out of range: QS level 55 or DQ level 60 with external 1, DQ offset
  // 16, or QS offset -1. Each must fail without a single write, so every value is checked before
  // the first register changes.
  for (const Case& c : {Case{"QS level 55", 1, 50, 3, 55, 3}, Case{"DQ level 60", 1, 60, 3, 50, 3},
                        Case{"DQ offset 16", 0, 50, 16, 50, 3}, Case{"QS offset -1", 0, 50, 3, 50, -1}}) {
    int dqLevel = c.dqLevel, dqOffset = c.dqOffset, qsLevel = c.qsLevel, qsOffset = c.qsOffset;
    const auto written = WrittenOffsets(mc_test::kQuessa, [&] {
      EXPECT_EQ(mc.SetVref(c.external, &dqLevel, &dqOffset, &qsLevel, &qsOffset), StatusFail) << c.what;
    });
    EXPECT_TRUE(written.empty()) << c.what;
  }
  // With external 0 and no values at all, the call fails.
  EXPECT_EQ(mc.SetVref(0, nullptr, nullptr, nullptr, nullptr), StatusFail);
  // Offset 15, next to the refused 16, is accepted. The receivers go from 0x10000 to 0x1FF00,
  // 0x2ADC goes to 0x1111, and bit 4 of 0x2924 ends set.
  int dqLevel = 50, dqOffset = 15, qsLevel = 60, qsOffset = 15;
  EXPECT_EQ(mc.SetVref(1, &dqLevel, &dqOffset, &qsLevel, &qsOffset), StatusOk);
  for (uint32_t reg : rx) EXPECT_EQ(r.Stored(reg), 0x1FF00u) << std::hex << reg;
  EXPECT_EQ(r.Stored(0x2ADC), 0x1111u);
  EXPECT_EQ(r.Stored(0x2924) & 0x10, 0x10u);
}

}  // namespace
