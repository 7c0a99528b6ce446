/*
 * Encodes command tables and IO-program lists into byte vectors. CommandTable appends each
 * instruction to its code buffer as it is called. Jump and switch targets are written as zero
 * words and remembered with their label, and Body fills them in once all labels are known, so a
 * label may be placed before or after its use. IOPrograms appends entries in call order and
 * remembers where the last program started, so EndProgram can compute its distance.
 */
#include "tools/QupaAssembler.h"

#include <stdexcept>

namespace tools::qupa {
namespace {

constexpr uint32_t kCodeStart = 6;  // common header, work-space and parameter-space bytes

// Added to an Op's REG-form opcode: REG, PS, WS and FB use their Kind value 0-3, and PLL and MC
// take the next two slots; ID and immediate operands throw.
uint8_t DestinationIndex(Kind kind) {
  switch (kind) {
    case Kind::Reg:
    case Kind::PS:
    case Kind::WS:
    case Kind::FB:
      return static_cast<uint8_t>(kind);
    case Kind::PLL:
      return 4;
    case Kind::MC:
      return 5;
    default:
      throw std::invalid_argument("an ID or immediate operand cannot be a destination");
  }
}

// Dword gives 4 bytes, Word0/Word8/Word16 (ordered before the byte alignments) give 2, and any
// byte alignment gives 1.
uint32_t ImmediateWidth(Src sa) {
  if (sa == Src::Dword) return 4;
  return sa <= Src::Word16 ? 2 : 1;
}

}  // namespace

CommandTable::CommandTable(uint8_t workspaceBytes, uint8_t parameterBytes)
    : workspace_(workspaceBytes), parameters_(parameterBytes) {}

void CommandTable::Word(uint32_t value) {
  code_.push_back(static_cast<uint8_t>(value));
  code_.push_back(static_cast<uint8_t>(value >> 8));
}

// A register index takes two little-endian bytes, any other destination one byte.
void CommandTable::Destination(const qupa::Operand& operand) {
  if (operand.kind == Kind::Reg) {
    Word(operand.value);
  } else {
    code_.push_back(static_cast<uint8_t>(operand.value));
  }
}

void CommandTable::Operand(const qupa::Operand& operand, Src sa) {
  switch (operand.kind) {
    case Kind::Reg:
    case Kind::ID:
      Word(operand.value);
      break;
    case Kind::Imm:
      // Low byte first; Imm(0x12345678) with Word8 writes only 0x78 0x56.
      for (uint32_t i = 0; i < ImmediateWidth(sa); ++i) code_.push_back(static_cast<uint8_t>(operand.value >> (8 * i)));
      break;
    default:
      code_.push_back(static_cast<uint8_t>(operand.value));
      break;
  }
}

CommandTable& CommandTable::Do(Op op, qupa::Operand destination, qupa::Operand source, Src sa, Dst da) {
  // Example: Do(Op::Add, Reg(0x10), Imm(5), Src::Byte0) writes 43 (Add, REG form), then 0x25 (kind
  // 5 in bits 0-2, alignment 4 in bits 3-5, Bit0 in bits 6-7), then 0x10 0x00, then 0x05.
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(op) + DestinationIndex(destination.kind)));
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(source.kind) | static_cast<uint8_t>(sa) << 3 |
                                       static_cast<uint8_t>(da) << 6));
  Destination(destination);
  Operand(source, sa);
  return *this;
}

CommandTable& CommandTable::ShiftImm(Op op, qupa::Operand destination, uint8_t count, Src sa) {
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(op) + DestinationIndex(destination.kind)));
  // The attribute byte carries only the alignment; the count byte follows the destination.
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(sa) << 3));
  Destination(destination);
  code_.push_back(count);
  return *this;
}

CommandTable& CommandTable::Clear(qupa::Operand destination, Src sa) {
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(Op::Clear) + DestinationIndex(destination.kind)));
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(sa) << 3));
  Destination(destination);
  return *this;
}

CommandTable& CommandTable::Mask(qupa::Operand destination, uint32_t andValue, uint32_t orValue, Src sa, Dst da) {
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(Op::Mask) + DestinationIndex(destination.kind)));
  // The attribute names an immediate source; both the AND and the OR value are written in the
  // width of sa.
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(Kind::Imm) | static_cast<uint8_t>(sa) << 3 |
                                       static_cast<uint8_t>(da) << 6));
  Destination(destination);
  Operand(Imm(andValue), sa);
  Operand(Imm(orValue), sa);
  return *this;
}

CommandTable& CommandTable::SetFBWindow(qupa::Operand source, Src sa) {
  code_.push_back(59);
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(source.kind) | static_cast<uint8_t>(sa) << 3));
  Operand(source, sa);
  return *this;
}

CommandTable& CommandTable::Switch(qupa::Operand source, Src sa,
                                   const std::vector<std::pair<uint32_t, std::string>>& cases) {
  code_.push_back(66);
  code_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(source.kind) | static_cast<uint8_t>(sa) << 3));
  Operand(source, sa);
  for (const auto& [value, label] : cases) {
    // Each case is 'c', the value in the width of sa and a two-byte target; two 0x5A bytes end the
    // list.
    code_.push_back('c');
    Operand(Imm(value), sa);
    Target(label);
  }
  code_.push_back(0x5A);
  code_.push_back(0x5A);
  return *this;
}

