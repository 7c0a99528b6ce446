// The command-table assembler's encodings: opcode by destination kind,
// attribute byte, operand widths, label targets counted from the table
// header, switch cases, and the IO programs' distance.

#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/QupaAssembler.h"

using namespace tools::qupa;
using Bytes = std::vector<uint8_t>;

TEST(QupaAssembler, EncodesOperationsByDestinationKindAndAlignment) {
  const struct {
    CommandTable table;
    Bytes code;
  } cases[] = {
      {CommandTable(0, 0).Do(Op::Move, Reg(0x1234), Imm(0xAABBCCDD)), {1, 5, 0x34, 0x12, 0xDD, 0xCC, 0xBB, 0xAA}},
      {CommandTable(0, 0).Do(Op::Add, Mc(7), Imm(0x1122), Src::Word8, Dst::Bit16), {48, 5 | 2 << 3 | 2 << 6, 7, 0x22, 0x11}},
      {CommandTable(0, 0).Do(Op::Shr, Pll(2), PS(3), Src::Byte24, Dst::Bit24), {119, 1 | 7 << 3 | 3 << 6, 2, 3}},
      {CommandTable(0, 0).Do(Op::Compare, WS(0x40), Id(0x0102)), {62, 4, 0x40, 2, 1}},
      {CommandTable(0, 0).ShiftImm(Op::ShlImm, FB(1), 4, Src::Byte8), {22, 5 << 3, 1, 4}},
      {CommandTable(0, 0).Mask(PS(0), 0x0F, 0xA0, Src::Byte0, Dst::Bit8), {93, 5 | 4 << 3 | 1 << 6, 0, 0x0F, 0xA0}},
      {CommandTable(0, 0).SetRegisterPort(0x0105).SetIOMode(2).SkipData({9}), {55, 5, 1, 57, 122, 1, 0, 9}},
  };
  for (const auto& c : cases) {
    Bytes expected = {0, 0};
    expected.insert(expected.end(), c.code.begin(), c.code.end());
    EXPECT_EQ(c.table.Body(), expected);
  }
}

TEST(QupaAssembler, TargetsCountFromTheTableHeader) {
  const Bytes body = CommandTable(8, 4)
                         .Jump(Cond::Always, "end")
                         .Switch(PS(0), Src::Word0, {{0x1234, "end"}})
                         .Label("end")
                         .End()
                         .Body();
  // Jump at 6 (3 bytes), switch at 9: 66, attribute, PS index, 'c', 2-byte
  // case, target, end marker; "end" at 9 + 3 + 5 + 2 = 19.
  EXPECT_EQ(body, (Bytes{8, 4, 67, 19, 0, 66, 1 | 1 << 3, 0, 'c', 0x34, 0x12, 19, 0, 0x5A, 0x5A, 91}));
  EXPECT_THROW(CommandTable(0, 0).Jump(Cond::Equal, "nowhere").Body(), std::invalid_argument);
  EXPECT_THROW(CommandTable(0, 0).Label("a").Label("a"), std::invalid_argument);
  EXPECT_THROW(CommandTable(0, 0).Do(Op::Move, Imm(1), Imm(2)), std::invalid_argument);
}

TEST(QupaAssembler, IOProgramsEndWithTheDistanceBackToTheirStart) {
  const Bytes body = IOPrograms().Program(5).Read(0x100).FromIndex(8, 0, 0).EndProgram().Program(0x85).EndProgram().Body();
  // Program 5: start at 0, end entry at 2 + 3 + 4 = 9, distance 10.
  EXPECT_EQ(body, (Bytes{1, 5, 2, 0, 1, 6, 8, 0, 0, 9, 10, 0, 1, 0x85, 9, 3, 0, 0}));
}
