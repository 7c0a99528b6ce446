/*
 * Exercises a RegisterBlock, built from a constexpr array of RegisterRow, and the RegisterFile it
 * attaches to. Attach routes the file's reads and writes through the rows, which apply reset
 * values, read-only masks, write-one-to-clear and clear-on-read bits, and call the block's OnRead
 * or OnWrite hook on rows that ask for one. Byte and word accesses are merged into the whole dword
 * before any rule or hook sees them. The constructor checks that rows are sorted, dword-aligned
 * and unique and that their fields neither overlap nor pass bit 31. Claims of dword ranges in the
 * file and field extract/deposit are tested alongside.
 */
#include "sim/regs/RegisterTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sim/regs/RegisterFile.h"

namespace {

using sim::RegisterFile;
using sim::RegisterHook;
using sim::RegisterRow;

// Offsets ascend in dword steps, as the constructor requires; read_only of ~0u makes ID and STATUS
// entirely read-only, while INT mixes a read-only bit 31 with a write-one-to-clear low nibble.
constexpr RegisterRow kRows[] = {
    {.offset = 0x100, .name = "CNTL", .reset = 0x00000003},
    {.offset = 0x104, .name = "ID", .reset = 0x0E21, .read_only = ~0u},
    {.offset = 0x108, .name = "INT", .reset = 0x8000000F, .read_only = 0x80000000, .write_one_to_clear = 0x0000000F},
    {.offset = 0x10C, .name = "START", .hook = RegisterHook::kWrite},
    {.offset = 0x110, .name = "STATUS", .reset = 0x10, .read_only = ~0u, .hook = RegisterHook::kRead},
};

// A block whose hooked registers count what reaches them.
class Counter : public sim::RegisterBlock {
 public:
  Counter() : RegisterBlock(kRows) {}
  std::vector<uint32_t> started;

 private:
  // STATUS resets to 0x10 and is ORed with the count of START writes, so after two writes it reads
  // 0x12.
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override {
    return row.offset == 0x110 ? value | static_cast<uint32_t>(started.size()) : value;
  }
  // START resets to 0, so a byte write of 0x7F at 0x10D arrives here as the merged dword 0x7F00.
  void OnWrite(const RegisterRow& row, uint32_t value) override {
    if (row.offset == 0x10C) started.push_back(value);
  }
};

struct WriteCase {
  uint32_t offset;
  uint32_t value;
  int width;
  uint32_t expected;  // the register afterwards, read as a dword
};

TEST(RegisterTable, RowsGiveResetMasksAndLanes) {
  // For INT, reset 0x8000000F written with 0x5 clears bits 0 and 2 (0xF becomes 0xA), and bit 31
  // cannot change, giving 0x8000000A.
  const WriteCase cases[] = {
      {0x100, 0x12345678, 4, 0x12345678},  // plain: stores
      {0x101, 0xAB, 1, 0x0000AB03},        // byte lane merged into the register
      {0x102, 0xBEEF, 2, 0xBEEF0003},      // word lane
      {0x104, 0xFFFFFFFF, 4, 0x0E21},      // read only: unchanged
      {0x108, 0x00000005, 4, 0x8000000A},  // ones clear, zeros keep, read-only bit stays
      {0x108, 0x7FFFFFF0, 4, 0xFFFFFFFF},  // the other bits store; zeros keep the w1c bits
      {0x200, 0x55, 1, 0x55},              // no row: plain storage
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.offset);
    // A fresh file and block for each case, so every case starts from the reset values.
    RegisterFile file;
    Counter block;
    block.Attach(file);
    file.Write(c.offset, c.value, c.width);
    // The dword is read back from its aligned start; 0x101 and 0x102 both read from 0x100.
    EXPECT_EQ(file.Read(c.offset & ~3u, 4), c.expected);
  }
}

