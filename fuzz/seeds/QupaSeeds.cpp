/*
 * Builds the seed inputs of the Qupa interpreter fuzz target with the command-table assembler.
 * WithHeader gives each table body a four-byte header, and Skeleton packs up to five of them into
 * the target's skeleton form. QupaInterpreterSeeds writes three skeleton seeds, each exercising
 * something different in table 0, and one whole-image seed. Every seed puts the same small callee
 * at table 2, and the skeleton seeds also put it at table 1, so the calls in table 0 land on a
 * real table.
 */
#include "seeds/QupaSeeds.h"

#include <cstdint>
#include <vector>

#include "seeds/SeedWriter.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace velmoran_fuzz {
namespace {

using namespace tools::qupa;
using Bytes = std::vector<uint8_t>;

// Payload offsets of the target's skeleton form: command tables 0-2, data
// tables 7 and 23.
constexpr uint16_t kPlaces[5] = {0x000, 0x200, 0x300, 0x380, 0x400};

// The header's first word is the length of the whole table, header included, little-endian; a
// 10-byte body gives 0E 00, then the bytes 1 and 1.
Bytes WithHeader(const Bytes& body) {
  const uint32_t size = static_cast<uint32_t>(body.size()) + 4;
  Bytes table = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 1, 1};
  table.insert(table.end(), body.begin(), body.end());
  return table;
}

// The skeleton form: table to run, the five offsets, the payload.
Bytes Skeleton(uint8_t run, const std::vector<Bytes>& bodies) {
  // The target adds 0x400 to each offset taken modulo 0x1000, so place 0x380 lands at image offset
  // 0x780.
  Bytes input = {run};
  for (const uint16_t place : kPlaces) {
    input.push_back(static_cast<uint8_t>(place));
    input.push_back(static_cast<uint8_t>(place >> 8));
  }
  // Places that get no body stay zero. The fifth body, at 0x400, has only the last 0x80 bytes,
  // header included.
  Bytes payload(0x480, 0);
  for (size_t i = 0; i < bodies.size(); ++i) {
    const Bytes table = WithHeader(bodies[i]);
    std::copy(table.begin(), table.end(), payload.begin() + kPlaces[i]);
  }
  input.insert(input.end(), payload.begin(), payload.end());
  return input;
}

// Table 0 of the operations seed runs every two-operand op over six operand pairs. It then has
// shifts, a clear, a mask, block selection, a switch, a compare with a conditional jump, a call of
// table 1, a delay, a hook, inline data and a no-op.
Bytes Operations() {
  CommandTable table(16, 16);
  for (const Op op : {Op::Move, Op::And, Op::Or, Op::Mul, Op::Div, Op::Add, Op::Sub, Op::Compare, Op::Test,
                      Op::Xor, Op::Shl, Op::Shr}) {
    table.Do(op, PS(0), Imm(0x1234), Src::Word8, Dst::Bit8).Do(op, WS(1), PS(1), Src::Byte16, Dst::Bit16);
    table.Do(op, Reg(0x40), WS(0x40)).Do(op, Pll(3), Id(4)).Do(op, Mc(5), FB(1)).Do(op, FB(2), Mc(6));
  }
  return table.ShiftImm(Op::ShlImm, PS(2), 3, Src::Byte8)
      .ShiftImm(Op::ShrImm, Reg(0x41), 5)
      .Clear(WS(2), Src::Word16)
      .Mask(PS(3), 0xF0, 0x05, Src::Byte0, Dst::Bit24)
      .SetFBWindow(Imm(0x40))
      .SetDataBlock(0xFF)
      .SetDataBlock(7)
      .Switch(PS(0), Src::Byte0, {{0x34, "a"}, {0x12, "b"}})
      .Label("a")
      .Do(Op::Compare, PS(1), Imm(2))
      .Jump(Cond::AboveOrEqual, "b")
      .Call(1)
      .Label("b")
      .DelayUs(3)
      .Hook(98, 1)
      .SkipData({1, 2, 3})
      .Nop()
      .End()
      .Body();
}

Bytes RegisterPort() {
  return CommandTable(4, 8)
      .SetRegisterPort(5)
      .Do(Op::Move, Reg(0x12), PS(0))
      .Do(Op::Move, PS(1), Reg(0x12))
      .SetRegisterBlock(0x10)
      .SetIOMode(1)
      .Do(Op::Move, Reg(1), Imm(1))
      .End()
      .Body();
}

Bytes IOProgramList() {
  return IOPrograms()
      .Program(5)
      .Read(0x100)
      .ClearField(8, 0)
      .FromIndex(8, 0, 0)
      .Write(0x100)
      .Read(0x101)
      .EndProgram()
      .Program(0x85)
      .Read(0x100)
      .FromAttribute(4, 0, 28)
      .SetField(1, 31)
      .FromValue(32, 0, 0)
      .Write(0x101)
      .EndProgram()
      .Body();
}

// Writes register 0x140, then repeats the delay and the test while the Equal condition holds, and
// calls table 2 once it no longer does.
Bytes Poll() {
  return CommandTable(0, 4)
      .Do(Op::Move, Reg(0x140), Imm(1))
      .Label("poll")
      .DelayUs(5)
      .Do(Op::Test, Reg(0x141), Imm(0x100))
      .Jump(Cond::Equal, "poll")
      .Call(2)
      .End()
      .Body();
}

}  // namespace

void QupaInterpreterSeeds(const std::filesystem::path& root) {
  SeedWriter seeds(root, "qupa_interpreter");
  const Bytes called = CommandTable(8, 4).Do(Op::Add, PS(0), Imm(1)).End().Body();
  seeds.Add("operations.bin", Skeleton(0, {Operations(), called, called, {0x78, 0x56, 0x34, 0x12}}));
  seeds.Add("register-port.bin", Skeleton(0, {RegisterPort(), called, called, {0}, IOProgramList()}));
  seeds.Add("poll.bin", Skeleton(0, {Poll(), called, called}));
  Bytes image = tools::BiosImageBuilder().BiosSize(0x1000).CommandTable(0, Poll()).CommandTable(2, called).Build();
  // The leading byte 0x80 picks the whole-image form, and with bits 0-6 clear it runs table 0.
  image.insert(image.begin(), 0x80);
  seeds.Add("image.bin", image);
}

}  // namespace velmoran_fuzz
