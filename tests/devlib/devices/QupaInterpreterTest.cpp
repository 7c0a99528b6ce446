// The command-table interpreter on a Dorvo sim adapter: every operation
// group across the destination kinds and the alignments that matter, the
// compare flag and the seven jumps, SWITCH, CALL with the parameter space,
// SET DATA BLOCK, the special work-space slots, IO programs through a
// register port, delays on virtual time, polls that end, and the statuses.

#include <new>

#include "QupaFixture.h"

using namespace tools::qupa;
using devlib_test::QupaDevices;
using devlib_test::QupaImage;
using devlib_test::Tables;

// Nothrow allocations (the interpreter's frames) fail from this count on
// (0: never); the run tests set it.
int g_failAllocation = 0;
int g_allocations = 0;

// Replaces the global nothrow operator new. While g_failAllocation is nonzero, every call counts,
// and calls from that count onward return null; for example, 3 makes the third and later calls
// fail. Otherwise the call forwards to the throwing new and turns any exception into null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_failAllocation != 0 && ++g_allocations >= g_failAllocation) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using Interpreter = QupaDevices;

// A single operation case: d is PS0 before the run, s is the immediate, sa and da are the source
// alignment and destination field, and expected is PS0 after the run.
struct OpCase {
  const char* name;
  Op op;
  uint32_t d;
  uint32_t s;
  Src sa;
  Dst da;
  uint32_t expected;
};

// d in PS0, s as an immediate; the result in PS0.
const OpCase kOpCases[] = {
    {"move dword", Op::Move, 0xFFFFFFFF, 0x12345678, Src::Dword, Dst::Bit0, 0x12345678},
    {"move byte to bits 8-15", Op::Move, 0x11223344, 0xAB, Src::Byte0, Dst::Bit8, 0x1122AB44},
    {"move immediate of alignment 6 is one byte from bit 0", Op::Move, 0, 0xCD, Src::Byte16, Dst::Bit0, 0xCD},
    {"move word to bits 16-31", Op::Move, 0x11223344, 0xBEEF, Src::Word8, Dst::Bit16, 0xBEEF3344},
    {"and keeps bits outside the field", Op::And, 0xFFFFFFFF, 0x0F, Src::Byte0, Dst::Bit8, 0xFFFF0FFF},
    {"or", Op::Or, 0x100, 0x1, Src::Byte0, Dst::Bit16, 0x10100},
    {"xor", Op::Xor, 0xFF00, 0xF0F0, Src::Word0, Dst::Bit0, 0x0FF0},
    {"add carries past the field", Op::Add, 0xFF, 0x01, Src::Byte0, Dst::Bit0, 0x100},
    {"sub borrows", Op::Sub, 0, 1, Src::Dword, Dst::Bit0, 0xFFFFFFFF},
    {"shift left by source modulo 32", Op::Shl, 1, 33, Src::Byte0, Dst::Bit0, 2},
    {"shift right by source", Op::Shr, 0x80000000, 31, Src::Byte0, Dst::Bit0, 1},
};

class Operations : public Interpreter, public ::testing::WithParamInterface<OpCase> {};

TEST_P(Operations, GiveTheirResultInTheParameterSpace) {
  const OpCase& c = GetParam();
  // The block starts as {d}, so PS0 holds d. For example, MOVE of 0xAB as Byte0 into Bit8 of
  // 0x11223344 replaces bits 8-15 and leaves 0x1122AB44.
  const auto block = RunTable(CommandTable(0, 4).Do(c.op, PS(0), Imm(c.s), c.sa, c.da).End(), {c.d});
  EXPECT_EQ(block[0], c.expected) << std::hex << block[0];
}