TEST(RegisterTable, HooksSeeWholeRegistersAndTheModelSetsValues) {
  RegisterFile file;
  Counter block;
  block.Attach(file);
  file.Write(0x10D, 0x7F, 1);  // a byte write reaches the hook as the merged register
  file.Write(0x10C, 0x11223344, 4);
  EXPECT_EQ(block.started, (std::vector<uint32_t>{0x7F00, 0x11223344}));
  // Reset 0x10 ORed with the two START writes above gives 0x12.
  EXPECT_EQ(file.Read(0x110, 4), 0x12u);
  // A byte read at 0x110 takes the low lane of the hooked dword, which is also 0x12.
  EXPECT_EQ(file.Read(0x110, 1), 0x12u);
  // SetValue stores even into ID, whose read_only mask blocks writes through the file.
  block.SetValue(0x104, 0x1234);
  // The upper word of 0x00001234 is zero.
  EXPECT_EQ(file.Read(0x106, 2), 0u);
  EXPECT_EQ(file.Read(0x104, 2), 0x1234u);
  EXPECT_EQ(block.Value(0x108), 0x8000000Fu);
  // No row exists at 0x114, so the model refuses to set it.
  EXPECT_THROW(block.SetValue(0x114, 1), std::logic_error);
}

TEST(RegisterTable, RowsMustBeSortedAlignedAndUnique) {
  constexpr RegisterRow kUnsorted[] = {{.offset = 0x8, .name = "B"}, {.offset = 0x4, .name = "A"}};
  constexpr RegisterRow kRepeated[] = {{.offset = 0x4, .name = "A"}, {.offset = 0x4, .name = "A"}};
  constexpr RegisterRow kUnaligned[] = {{.offset = 0x6, .name = "A"}};
  // Each bad table is rejected when the block is constructed, before any Attach.
  EXPECT_THROW(sim::RegisterBlock{kUnsorted}, std::logic_error);
  EXPECT_THROW(sim::RegisterBlock{kRepeated}, std::logic_error);
  EXPECT_THROW(sim::RegisterBlock{kUnaligned}, std::logic_error);
}

TEST(RegisterFile, ClaimsAreWholeDwordsAndOnlyAReplacementTakesClaimedOnes) {
  RegisterFile file;
  // Claims are refused when the start is not dword-aligned, the length is not a multiple of four,
  // or the range runs past kSize.
  EXPECT_THROW(file.Claim(0x102, 4, {}), std::invalid_argument);
  EXPECT_THROW(file.Claim(0x100, 6, {}), std::invalid_argument);
  EXPECT_THROW(file.Claim(RegisterFile::kSize - 4, 8, {}), std::invalid_argument);
  // The read op receives the offset from the claim's start, so 0x10C reads 0xA000000C.
  file.Claim(0x100, 0x10, {[](uint64_t offset, int) { return 0xA0000000u | static_cast<uint32_t>(offset); }, {}, 4, 4});
  const sim::RegionOps other{[](uint64_t, int) { return 0xB0B0B0B0u; }, {}, 4, 4};
  // Overlapping the first dword, the last, or all of it: refused, and the
  // earlier claim keeps every dword.
  for (const auto& [offset, length] : {std::pair{0xFCu, 8u}, {0x10Cu, 8u}, {0x0F0u, 0x40u}}) {
    EXPECT_THROW(file.Claim(offset, length, other), std::logic_error) << std::hex << offset;
  }
  EXPECT_EQ(file.Read(0x100, 4), 0xA0000000u);
  EXPECT_EQ(file.Read(0x10C, 4), 0xA000000Cu);
  // The refused claims left nothing behind at 0x0FC, which reads the plain storage's zero.
  EXPECT_EQ(file.Read(0x0FC, 4), 0u);
  file.Claim(0x108, 4, other, sim::ClaimMode::kReplaces);
  EXPECT_EQ(file.Read(0x104, 4), 0xA0000004u);
  EXPECT_EQ(file.Read(0x108, 4), 0xB0B0B0B0u);
  EXPECT_EQ(file.Read(0x10C, 4), 0xA000000Cu);
  // A byte read at 0x10F yields 0xA0, the top byte of the dword 0xA000000C.
  EXPECT_EQ(file.Read(0x10F, 1), 0xA0u);
  // An access that leaves its claim reaches the plain storage.
  file.Store(0x110, 0x11223344);
  // The access spans 0x10E to 0x111 and leaves the claim, so all four bytes come from plain
  // storage: zeros at 0x10E and 0x10F, then 0x44 and 0x33 from the stored dword, giving
  // 0x33440000.
  EXPECT_EQ(file.Read(0x10E, 4), 0x33440000u);
  // An access running past the end of the file reads all ones.
  EXPECT_EQ(file.Read(RegisterFile::kSize - 2, 4), 0xFFFFFFFFu);
}

}  // namespace

