/*
 * Resolves the pads register to a DDC line and, when a chunk's time is up, replays its command on
 * that line. That means an optional START with byte 0, then FIFO writes or reads until a byte is
 * refused, then the status.
 */
#include "sim/engines/GenericI2CEngine.h"

#include "sim/regs/RegisterFile.h"

namespace sim {
namespace {

struct PadPair {
  uint32_t pads;  // first | second << 8
  int line;
};

constexpr PadPair kPadPairs[] = {
    {0x0001, 0}, {0x0203, 1}, {0x0405, 2}, {0x2829, 4}, {0x4849, 5}, {0x4A4B, 6},
};

}  // namespace

int GenericI2CEngine::LineOfPads(uint32_t pads) {
  for (const PadPair& pair : kPadPairs) {
    if (pair.pads == (pads & 0x7F7F)) return pair.line;
  }
  return -1;
}

// Example: bits 16-19 holding 3 mean 4 bytes.
uint64_t GenericI2CEngine::TransferBytes() const { return (registers_->Stored(kCommand) >> 16 & 0xF) + 1; }

void GenericI2CEngine::Finish() {
  const int line = LineOfPads(registers_->Stored(kPads));
  if (line < 0) {
    status_ = kTimeout;
    return;
  }
  const auto at = static_cast<uint32_t>(line);
  const uint32_t command = registers_->Stored(kCommand);
  const uint32_t bytes = (command >> 16 & 0xF) + 1;
  const bool stop = (command & kStop) != 0;
  const bool last_acked = (command & kMore) != 0;
  uint32_t i = 0;
  I2COutcome outcome = I2COutcome::kAck;
  if (command & kStart) outcome = lines_.Send(at, At(i++), true);
  for (; outcome == I2COutcome::kAck && i < bytes; ++i) {
    if (command & kRead) {
      // Each read byte is acknowledged unless it is the last one and bit 9 is clear.
      Put(i, lines_.Receive(at, i + 1 < bytes || last_acked));
    } else {
      outcome = lines_.Send(at, At(i), false);
    }
  }
  if (outcome == I2COutcome::kNak) status_ = kNak;
  if (outcome == I2COutcome::kTimeout) status_ = kTimeout;
  if (outcome != I2COutcome::kAck) return;
  if (stop) lines_.Stop(at);
  status_ = kDone;
}

}  // namespace sim