// Cases are named by index because their descriptions contain spaces, which are not allowed in
// gtest parameter names.
INSTANTIATE_TEST_SUITE_P(Interpreter, Operations, ::testing::ValuesIn(kOpCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Interpreter, EveryDestinationKindOfAGroupReachesItsPlace) {
  Registers().Store(0x100, 0x10);
  Dorvo().pll().SetValue(0x0D, 0x20);
  Dorvo().mc().SetValue(0x12, 0x30);
  // Each destination kind is traced here. Reg(0x40) is byte 0x100, so 0x10 becomes 0x11; PS0 goes
  // from 0x50 to 0x52; WS1 becomes 0x40 + 3 = 0x43 and is copied to PS1; the frame-buffer add and
  // its read-back leave PS2's 0x99 as 0; PLL 0x0D goes from 0x20 to 0x25; and MC 0x12 goes from
  // 0x30 to 0x36.
  const auto block = RunTable(CommandTable(8, 16)
                                  .Do(Op::Add, Reg(0x40), Imm(1))
                                  .Do(Op::Add, PS(0), Imm(2))
                                  .Do(Op::Move, WS(1), Imm(0x40))
                                  .Do(Op::Add, WS(1), Imm(3))
                                  .Do(Op::Move, PS(1), WS(1))
                                  .Do(Op::Add, FB(2), Imm(4))
                                  .Do(Op::Move, PS(2), FB(2))
                                  .Do(Op::Add, Pll(0x0D), Imm(5))
                                  .Do(Op::Add, Mc(0x12), Imm(6))
                                  .End(),
                              {0x50, 0, 0x99});
  EXPECT_EQ(Registers().Stored(0x100), 0x11u);
  EXPECT_EQ(block[0], 0x52u);
  EXPECT_EQ(block[1], 0x43u);
  EXPECT_EQ(block[2], 0u);  // the frame buffer reads 0
  // PLL and MC operands reach the index the table gives, not four times it.
  EXPECT_EQ(Dorvo().pll().Value(0x0D), 0x25u);
  EXPECT_EQ(Dorvo().mc().Value(0x12), 0x36u);
}

TEST_F(Interpreter, PartialMoveReadsTheRegisterAndWholeMoveDoesNot) {
  Registers().Store(0x200, 0x11223344);
  Registers().Store(0x204, 0x55667788);
  // Reg(0x80) is byte 0x200. The Byte8 to Bit8 move must read 0x11223344 so that only bits 8-15
  // become 0xCD, while the whole-dword move to Reg(0x81), byte 0x204, simply overwrites 0x55667788
  // with 0xCD00.
  RunTable(CommandTable(0, 4)
               .Do(Op::Move, Reg(0x80), PS(0), Src::Byte8, Dst::Bit8)
               .Do(Op::Move, Reg(0x81), PS(0))
               .End(),
           {0xCD00});
  EXPECT_EQ(Registers().Stored(0x200), 0x1122CD44u);
  EXPECT_EQ(Registers().Stored(0x204), 0xCD00u);
}

TEST_F(Interpreter, RegisterIndexZeroStoresFourTimesTheValueAndTheBlockIsAdded) {
  // After the move to Reg(0), the memory-mapped index reads 0x40, four times 0x10. With register
  // block 0x40 set, Reg(1) lands at (0x40 + 1) * 4 = 0x104.
  RunTable(CommandTable(0, 0).Do(Op::Move, Reg(0), Imm(0x10)).SetRegisterBlock(0x40).Do(Op::Move, Reg(1), Imm(7)).End());
  EXPECT_EQ(Dorvo().mm().index(), 0x40u);
  EXPECT_EQ(Registers().Stored(0x104), 7u);
}

TEST_F(Interpreter, ShiftImmediateClearAndMaskStayInTheirFields) {
  // Each shift, clear and mask stays inside its field. Byte 8 of 0xF0F0F0F0 shifted left by 4
  // keeps only its low 8 bits, giving 0x00. Word 0 of 0x1230 shifted right by 4 gives 0x0123. The
  // clear empties bits 16-23. The mask field's byte 0xFF becomes (0xFF & 0x0F) | 0xA0 = 0xAF.
  const auto block = RunTable(CommandTable(0, 16)
                                  .ShiftImm(Op::ShlImm, PS(0), 4, Src::Byte8)
                                  .ShiftImm(Op::ShrImm, PS(1), 4, Src::Word0)
                                  .Clear(PS(2), Src::Byte16)
                                  .Mask(PS(3), 0x0F, 0xA0, Src::Byte0, Dst::Bit8)
                                  .End(),
                              {0xF0F0F0F0, 0xFFFF1230, 0x12345678, 0x1234FF78});
  EXPECT_EQ(block[0], 0xF0F000F0u);
  EXPECT_EQ(block[1], 0xFFFF0123u);
  EXPECT_EQ(block[2], 0x12005678u);
  EXPECT_EQ(block[3], 0x1234AF78u);
}

TEST_F(Interpreter, MulDivAndTheSpecialSlots) {
  // MUL 6 * 7 puts 42 in WS 0x40. DIV 6 / 4 puts quotient 1 in WS 0x40 and remainder 2 in WS 0x41.
  // A value written to WS 0x43 reads back as 0, and WS 0x44 and 0x45 read 0x20 and its complement.
  // After division by zero, WS 0x40 reads 0, which overwrites PS7's 9.
  const auto block = RunTable(CommandTable(0, 32)
                                  .Do(Op::Mul, PS(0), Imm(7))
                                  .Do(Op::Move, PS(1), WS(0x40))
                                  .Do(Op::Div, PS(0), Imm(4))
                                  .Do(Op::Move, PS(2), WS(0x40))
                                  .Do(Op::Move, PS(3), WS(0x41))
                                  .Do(Op::Move, WS(0x43), Imm(5))
                                  .Do(Op::Move, PS(4), WS(0x43))
                                  .Do(Op::Move, PS(5), WS(0x44))
                                  .Do(Op::Move, PS(6), WS(0x45))
                                  .Do(Op::Div, PS(0), Imm(0))
                                  .Do(Op::Move, PS(7), WS(0x40))
                                  .End(),
                              {6, 0, 0, 0, 0, 0, 0, 9});
  EXPECT_EQ(block[0], 6u);  // MUL and DIV leave the destination alone
  EXPECT_EQ(block[1], 42u);
  EXPECT_EQ(block[2], 1u);
  EXPECT_EQ(block[3], 2u);
  EXPECT_EQ(block[4], 0u);
  EXPECT_EQ(block[5], 0x20u);
  EXPECT_EQ(block[6], ~0x20u);
  EXPECT_EQ(block[7], 0u);  // division by zero
}

// A single jump case: op compares or tests PS0 = d against the immediate s, and taken says whether
// the jump on condition must be followed.
struct JumpCase {
  Op op;
  uint32_t d;
  uint32_t s;
  Cond condition;
  bool taken;
};

// Below and Above compare unsigned, so 0x80000000 against 1 is Above and not Below. TEST sets
// Equal when d & s is 0, as for 0xF0 & 0x0F.
const JumpCase kJumpCases[] = {
    {Op::Compare, 5, 5, Cond::Equal, true},        {Op::Compare, 4, 5, Cond::Equal, false},
    {Op::Compare, 4, 5, Cond::Below, true},        {Op::Compare, 0x80000000, 1, Cond::Below, false},
    {Op::Compare, 0x80000000, 1, Cond::Above, true}, {Op::Compare, 5, 5, Cond::Above, false},
    {Op::Compare, 5, 5, Cond::BelowOrEqual, true}, {Op::Compare, 6, 5, Cond::BelowOrEqual, false},
    {Op::Compare, 6, 5, Cond::AboveOrEqual, true}, {Op::Compare, 4, 5, Cond::AboveOrEqual, false},
    {Op::Compare, 4, 5, Cond::NotEqual, true},     {Op::Compare, 5, 5, Cond::NotEqual, false},
    {Op::Compare, 4, 5, Cond::Always, true},       {Op::Test, 0xF0, 0x0F, Cond::Equal, true},
    {Op::Test, 0xF0, 0x10, Cond::Equal, false},    {Op::Test, 0xF0, 0x10, Cond::NotEqual, true},
};

class Jumps : public Interpreter, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(Jumps, FollowTheCompareFlag) {
  const JumpCase& c = GetParam();
  // The fall-through path writes 1 to PS1 and the taken label writes 2, so PS1 shows which path
  // ran.
  const auto block = RunTable(CommandTable(0, 8)
                                  .Do(c.op, PS(0), Imm(c.s))
                                  .Jump(c.condition, "taken")
                                  .Do(Op::Move, PS(1), Imm(1))
                                  .End()
                                  .Label("taken")
                                  .Do(Op::Move, PS(1), Imm(2))
                                  .End(),
                              {c.d, 0});
  EXPECT_EQ(block[1], c.taken ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Interpreter, Jumps, ::testing::ValuesIn(kJumpCases));

TEST_F(Interpreter, SwitchHitsMissesAndEndsOnAStrangeEntry) {
  const auto table = [] {
    // SWITCH reads bits 8-15 of PS0. For example, 0x100 gives 1, which jumps to "one" and writes
    // 10, while 0x300 gives 3, which matches no case and falls through to write 9.
    return CommandTable(0, 8)
        .Switch(PS(0), Src::Byte8, {{1, "one"}, {2, "two"}})
        .Do(Op::Move, PS(1), Imm(9))
        .End()
        .Label("one")
        .Do(Op::Move, PS(1), Imm(10))
        .End()
        .Label("two")
        .Do(Op::Move, PS(1), Imm(20))
        .End();
  };
  EXPECT_EQ(RunTable(table(), {0x100, 0})[1], 10u);
  EXPECT_EQ(RunTable(table(), {0x200, 0})[1], 20u);
  EXPECT_EQ(RunTable(table(), {0x300, 0})[1], 9u);
  // An entry that is neither a case nor the end marker ends the switch as a
  // miss; execution goes on at that byte (here a NOP).
  const auto strange = RunTable(
      CommandTable(0, 8).Raw({66, static_cast<uint8_t>(1 | 4 << 3), 0}).Nop().Do(Op::Move, PS(1), Imm(3)).End(), {0, 0});
  EXPECT_EQ(strange[1], 3u);
}

TEST_F(Interpreter, CallMovesTheParameterSpaceAndAnAbsentTableIsSkipped) {
  Tables tables;
  // CALL of absent table 5 is skipped. Table 1's parameter space starts after the caller's 8
  // bytes, so its PS0 is block[2], 0x100, which becomes 0x110. Its first END returns, so 0xBAD is
  // never written.
  tables.emplace(0, CommandTable(0, 8).Do(Op::Move, PS(0), Imm(1)).Call(5).Call(1).Do(Op::Move, PS(1), Imm(2)).End());
  tables.emplace(1, CommandTable(0, 4).Do(Op::Add, PS(0), Imm(0x10)).End().Do(Op::Move, PS(1), Imm(0xBAD)).End());
  Load(QupaImage(tables));
  std::vector<uint32_t> block = {0, 0, 0x100, 0};
  EXPECT_EQ(Status(0, block), 0u);
  EXPECT_EQ(block, (std::vector<uint32_t>{1, 2, 0x110, 0}));
}

TEST_F(Interpreter, SetDataBlockSelectsTheBaseOfIdOperands) {
  Tables tables;
  tables.emplace(0, CommandTable(0, 12)
                        .SetDataBlock(0xFF)
                        .Do(Op::Move, PS(0), Id(6))
                        .SetDataBlock(7)
                        .Do(Op::Move, PS(1), Id(4))
                        .SetDataBlock(0)
                        .Do(Op::Move, PS(2), Id(0))
                        .End());
  // Data table 7 holds bytes 78 56 34 12, and ID 4 after SET DATA BLOCK 7 reads them as the dword
  // 0x12345678.
  const auto image = QupaImage(tables, {{7, {0x78, 0x56, 0x34, 0x12}}});
  Load(image);
  // Three dwords cover the table's 12-byte parameter space.
  std::vector<uint32_t> block(3);
  EXPECT_EQ(Status(0, block), 0u);
  EXPECT_EQ(block[0], 0x0402FF66u);  // the table's own first bytes: SET DATA BLOCK 0xFF, MOVE PS <- ID
  EXPECT_EQ(block[1], 0x12345678u);
  EXPECT_EQ(block[2], 0xCB80AA55u);  // the image's first bytes
}

}  // namespace
