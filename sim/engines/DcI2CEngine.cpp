#include "sim/engines/DcI2CEngine.h"

#include "sim/regs/DwordClaim.h"

namespace sim {

void DcI2CEngine::Attach(RegisterFile& registers) {
  registers_ = &registers;
  I2CEngineTransfer::Claim(registers, {kControl, kStatus, kFifo}, *this);
}

uint32_t DcI2CEngine::Read(uint32_t offset) {
  Settle();
  switch (offset) {
    case kControl:
      return registers_->Stored(kControl) | (transfer_.running() ? kGo : 0);
    case kStatus:
      return status_;
    case kFifo:
      return uint32_t{At(index_++)} << 8;
    default:
      return 0xFFFFFFFFu;
  }
}

void DcI2CEngine::Write(uint32_t offset, uint32_t value) {
  Settle();
  switch (offset) {
    case kControl:
      registers_->Store(kControl, value & ~kGo);
      if ((value & kGo) && !transfer_.running()) {
        const uint32_t count = registers_->Stored(kTransaction) >> 16 & 0xFF;
        status_ = 0;
        transfer_.Go(uint64_t{count} + 1);
      }
      return;
    case kFifo:
      if (value & kSetIndex) {
        index_ = value >> 16 & 0xFF;
        if (value & kRead) return;
      }
      if (index_ < kFifoSize) fifo_[index_] = static_cast<uint8_t>(value >> 8);
      ++index_;
      return;
    default:
      return;  // the status is read only
  }
}

void DcI2CEngine::Settle() {
  if (transfer_.Settles()) Transfer();
}

void DcI2CEngine::Transfer() {
  const uint32_t line = registers_->Stored(kControl) >> 8 & 7;
  const uint32_t transaction = registers_->Stored(kTransaction);
  const uint32_t count = transaction >> 16 & 0xFF;
  const bool start = (transaction & kStart) != 0;
  const bool stop = (transaction & kStop) != 0;
  I2COutcome outcome = I2COutcome::kAck;
  if (transaction & kRead) {
    if (start) outcome = lines_.Send(line, At(0), true);
    for (uint32_t i = 0; outcome == I2COutcome::kAck && i < count; ++i) {
      const uint8_t value = lines_.Receive(line, !(stop && i + 1 == count));
      if (i + 1 < kFifoSize) fifo_[i + 1] = value;
    }
  } else {
    for (uint32_t i = 0; outcome == I2COutcome::kAck && i <= count; ++i) {
      outcome = lines_.Send(line, At(i), i == 0 && start);
    }
  }
  status_ = kDone;
  if (outcome == I2COutcome::kNak) status_ |= kNak;
  if (outcome == I2COutcome::kTimeout) status_ |= kTimeout;
  if (outcome == I2COutcome::kAck && stop) lines_.Stop(line);
}

}  // namespace sim
