/*
 * Claims the index and data registers. The index keeps the full value written to it. Data reads
 * and writes reach the bank entry the masked index selects, and writes are dropped unless every
 * write-enable bit is set in the index.
 */
#include "sim/chips/IndexedRegisters.h"

#include "sim/chips/DwordClaim.h"
#include "sim/chips/RegisterFile.h"

namespace sim {

void IndexedRegisters::Attach(RegisterFile& registers) {
  ClaimDwords(
      registers, layout_.index_register, 4, [this](uint32_t) { return index_; },
      [this](uint32_t, uint32_t value) { index_ = value; });
  ClaimDwords(
      registers, layout_.data_register, 4, [this](uint32_t) { return Value(index_); },
      [this](uint32_t, uint32_t value) {
        if (!WriteEnabled()) return;
        // Bits outside address_mask never select a register. With mask 0x7F and enable 0x80, index
        // 0x85 writes entry 0x05, while index 0x05 drops the write.
        bank_[index_ & layout_.address_mask] = value;
      });
}

uint32_t IndexedRegisters::Value(uint32_t address) const {
  const auto found = bank_.find(address & layout_.address_mask);
  // An entry never set reads 0.
  return found == bank_.end() ? 0 : found->second;
}

}  // namespace sim