void CommandTable::Target(const std::string& label) {
  // The fixup stores the position within code_, not the table offset; Body adds 2 to it when
  // patching.
  fixups_.emplace_back(static_cast<uint32_t>(code_.size()), label);
  Word(0);
}

CommandTable& CommandTable::Jump(Cond condition, const std::string& label) {
  code_.push_back(static_cast<uint8_t>(condition));
  Target(label);
  return *this;
}

CommandTable& CommandTable::Label(const std::string& name) {
  // A label's value is its table offset, so a label before the first instruction is 6.
  if (!labels_.emplace(name, Here()).second) throw std::invalid_argument("label placed twice: " + name);
  return *this;
}

CommandTable& CommandTable::Call(uint8_t table) { return Raw({82, table}); }
CommandTable& CommandTable::SetRegisterPort(uint16_t port) {
  return Raw({55, static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8)});
}
// Any mode other than 1 encodes as 57.
CommandTable& CommandTable::SetIOMode(uint8_t mode) { return Raw({static_cast<uint8_t>(mode == 1 ? 56 : 57)}); }
CommandTable& CommandTable::SetRegisterBlock(uint16_t block) {
  return Raw({58, static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8)});
}
CommandTable& CommandTable::SetDataBlock(uint8_t selector) { return Raw({102, selector}); }
CommandTable& CommandTable::DelayMs(uint8_t milliseconds) { return Raw({80, milliseconds}); }
CommandTable& CommandTable::DelayUs(uint8_t microseconds) { return Raw({81, microseconds}); }
CommandTable& CommandTable::Hook(uint8_t opcode, uint8_t operand) { return Raw({opcode, operand}); }
CommandTable& CommandTable::Nop() { return Raw({90}); }
CommandTable& CommandTable::End() { return Raw({91}); }

CommandTable& CommandTable::SkipData(const std::vector<uint8_t>& data) {
  // Opcode 122, then the data length as a little-endian word, then the data.
  code_.push_back(122);
  Word(static_cast<uint32_t>(data.size()));
  return Raw(data);
}

CommandTable& CommandTable::Raw(const std::vector<uint8_t>& bytes) {
  code_.insert(code_.end(), bytes.begin(), bytes.end());
  return *this;
}

uint32_t CommandTable::Here() const { return kCodeStart + static_cast<uint32_t>(code_.size()); }

std::vector<uint8_t> CommandTable::Body() const {
  std::vector<uint8_t> body;
  body.reserve(2 + code_.size());
  body.push_back(workspace_);
  body.push_back(parameters_);
  body.insert(body.end(), code_.begin(), code_.end());
  // A label referenced but never placed throws here, not at the Jump or Switch call; the offset is
  // written as its low 16 bits.
  for (const auto& [at, label] : fixups_) {
    const auto found = labels_.find(label);
    if (found == labels_.end()) throw std::invalid_argument("label never placed: " + label);
    body[2 + at] = static_cast<uint8_t>(found->second);
    body[2 + at + 1] = static_cast<uint8_t>(found->second >> 8);
  }
  return body;
}

IOPrograms& IOPrograms::Program(uint8_t id) {
  // start_ is the offset of this program's start entry; the next EndProgram measures back to it.
  start_ = static_cast<uint32_t>(bytes_.size());
  return Raw({1, id});
}
IOPrograms& IOPrograms::Read(uint16_t index) {
  return Raw({2, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)});
}
IOPrograms& IOPrograms::Write(uint16_t index) {
  return Raw({3, static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)});
}
IOPrograms& IOPrograms::ClearField(uint8_t width, uint8_t shift) { return Raw({4, width, shift}); }
IOPrograms& IOPrograms::SetField(uint8_t width, uint8_t shift) { return Raw({5, width, shift}); }
IOPrograms& IOPrograms::Insert(uint8_t opcode, uint8_t width, uint8_t sourceShift, uint8_t destinationShift) {
  return Raw({opcode, width, sourceShift, destinationShift});
}
IOPrograms& IOPrograms::FromIndex(uint8_t width, uint8_t sourceShift, uint8_t destinationShift) {
  return Insert(6, width, sourceShift, destinationShift);
}
IOPrograms& IOPrograms::FromAttribute(uint8_t width, uint8_t sourceShift, uint8_t destinationShift) {
  return Insert(7, width, sourceShift, destinationShift);
}
IOPrograms& IOPrograms::FromValue(uint8_t width, uint8_t sourceShift, uint8_t destinationShift) {
  return Insert(8, width, sourceShift, destinationShift);
}

IOPrograms& IOPrograms::EndProgram() {
  // bytes_.size() is where the end entry goes: Program(3) at 0 (2 bytes) then Read (3 bytes) puts
  // the end entry at 5, giving distance 6.
  const uint32_t distance = static_cast<uint32_t>(bytes_.size()) - start_ + 1;
  return Raw({9, static_cast<uint8_t>(distance), static_cast<uint8_t>(distance >> 8)});
}

IOPrograms& IOPrograms::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> IOPrograms::Body() const {
  std::vector<uint8_t> body = bytes_;
  // The single zero byte ends the list.
  body.push_back(0);
  return body;
}

}  // namespace tools::qupa
