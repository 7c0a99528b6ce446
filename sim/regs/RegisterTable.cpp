/*
 * Validates a constant register table and keeps one stored value per row. The constructor checks
 * order, alignment and field layout, and seeds each value from its row's reset. Lookups by offset
 * use a binary search over the sorted rows. Attach hands each row index to the register file,
 * which then reaches the rows through ReadRow and WriteRow.
 */
#include "sim/regs/RegisterTable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sim/regs/RegisterFile.h"

namespace sim {
namespace {

void CheckFields(const RegisterRow& row) {
  uint32_t taken = 0;
  for (const RegisterField& field : row.fields) {
    // Fields are checked in table order against the bits already taken, so an overlap is reported
    // at the later field. For example, shift 30 with width 4 gives 34 > 32 and throws.
    if (field.width == 0 || field.shift + field.width > 32 || (taken & field.Mask()) != 0) {
      throw std::logic_error(std::string("field ") + field.name + " of register row " + row.name +
                             " is outside the register or over another field");
    }
    taken |= field.Mask();
  }
}

}  // namespace

RegisterBlock::RegisterBlock(std::span<const RegisterRow> rows) : rows_(rows) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Offsets must rise strictly, which rejects duplicates and lets IndexOf binary-search; 0x400
    // followed by 0x400 throws.
    if (rows_[i].offset % 4 != 0 || (i > 0 && rows_[i].offset <= rows_[i - 1].offset)) {
      throw std::logic_error(std::string("register row ") + rows_[i].name + " is unaligned or out of order");
    }
    CheckFields(rows_[i]);
    // values_ is filled in row order, so row index i and value index i always match.
    values_.push_back(rows_[i].reset);
  }
}

void RegisterBlock::Attach(RegisterFile& registers) {
  for (size_t i = 0; i < rows_.size(); ++i) registers.ClaimRow(*this, i);
}

int RegisterBlock::IndexOf(uint32_t offset) const {
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), offset,
                                   [](const RegisterRow& row, uint32_t at) { return row.offset < at; });
  // Gives -1 for an offset between rows: with rows at 0x400 and 0x408, offset 0x404 stops
  // lower_bound at 0x408, which differs.
  return it != rows_.end() && it->offset == offset ? static_cast<int>(it - rows_.begin()) : -1;
}

const RegisterRow* RegisterBlock::Row(uint32_t offset) const {
  const int index = IndexOf(offset);
  return index < 0 ? nullptr : &rows_[index];
}

size_t RegisterBlock::RowIndex(uint32_t offset) const {
  const int index = IndexOf(offset);
  if (index < 0) throw std::logic_error("no register row at offset " + std::to_string(offset));
  return static_cast<size_t>(index);
}

void RegisterBlock::NotARow(const RegisterRow& row) {
  throw std::logic_error(std::string("register row ") + row.name + " is not a row of this block");
}

uint32_t RegisterBlock::Value(uint32_t offset) const { return values_[RowIndex(offset)]; }

void RegisterBlock::SetValue(uint32_t offset, uint32_t value) { values_[RowIndex(offset)] = value; }

}  // namespace sim
