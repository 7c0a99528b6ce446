/*
 * Supplies the indexed-FIFO engine with each transfer's length and its bus work, driven by the
 * stored control and transaction registers.
 */
#include "sim/engines/DcI2CEngine.h"

#include "sim/regs/RegisterFile.h"

namespace sim {

uint64_t DcI2CEngine::TransferBytes() const {
  // The count field plus one, for example count 0x7F gives 128 bytes of transfer time.
  return uint64_t{registers_->Stored(kTransaction) >> 16 & 0xFF} + 1;
}

void DcI2CEngine::Finish() {
  const uint32_t line = registers_->Stored(kControl) >> 8 & 7;
  const uint32_t transaction = registers_->Stored(kTransaction);
  const uint32_t count = transaction >> 16 & 0xFF;
  const bool start = (transaction & kStart) != 0;
  const bool stop = (transaction & kStop) != 0;
  I2COutcome outcome = I2COutcome::kAck;
  if (transaction & kRead) {
    // Without START no address goes out and the reads begin at once.
    if (start) outcome = lines_.Send(line, At(0), true);
    for (uint32_t i = 0; outcome == I2COutcome::kAck && i < count; ++i) {
      Put(i + 1, lines_.Receive(line, !(stop && i + 1 == count)));
    }
  } else {
    // The bound is inclusive: count 2 sends FIFO bytes 0, 1 and 2.
    for (uint32_t i = 0; outcome == I2COutcome::kAck && i <= count; ++i) {
      outcome = lines_.Send(line, At(i), i == 0 && start);
    }
  }
  status_ = kDone;
  if (outcome == I2COutcome::kNak) status_ |= kNak;
  if (outcome == I2COutcome::kTimeout) status_ |= kTimeout;
  // A failed byte has already closed the transaction inside Send, so only a clean transfer issues
  // its own STOP.
  if (outcome == I2COutcome::kAck && stop) lines_.Stop(line);
}

}  // namespace sim
