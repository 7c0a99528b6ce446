/*
 * Models an I2C master behind three registers. Writes fill a byte FIFO and set the command and
 * size, and a write of go starts a timed transfer. Each register access first calls Settle, so a
 * transfer whose time is up does its bus work before the access is answered. That bus work pops
 * FIFO bytes through Send, or fills the FIFO from the bus on a read, and Send tracks whether a
 * transaction is open.
 */
#include "sim/engines/KentoI2CEngine.h"

#include "sim/regs/DwordClaim.h"

namespace sim {

void KentoI2CEngine::Claim(RegisterFile& registers) {
  ClaimForModel(registers, kControl, kData + 4 - kControl, *this);
}

uint32_t KentoI2CEngine::Read(uint32_t offset) {
  Settle();
  switch (offset & ~3u) {
    case kControl:
      // Go is never stored in control_; it reads 1 only while the transfer runs.
      return control_ | status_ | (transfer_.running() ? kGo : 0);
    case kSize:
      return size_;
    case kData:
      return Pop();
    default:
      return 0xFFFFFFFFu;
  }
}

void KentoI2CEngine::Write(uint32_t offset, uint32_t value) {
  Settle();
  switch (offset & ~3u) {
    case kControl:
      // Status bits are write-1-to-clear; writing 0 to them leaves them set.
      status_ &= ~(value & kStatus);
      if (value & kFlush) fifo_.clear();
      control_ = value & ~(kStatus | kFlush | kGo);
      // A go written while a transfer runs is dropped, so the running transfer keeps its command
      // and size.
      if ((value & kGo) && !transfer_.running()) Go();
      return;
    case kSize:
      size_ = value;
      return;
    case kData:
      if (fifo_.size() < kFifoSize) fifo_.push_back(static_cast<uint8_t>(value));
      return;
    default:
      return;
  }
}

void KentoI2CEngine::Go() {
  // Size 0x0203 gives 2 lead bytes and 3 data bytes, so 5 bytes are timed.
  const uint32_t bytes = (size_ >> 8 & 0xFF) + (size_ & 0xFF);
  status_ = 0;
  transfer_.Go(bytes);
}

void KentoI2CEngine::Settle() {
  if (transfer_.Settles()) Transfer();
}

void KentoI2CEngine::Transfer() {
  uint32_t lead = size_ >> 8 & 0xFF;
  const uint32_t count = size_ & 0xFF;
  const bool stop = (control_ & kStop) != 0;
  bool ok = true;
  // Only the first lead byte goes out after a START, and only with start set; without start every
  // lead byte is a plain write.
  if ((control_ & kStart) && lead > 0) {
    ok = Send(Pop(), true);
    --lead;
  }
  for (; ok && lead > 0; --lead) ok = Send(Pop(), false);
  if (control_ & kRead) {
    fifo_.clear();
    for (uint32_t i = 0; ok && i < count; ++i) {
      fifo_.push_back(bus_.Read());
      // Every byte read is acknowledged except the last of a transfer that stops.
      bus_.Acknowledge(!(stop && i + 1 == count));
    }
  } else {
    for (uint32_t i = 0; ok && i < count; ++i) ok = Send(Pop(), false);
  }
  if (!ok) return;  // Send has ended the transaction and set the status
  if (stop) {
    bus_.Stop();
    open_ = false;
  }
  status_ |= kDone;
}

// One byte to the slave; a missing acknowledge or an overlong clock stretch
// ends the transaction.
bool KentoI2CEngine::Send(uint8_t value, bool address) {
  const bool ack = address ? bus_.Start(value) : bus_.Write(value);
  if (address) open_ = true;
  uint32_t fault = 0;
  if (!ack) {
    fault = kNack;
  } else if (bus_.ClockStretch() > kStretchLimitNs) {
    fault = kTimeout;
  }
  if (fault == 0) return true;
  // A STOP is sent only when a START has opened a transaction.
  if (open_) bus_.Stop();
  open_ = false;
  status_ |= fault;
  return false;
}

uint8_t KentoI2CEngine::Pop() {
  // An empty FIFO reads as 0xFF.
  if (fifo_.empty()) return 0xFF;
  const uint8_t value = fifo_.front();
  fifo_.pop_front();
  return value;
}

}  // namespace sim
