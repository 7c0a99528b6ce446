/*
 * A write to the address register latches the address and the start flag, and a start sets a
 * deadline kReadNs ahead. Status and data report DONE and the word only once that deadline passes.
 */
#include "sim/engines/EFuseBlock.h"

namespace sim {

EFuseBlock::EFuseBlock(const Clock& clock, const std::map<uint32_t, uint32_t>& words, bool never_done)
    : RegisterBlock(kRows), clock_(clock), words_(words), never_done_(never_done) {}

bool EFuseBlock::Done() const { return reading_ && !never_done_ && clock_.Reached(done_at_); }

uint32_t EFuseBlock::OnRead(const RegisterRow& row, uint32_t value) {
  switch (row.offset) {
    case kStatus:
      return Done() ? kDone : 0;
    case kData: {
      if (!Done()) return 0;
      const auto word = words_.find(address_);
      return word == words_.end() ? 0 : word->second;
    }
    default:
      return value;
  }
}

void EFuseBlock::OnWrite(const RegisterRow& row, uint32_t value) {
  if (row.offset != kAddress) return;
  // The start bit is masked out, so writing 0x14 reads word 0x10.
  address_ = value & ~kStartRead;
  reading_ = (value & kStartRead) != 0;
  if (reading_) done_at_ = clock_.After(kReadNs);
}

}  // namespace sim
