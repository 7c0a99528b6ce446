/*
 * Backs a pointer-register I2C device with a row table sorted by register. The constructor builds
 * a 256-entry map from register number to row index and a vector of stored values aligned with the
 * rows. Address, Write and Read move the pointer through that map, applying each row's masks and
 * hooks, while Register and SetRegister touch the stored values directly.
 */
#include "sim/i2c/I2CRegisterDevice.h"

#include <stdexcept>
#include <string>

namespace sim {
namespace {

bool Has(RegisterHook hook, RegisterHook bit) { return (static_cast<uint8_t>(hook) & static_cast<uint8_t>(bit)) != 0; }

// Each register number gets a row whose reg is its index, with every other field at its default,
// so the table is strictly increasing as the constructor requires.
constexpr std::array<I2CRegisterRow, 256> MakePlainRows() {
  std::array<I2CRegisterRow, 256> rows{};
  for (size_t i = 0; i < rows.size(); ++i) rows[i].reg = static_cast<uint8_t>(i);
  return rows;
}

constexpr std::array<I2CRegisterRow, 256> kPlainRows = MakePlainRows();

}  // namespace

std::span<const I2CRegisterRow> PlainByteRegisterRows() { return kPlainRows; }

I2CRegisterDevice::I2CRegisterDevice(uint8_t address_byte, std::span<const I2CRegisterRow> rows)
    : address_(address_byte & 0xFE), rows_(rows) {
  index_.fill(kNoRow);
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Requiring strictly increasing numbers rejects repeated registers as well as unsorted ones.
    if (i > 0 && rows_[i].reg <= rows_[i - 1].reg) {
      throw std::logic_error(std::string("I2C register row ") + rows_[i].name + " is out of order");
    }
    index_[rows_[i].reg] = static_cast<int16_t>(i);
    values_.push_back(rows_[i].reset);
  }
}

bool I2CRegisterDevice::Address(uint8_t address_byte) {
  if ((address_byte & 0xFE) != address_) return false;
  pointer_next_ = (address_byte & 1) == 0;
  return true;
}

bool I2CRegisterDevice::Write(uint8_t value) {
  if (pointer_next_) {
    // A refused pointer byte is not acknowledged, and pointer_next_ stays set, so the next byte is
    // still taken as a pointer.
    if (!AcceptsPointer(value)) return false;
    pointer_ = value;
    pointer_next_ = false;
    return true;
  }
  const int16_t index = index_[pointer_++];
  if (index == kNoRow) return true;
  const I2CRegisterRow& row = rows_[index];
  uint8_t& stored = values_[index];
  // Read-only bits keep their stored value. For example, stored 0xA5 with read_only 0xF0, written
  // with 0x3C, becomes 0xA0 | 0x0C = 0xAC.
  stored = static_cast<uint8_t>((stored & row.read_only) | (value & ~row.read_only));
  if (Has(row.hook, RegisterHook::kWrite)) OnWrite(row, value);
  return true;
}

uint8_t I2CRegisterDevice::Read() {
  const int16_t index = index_[pointer_++];
  if (index == kNoRow) return 0;
  const I2CRegisterRow& row = rows_[index];
  uint8_t& stored = values_[index];
  const uint8_t value = Has(row.hook, RegisterHook::kRead) ? OnRead(row, stored) : stored;
  // The bits are cleared only after the value is taken, so this read still returns the latched
  // bits and the next read sees them cleared.
  stored = static_cast<uint8_t>(stored & ~row.clear_on_read);
  return value;
}

uint8_t I2CRegisterDevice::Register(uint8_t reg) const {
  const int16_t index = index_[reg];
  return index == kNoRow ? 0 : values_[index];
}

void I2CRegisterDevice::SetRegister(uint8_t reg, uint8_t value) {
  const int16_t index = index_[reg];
  if (index == kNoRow) throw std::logic_error("no I2C register row at " + std::to_string(reg));
  values_[index] = value;
}

}  // namespace sim
