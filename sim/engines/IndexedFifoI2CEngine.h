#pragma once
// The display controller's I2C engines of Talmo and Quessa chips
// (DcI2CEngine.h, GenericI2CEngine.h) as they agree: three registers of
// their own in the register file.
//
//   control: bit 0 go (writing 1 starts a transfer when the engine is idle;
//          it reads 1 until the transfer is over); the other bits kept as
//          written.
//   status, read only: cleared when a transfer starts.
//   FIFO: a write with bit 31 sets the index (bits 16 and up, as wide as the
//          engine's index field) and, unless bit 0 (read) is set, stores the
//          data byte (bits 8-15) there; a write without bit 31 stores the
//          data byte at the index; a read gives the byte at the index in
//          bits 8-15. Both advance the index: past the end of the FIFO reads
//          give 0xFF and writes are dropped, or the index wraps to 0.
//
// Both take START from bit 12 and STOP from bit 13 of their transfer
// register, and the direction from its bit 0. Each engine says how many
// bytes a go moves and does the transfer's bus work.

#include <cstdint>
#include <vector>

#include "sim/engines/DdcI2CEngine.h"

namespace sim {

struct IndexedFifoLayout {
  uint32_t control;
  uint32_t status;
  uint32_t fifo;
  size_t fifo_size;
  uint32_t index_mask;  // the index field, bits 16 and up
  bool wraps;           // the index wraps at the FIFO's end
};

class IndexedFifoI2CEngine : public DdcI2CEngine {
 public:
  static constexpr uint32_t kGo = 1u << 0;
  static constexpr uint32_t kRead = 1u << 0;
  static constexpr uint32_t kStart = 1u << 12;
  static constexpr uint32_t kStop = 1u << 13;
  static constexpr uint32_t kSetIndex = 1u << 31;

 protected:
  IndexedFifoI2CEngine(const Clock& clock, DdcLines& lines, const FaultConfig& faults,
                       const IndexedFifoLayout& layout)
      : DdcI2CEngine(clock, lines, faults, {layout.control, layout.status, layout.fifo}),
        layout_(layout),
        fifo_(layout.fifo_size) {}

  // The bytes on the bus of the transfer a go starts now.
  virtual uint64_t TransferBytes() const = 0;

  // A FIFO byte; 0xFF past the end.
  uint8_t At(size_t index) const { return index < fifo_.size() ? fifo_[index] : 0xFF; }
  // Stores a FIFO byte; dropped past the end.
  void Put(size_t index, uint8_t value) {
    if (index < fifo_.size()) fifo_[index] = value;
  }

 private:
  uint32_t ReadRegister(uint32_t offset) override;
  void WriteRegister(uint32_t offset, uint32_t value) override;
  void Advance() { index_ = layout_.wraps ? (index_ + 1) % fifo_.size() : index_ + 1; }

  IndexedFifoLayout layout_;
  std::vector<uint8_t> fifo_;
  size_t index_ = 0;
};

}  // namespace sim
