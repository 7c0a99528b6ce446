/*
 * Answers the status, data and arbitration registers itself; any other claimed offset reads all
 * ones. A go starts a timed transfer through I2CEngineTransfer, and when its time is up Finish
 * does the bus work from the queued bytes and clears the transfer bits for the next one.
 */
#include "sim/engines/DorvoI2CEngine.h"

#include "sim/regs/RegisterFile.h"

namespace sim {

uint32_t DorvoI2CEngine::ReadRegister(uint32_t offset) {
  switch (offset) {
    case kStatus:
      // Busy and go read set for as long as the transfer runs.
      return status_ | (transfer_.running() ? kBusy | kGo : 0);
    case kData:
      return Pop();
    case kArbitration:
      return arbitration_;
    default:
      return 0xFFFFFFFFu;
  }
}

void DorvoI2CEngine::WriteRegister(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kStatus:
      // With busy_stuck, writing 1 to busy no longer clears it once any transfer has run.
      if (!busy_stuck_ || transfer_.transfers() == 0) status_ &= ~(value & kBusy);
      status_ &= ~(value & (kNak | kTimeout));
      // Go is ignored while a transfer runs or while 0x7D38 bit 8 is clear.
      if ((value & kGo) && !transfer_.running() && (registers_->Stored(kTransfer) & kArmed)) Go();
      return;
    case kData:
      // Only the low byte is queued; bytes past the sixteenth are dropped.
      if (fifo_.size() < kFifoSize) fifo_.push_back(static_cast<uint8_t>(value));
      return;
    case kArbitration:
      // Release is tested first, so a write with both bits set releases.
      if (value & kRelease) {
        arbitration_ = 0;
      } else if (value & kRequest) {
        arbitration_ = kRequest | (no_grant_ ? 0 : kGranted);
      }
      return;
    default:
      return;
  }
}

void DorvoI2CEngine::Go() {
  const uint32_t sizes = registers_->Stored(kSizes);
  // Example: sizes 0x0302 gives 2 leading bytes plus 3 following, 5 bytes of transfer time; bits
  // 12 and up are ignored.
  const uint32_t bytes = (sizes & 7) + (sizes >> 8 & 0xF);
  transfer_.Go(bytes);
}

void DorvoI2CEngine::Finish() {
  Transfer();
  // Start, stop, read and armed are cleared so the next transfer ORs in its own.
  registers_->Store(kTransfer, registers_->Stored(kTransfer) & ~(kStart | kStop | kRead | kArmed));
  if (busy_stuck_) status_ |= kBusy;
}

void DorvoI2CEngine::Transfer() {
  const uint32_t transfer = registers_->Stored(kTransfer);
  const uint32_t sizes = registers_->Stored(kSizes);
  const uint32_t line = transfer >> 16 & 7;
  uint32_t lead = sizes & 7;
  const uint32_t count = sizes >> 8 & 0xF;
  const bool stop = (transfer & kStop) != 0;
  I2COutcome outcome = I2COutcome::kAck;
  // Only the first leading byte carries a START, and only when 0x7D38 bit 0 is set.
  for (bool first = true; outcome == I2COutcome::kAck && lead > 0; --lead, first = false) {
    outcome = lines_.Send(line, Pop(), first && (transfer & kStart));
  }
  if (transfer & kRead) {
    // On a read, queued bytes left after the lead are discarded before the received bytes go in.
    fifo_.clear();
    for (uint32_t i = 0; outcome == I2COutcome::kAck && i < count; ++i) {
      fifo_.push_back(lines_.Receive(line, !(stop && i + 1 == count)));
    }
  } else {
    for (uint32_t i = 0; outcome == I2COutcome::kAck && i < count; ++i) outcome = lines_.Send(line, Pop(), false);
    fifo_.clear();
  }
  if (outcome == I2COutcome::kNak) status_ |= kNak;
  if (outcome == I2COutcome::kTimeout) status_ |= kTimeout;
  if (outcome == I2COutcome::kAck && stop) lines_.Stop(line);
}

uint8_t DorvoI2CEngine::Pop() {
  // An empty queue gives 0xFF, so a transfer counting more bytes than were queued sends 0xFF for
  // the rest.
  if (fifo_.empty()) return 0xFF;
  const uint8_t value = fifo_.front();
  fifo_.pop_front();
  return value;
}

}  // namespace sim
