#pragma once
// A command-table assembler for the Qupa video-BIOS images of
// BiosImageBuilder: one mnemonic per opcode (the sixteen operations that
// take a destination kind, and the others), operand kinds and alignments,
// labels for jump and switch targets, and the indirect IO programs of data
// table 23. Body() gives what BiosImageBuilder::CommandTable and DataTable
// put behind a table's 4-byte common header. docs/bios-image-builder.md
// describes the encoding.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tools::qupa {

// Operations with a destination; the value is the opcode of the REG form,
// the next five follow in the order REG, PS, WS, FB, PLL, MC.
enum class Op : uint8_t {
  Move = 1, And = 7, Or = 13, ShlImm = 19, ShrImm = 25, Mul = 31, Div = 37, Add = 43, Sub = 49,
  Compare = 60, Test = 74, Clear = 84, Mask = 92, Xor = 103, Shl = 109, Shr = 115,
};

enum class Kind : uint8_t { Reg = 0, PS = 1, WS = 2, FB = 3, ID = 4, Imm = 5, PLL = 6, MC = 7 };

struct Operand {
  Kind kind;
  uint32_t value;  // index, offset or immediate
};
inline Operand Reg(uint16_t index) { return {Kind::Reg, index}; }
inline Operand PS(uint8_t index) { return {Kind::PS, index}; }
inline Operand WS(uint8_t slot) { return {Kind::WS, slot}; }
inline Operand FB(uint8_t index) { return {Kind::FB, index}; }
inline Operand Id(uint16_t offset) { return {Kind::ID, offset}; }
inline Operand Imm(uint32_t value) { return {Kind::Imm, value}; }
inline Operand Pll(uint8_t index) { return {Kind::PLL, index}; }
inline Operand Mc(uint8_t index) { return {Kind::MC, index}; }

// Source alignments (field of the source) and destination alignments
// (byte position in the destination).
enum class Src : uint8_t { Dword, Word0, Word8, Word16, Byte0, Byte8, Byte16, Byte24 };
enum class Dst : uint8_t { Bit0, Bit8, Bit16, Bit24 };

// Jump conditions on the compare flag: opcodes 67-73.
enum class Cond : uint8_t { Always = 67, Equal, Below, Above, BelowOrEqual, AboveOrEqual, NotEqual };

class CommandTable {
 public:
  // Work-space and parameter-space sizes in bytes (header bytes 4 and 5).
  CommandTable(uint8_t workspaceBytes, uint8_t parameterBytes);

  // Two-operand operations (MOVE, AND, OR, MUL, DIV, ADD, SUB, COMPARE,
  // TEST, XOR, SHL, SHR); an immediate source takes the width of its
  // alignment (Dword 4 bytes, Word* 2, Byte* 1).
  CommandTable& Do(Op op, Operand destination, Operand source, Src sa = Src::Dword, Dst da = Dst::Bit0);
  // SHL/SHR by an immediate count on the field that sa names.
  CommandTable& ShiftImm(Op op, Operand destination, uint8_t count, Src sa = Src::Dword);
  CommandTable& Clear(Operand destination, Src sa = Src::Dword);
  CommandTable& Mask(Operand destination, uint32_t andValue, uint32_t orValue, Src sa = Src::Dword,
                     Dst da = Dst::Bit0);
  CommandTable& SetFBWindow(Operand source, Src sa = Src::Dword);
  // SWITCH on the source field; each case an immediate of the width of sa
  // and the label it jumps to.
  CommandTable& Switch(Operand source, Src sa, const std::vector<std::pair<uint32_t, std::string>>& cases);
  CommandTable& Jump(Cond condition, const std::string& label);
  CommandTable& Label(const std::string& name);
  CommandTable& Call(uint8_t table);
  CommandTable& SetRegisterPort(uint16_t port);
  CommandTable& SetIOMode(uint8_t mode);  // 1 or 2
  CommandTable& SetRegisterBlock(uint16_t block);
  CommandTable& SetDataBlock(uint8_t selector);  // 0, 0xFF (this table) or a data-table index
  CommandTable& DelayMs(uint8_t milliseconds);
  CommandTable& DelayUs(uint8_t microseconds);
  CommandTable& Hook(uint8_t opcode, uint8_t operand);  // 98 or 121
  CommandTable& SkipData(const std::vector<uint8_t>& data);
  CommandTable& Nop();
  CommandTable& End();
  // Bytes as they stand, for damaged tables.
  CommandTable& Raw(const std::vector<uint8_t>& bytes);

  // Table offset of the next instruction (jump targets count from the
  // table's common header).
  uint32_t Here() const;
  // {work-space size, parameter-space size, byte code}; labels resolved.
  // A label used but never placed throws std::invalid_argument.
  std::vector<uint8_t> Body() const;

 private:
  void Operand(const qupa::Operand& operand, Src sa);
  void Destination(const qupa::Operand& operand);
  void Word(uint32_t value);
  void Target(const std::string& label);

  uint8_t workspace_;
  uint8_t parameters_;
  std::vector<uint8_t> code_;
  std::map<std::string, uint32_t> labels_;
  std::vector<std::pair<uint32_t, std::string>> fixups_;
};

// The indirect IO programs: start entries with an ID, entries, end entries
// whose distance takes the next search back to the program's own start
// (distance = end entry - start entry + 1), and the end of the list.
class IOPrograms {
 public:
  IOPrograms& Program(uint8_t id);
  IOPrograms& Read(uint16_t registerIndex);
  IOPrograms& Write(uint16_t registerIndex);
  IOPrograms& ClearField(uint8_t width, uint8_t shift);
  IOPrograms& SetField(uint8_t width, uint8_t shift);
  // Insert a field of the operand index (6), the IO attribute (7) or the
  // value being written (8).
  IOPrograms& FromIndex(uint8_t width, uint8_t sourceShift, uint8_t destinationShift);
  IOPrograms& FromAttribute(uint8_t width, uint8_t sourceShift, uint8_t destinationShift);
  IOPrograms& FromValue(uint8_t width, uint8_t sourceShift, uint8_t destinationShift);
  IOPrograms& EndProgram();
  IOPrograms& Raw(const std::vector<uint8_t>& bytes);
  // The entries and the end-of-list byte.
  std::vector<uint8_t> Body() const;

 private:
  IOPrograms& Insert(uint8_t opcode, uint8_t width, uint8_t sourceShift, uint8_t destinationShift);
  std::vector<uint8_t> bytes_;
  uint32_t start_ = 0;
};

}  // namespace tools::qupa
