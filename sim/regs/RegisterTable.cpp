#include "sim/regs/RegisterTable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sim/regs/RegisterFile.h"

namespace sim {
namespace {

bool Has(RegisterHook hook, RegisterHook bit) { return (static_cast<uint8_t>(hook) & static_cast<uint8_t>(bit)) != 0; }

void CheckFields(const RegisterRow& row) {
  uint32_t taken = 0;
  for (const RegisterField& field : row.fields) {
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
    if (rows_[i].offset % 4 != 0 || (i > 0 && rows_[i].offset <= rows_[i - 1].offset)) {
      throw std::logic_error(std::string("register row ") + rows_[i].name + " is unaligned or out of order");
    }
    CheckFields(rows_[i]);
    values_.push_back(rows_[i].reset);
  }
}

void RegisterBlock::Attach(RegisterFile& registers) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    registers.Claim(rows_[i].offset, 4,
                    {[this, i](uint64_t, int) { return ReadRow(i); },
                     [this, i](uint64_t, uint32_t value, int) { WriteRow(i, value); }, 4, 4});
  }
}

int RegisterBlock::IndexOf(uint32_t offset) const {
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), offset,
                                   [](const RegisterRow& row, uint32_t at) { return row.offset < at; });
  return it != rows_.end() && it->offset == offset ? static_cast<int>(it - rows_.begin()) : -1;
}

const RegisterRow* RegisterBlock::Row(uint32_t offset) const {
  const int index = IndexOf(offset);
  return index < 0 ? nullptr : &rows_[index];
}

uint32_t RegisterBlock::ReadRow(size_t index) {
  const RegisterRow& row = rows_[index];
  const uint32_t value = Has(row.hook, RegisterHook::kRead) ? OnRead(row, values_[index]) : values_[index];
  values_[index] &= ~row.clear_on_read;
  return value;
}

void RegisterBlock::WriteRow(size_t index, uint32_t value) {
  const RegisterRow& row = rows_[index];
  const uint32_t old = values_[index];
  const uint32_t w1c = row.write_one_to_clear & ~row.read_only;
  values_[index] = (old & row.read_only) | (value & ~row.read_only & ~w1c) | (old & w1c & ~value);
  if (Has(row.hook, RegisterHook::kWrite)) OnWrite(row, value);
}

size_t RegisterBlock::RowIndex(uint32_t offset) const {
  const int index = IndexOf(offset);
  if (index < 0) throw std::logic_error("no register row at offset " + std::to_string(offset));
  return static_cast<size_t>(index);
}

uint32_t RegisterBlock::Value(uint32_t offset) const { return values_[RowIndex(offset)]; }

void RegisterBlock::SetValue(uint32_t offset, uint32_t value) { values_[RowIndex(offset)] = value; }

}  // namespace sim
