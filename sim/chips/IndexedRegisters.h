#pragma once
// A bank of 32-bit registers of its own behind an index/data pair in the
// chip's register file: the PLL registers (index 0x08, data 0x0C, bit 7 of
// the index enables writes), the memory-controller registers (0x70/0x74,
// the write-enable bits 16-23 of the index all set for a write) and the PCI
// Express registers (0x30/0x34 and 0x38/0x3C). The index register keeps what
// is written to it; the data register reaches the bank register that the
// index's address bits select. Registers never written read their power-on
// value (0 unless the board sets one).

#include <cstdint>
#include <unordered_map>

namespace sim {

class RegisterFile;

struct IndexedBankLayout {
  uint32_t index_register;
  uint32_t data_register;
  uint32_t address_mask;       // index bits that select the bank register
  uint32_t write_enable_mask;  // index bits that must all be set for a write; 0: always
};

class IndexedRegisters {
 public:
  explicit IndexedRegisters(const IndexedBankLayout& layout) : layout_(layout) {}

  void Attach(RegisterFile& registers);

  // The model's own view, for boards and tests.
  uint32_t Value(uint32_t address) const;
  void SetValue(uint32_t address, uint32_t value) { bank_[address & layout_.address_mask] = value; }
  uint32_t index() const { return index_; }

 private:
  bool WriteEnabled() const { return (index_ & layout_.write_enable_mask) == layout_.write_enable_mask; }

  IndexedBankLayout layout_;
  uint32_t index_ = 0;
  std::unordered_map<uint32_t, uint32_t> bank_;
};

}  // namespace sim
