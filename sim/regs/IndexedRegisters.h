#pragma once
// A bank of 32-bit registers of its own behind an index/data pair in the
// chip's register file: the PLL registers (index 0x08, data 0x0C, bit 7 of
// the index enables writes), the memory-controller registers (0x70/0x74,
// the write-enable bits 16-23 of the index all set for a write) and the PCI
// Express registers (0x30/0x34 and 0x38/0x3C). The index register keeps what
// is written to it; the data register reaches the bank register that the
// index's address bits select. Registers never written read their power-on
// value (0 unless the board sets one).
//
// A bank whose registers have behaviour (PcieLink.h) gives it an
// IndexedBankBehaviour: data reads pass through OnRead, data writes end in
// OnWrite after the value is stored. Every data write is recorded in order.
// A broken index latch (a board fault) keeps the index at its old value,
// so the index register does not read back what was written.

#include <cstdint>
#include <unordered_map>

#include "sim/regs/WriteRecord.h"

namespace sim {

class RegisterFile;

struct IndexedBankLayout {
  uint32_t index_register;
  uint32_t data_register;
  uint32_t address_mask;       // index bits that select the bank register
  uint32_t write_enable_mask;  // index bits that must all be set for a write; 0: always
};

class IndexedBankBehaviour {
 public:
  virtual ~IndexedBankBehaviour() = default;
  // The value a data read returns; stored is the bank's value.
  virtual uint32_t OnRead(uint32_t address, uint32_t stored) = 0;
  // After a data write has been stored.
  virtual void OnWrite(uint32_t address, uint32_t value) = 0;
};

class IndexedRegisters {
 public:
  explicit IndexedRegisters(const IndexedBankLayout& layout) : layout_(layout) {}

  void Attach(RegisterFile& registers);
  // The behaviour (not owned; outlives the bank), or null for plain storage.
  void SetBehaviour(IndexedBankBehaviour* behaviour) { behaviour_ = behaviour; }
  void SetIndexStuck(bool stuck) { index_stuck_ = stuck; }

  // The model's own view, for boards and tests.
  uint32_t Value(uint32_t address) const;
  void SetValue(uint32_t address, uint32_t value) { bank_[address & layout_.address_mask] = value; }
  uint32_t index() const { return index_; }
  // Data writes as (bank address, value), in order.
  WriteRecord& writes() { return writes_; }

 private:
  bool WriteEnabled() const { return (index_ & layout_.write_enable_mask) == layout_.write_enable_mask; }
  uint32_t ReadData();
  void WriteData(uint32_t value);

  IndexedBankLayout layout_;
  uint32_t index_ = 0;
  bool index_stuck_ = false;
  IndexedBankBehaviour* behaviour_ = nullptr;
  std::unordered_map<uint32_t, uint32_t> bank_;
  WriteRecord writes_;
};

}  // namespace sim