namespace {

constexpr sim::RegisterField kMode{.name = "MODE", .shift = 0, .width = 2};
constexpr sim::RegisterField kDivider{.name = "DIV", .shift = 4, .width = 12};
constexpr sim::RegisterField kEnable{.name = "EN", .shift = 31};
constexpr sim::RegisterField kClockFields[] = {kMode, kDivider, kEnable};

// ALERT latches bits 0-2 until they are read, with bit 31 of the mask... rather, bit 7 read-only;
// EVENTS latches bits 4-5 and is hooked; CLOCK carries the fields tested below.
constexpr RegisterRow kLatchRows[] = {
    {.offset = 0x20, .name = "ALERT", .reset = 0x87, .read_only = 0x80, .clear_on_read = 0x07},
    {.offset = 0x24, .name = "EVENTS", .reset = 0x30, .clear_on_read = 0x30, .hook = RegisterHook::kRead},
    {.offset = 0x28, .name = "CLOCK", .reset = 0x80000123, .fields = kClockFields},
};

class Latches : public sim::RegisterBlock {
 public:
  Latches() : RegisterBlock(kLatchRows) {}
  std::vector<uint32_t> seen;

 private:
  // Only EVENTS is hooked for reads, so seen collects EVENTS values alone although ALERT is read
  // several times; setting bit 0 shows the hook's result reaches the reader.
  uint32_t OnRead(const RegisterRow&, uint32_t value) override {
    seen.push_back(value);
    return value | 1;
  }
};

TEST(RegisterTable, ClearOnReadBitsReadOnceUntilSetAgain) {
  RegisterFile file;
  Latches block;
  block.Attach(file);
  EXPECT_EQ(file.Read(0x20, 4), 0x87u);
  // The first read returned 0x87 and cleared bits 0-2; bit 7 is read-only and remains.
  EXPECT_EQ(file.Read(0x20, 4), 0x80u);  // the read-only bit is not a latch
  file.Write(0x20, 0x05, 4);
  // The write of 0x05 stored 0x85; the byte at 0x21 is 0, yet the read clears bits 0 and 2.
  EXPECT_EQ(file.Read(0x21, 1), 0u);  // any lane reads the whole register: the latch clears
  EXPECT_EQ(file.Read(0x20, 4), 0x80u);
  // A hooked latch: the hook sees the stored value, which then clears.
  EXPECT_EQ(file.Read(0x24, 4), 0x31u);
  EXPECT_EQ(file.Read(0x24, 4), 0x01u);
  EXPECT_EQ(block.seen, (std::vector<uint32_t>{0x30, 0x00}));
}

TEST(RegisterTable, FieldsExtractAndDepositTheirBitsOnly) {
  Latches block;
  // CLOCK resets to 0x80000123: bits 0-1 hold 3, bits 4-15 hold 0x012, and bit 31 holds 1.
  EXPECT_EQ(block.FieldValue(0x28, kMode), 3u);
  EXPECT_EQ(block.FieldValue(0x28, kDivider), 0x12u);
  EXPECT_EQ(block.FieldValue(0x28, kEnable), 1u);
  // 0x1ABC is cut to twelve bits, 0xABC, which lands in bits 4-15; with bit 31 cleared and MODE
  // still 3, the register becomes 0x0000ABC3.
  block.SetField(0x28, kDivider, 0x1ABC);  // cut to the field's twelve bits
  block.SetField(0x28, kEnable, 0);
  EXPECT_EQ(block.Value(0x28), 0x0000ABC3u);
  EXPECT_EQ(kMode.Deposit(0xFFFFFFFF, 0), 0xFFFFFFFCu);
  // A field covering all 32 bits from shift 0 extracts the value unchanged.
  EXPECT_EQ((sim::RegisterField{.shift = 0, .width = 32}).Extract(0xDEADBEEF), 0xDEADBEEFu);

  // DIV covers bits 4-15 and LOW covers 15-16, so both claim bit 15; TOP starts at bit 30 with
  // width 4 and reaches bit 33.
  static constexpr sim::RegisterField kOverlapping[] = {kDivider, {.name = "LOW", .shift = 15, .width = 2}};
  static constexpr sim::RegisterField kPastTheEnd[] = {{.name = "TOP", .shift = 30, .width = 4}};
  static constexpr RegisterRow kBad[][1] = {{{.offset = 0, .name = "A", .fields = kOverlapping}},
                                            {{.offset = 0, .name = "B", .fields = kPastTheEnd}}};
  for (const auto& rows : kBad) EXPECT_THROW(sim::RegisterBlock{rows}, std::logic_error) << rows[0].name;
}

}  // namespace
