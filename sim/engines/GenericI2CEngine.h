#pragma once
// The generic I2C engine of the Zembra chips (Talmo family after the TX10)
// and of the Quessa chips, driving the board's DDC lines (DdcLines.h) in
// chunks of up to 16 bytes. Registers (byte offsets of the register file):
//
//   0x7D80 control: bit 0 go (writing 1 starts a chunk when the engine is
//          idle; it reads 1 until the chunk is over); the other bits kept.
//   0x7D84, 0x7D8C (prescale in bits 16-31), 0x7D90: kept as written.
//   0x7D88 status, read only: bit 4 done; bit 6 time-out; bits 9 and 10 not
//          acknowledged. Cleared when a chunk starts.
//   0x7D94 chunk command: bit 0 read; bit 9 more read data follows; bit 12
//          START; bit 13 STOP; bits 16-19 the chunk's bytes minus 1 (the
//          address byte included). Kept as written.
//   0x7D98 FIFO of 16 bytes: a write with bit 31 sets the index (bits
//          16-19) and, unless bit 0 (read) is set, stores the data byte
//          (bits 8-15) there; a write without bit 31 stores the data byte at
//          the index; a read gives the byte at the index in bits 8-15; both
//          advance the index, which wraps at 16.
//   0x7D9C pads: bits 0-6 and 8-14 the two pad numbers that connect the
//          engine to a DDC line: (1, 0) line 0, (3, 2) line 1, (5, 4) line
//          2, (0x29, 0x28) line 4, (0x49, 0x48) line 5, (0x4B, 0x4A) line 6.
//          Kept as written.
//
// A chunk of n bytes: with START, FIFO byte 0 goes out after a START as the
// address and the rest follow from FIFO byte 1; a write sends the FIFO's
// bytes, a read reads the remaining bytes into the FIFO, acknowledging each
// but the last unless more follows. With STOP, a STOP ends it. Nine bit
// times a byte at 100 kHz plus START and STOP; bus work and status when the
// time is up, noticed at the next access. A refused byte ends the chunk with
// a STOP and bits 9 and 10; a line without pull-ups, a pad pair that is no
// line's, or an overlong clock stretch with bit 6. Fault go_stuck: a started
// chunk never ends.
//
// The chip model owns the engine; the engine refers to the lines and the
// register file.

#include <cstdint>

#include "sim/engines/IndexedFifoI2CEngine.h"

namespace sim {

class GenericI2CEngine : public IndexedFifoI2CEngine {
 public:
  static constexpr uint32_t kControl = 0x7D80;
  static constexpr uint32_t kStatus = 0x7D88;
  static constexpr uint32_t kCommand = 0x7D94;
  static constexpr uint32_t kFifo = 0x7D98;
  static constexpr uint32_t kPads = 0x7D9C;
  static constexpr size_t kFifoSize = 16;

  static constexpr uint32_t kDone = 1u << 4;
  static constexpr uint32_t kTimeout = 1u << 6;
  static constexpr uint32_t kNak = 3u << 9;
  static constexpr uint32_t kMore = 1u << 9;

  GenericI2CEngine(const Clock& clock, DdcLines& lines, const FaultConfig& faults)
      : IndexedFifoI2CEngine(clock, lines, faults, {kControl, kStatus, kFifo, kFifoSize, 0xF, true}) {}

  // The line a pad pair connects to, or -1.
  static int LineOfPads(uint32_t pads);
  uint64_t chunks() const { return transfers(); }

 private:
  uint64_t TransferBytes() const override;
  void Finish() override;
};

}  // namespace sim
