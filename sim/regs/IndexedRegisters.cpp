/*
 * Serves an index/data register pair from a sparse map. Writes to the index latch are ignored
 * while it is stuck. Data accesses reach the bank entry that the masked index selects. Reads may
 * be rewritten by the optional behaviour, and writes are recorded and then passed to it.
 */
#include "sim/regs/IndexedRegisters.h"

#include "sim/regs/DwordClaim.h"
#include "sim/regs/RegisterFile.h"

namespace sim {

void IndexedRegisters::Attach(RegisterFile& registers) {
  ClaimDwords(
      registers, layout_.index_register, 4, [this](uint32_t) { return index_; },
      [this](uint32_t, uint32_t value) {
        if (!index_stuck_) index_ = value;
      });
  ClaimDwords(
      registers, layout_.data_register, 4, [this](uint32_t) { return ReadData(); },
      [this](uint32_t, uint32_t value) { WriteData(value); });
}

uint32_t IndexedRegisters::ReadData() {
  const uint32_t address = index_ & layout_.address_mask;
  return behaviour_ == nullptr ? Value(address) : behaviour_->OnRead(address, Value(address));
}

void IndexedRegisters::WriteData(uint32_t value) {
  // A dropped write is neither stored nor recorded, and the behaviour never sees it.
  if (!WriteEnabled()) return;
  const uint32_t address = index_ & layout_.address_mask;
  bank_[address] = value;
  writes_.Add(address, value);
  if (behaviour_ != nullptr) behaviour_->OnWrite(address, value);
}

uint32_t IndexedRegisters::Value(uint32_t address) const {
  const auto found = bank_.find(address & layout_.address_mask);
  return found == bank_.end() ? 0 : found->second;
}

}  // namespace sim
