/*
 * Serves the shared control, status and FIFO registers: a go starts a timed transfer of
 * TransferBytes bytes, and FIFO accesses read or store at a moving index.
 */
#include "sim/engines/IndexedFifoI2CEngine.h"

#include "sim/regs/RegisterFile.h"

namespace sim {

uint32_t IndexedFifoI2CEngine::ReadRegister(uint32_t offset) {
  // The go bit is never stored; it reads back as whether the transfer still runs.
  if (offset == layout_.control) return registers_->Stored(offset) | (transfer_.running() ? kGo : 0);
  if (offset == layout_.status) return status_;
  if (offset == layout_.fifo) {
    // The byte is taken before the index advances.
    const uint32_t value = uint32_t{At(index_)} << 8;
    Advance();
    return value;
  }
  return 0xFFFFFFFFu;
}

void IndexedFifoI2CEngine::WriteRegister(uint32_t offset, uint32_t value) {
  if (offset == layout_.control) {
    registers_->Store(offset, value & ~kGo);
    // A go while a transfer runs is ignored and the status kept.
    if ((value & kGo) && !transfer_.running()) {
      status_ = 0;
      transfer_.Go(TransferBytes());
    }
  } else if (offset == layout_.fifo) {
    if (value & kSetIndex) {
      index_ = value >> 16 & layout_.index_mask;
      // A set-index write with the read bit only moves the index: nothing is stored and the index
      // stays put.
      if (value & kRead) return;
    }
    Put(index_, static_cast<uint8_t>(value >> 8));
    Advance();
  }
  // the status is read only
}

}  // namespace sim
