#pragma once
// The display controller's I2C engine of Talmo and Quessa chips, driving the
// board's DDC lines (DdcLines.h). Registers (byte offsets of the register
// file):
//
//   0x7D30 control: bit 0 go (writing 1 starts a transfer when the engine is
//          idle; it reads 1 until the transfer is over); bits 8-10 the line;
//          the other bits kept as written.
//   0x7D34, 0x7D38 engine set-up, kept as written.
//   0x7D3C status, read only: bit 2 done, bit 5 time-out, bit 12 not
//          acknowledged; cleared when a transfer starts.
//   0x7D4C-0x7D60, 0x7DB4, 0x7DBC per-line speed (prescale in bits 16-31)
//          and set-up registers; 0x4DC (bit 16: doubled reference clock):
//          kept as written.
//   0x7D64 transaction: bit 0 read; bit 12 START; bit 13 STOP; bits 16-23
//          the count: for a write the bytes after the FIFO's first, for a
//          read the bytes to read. Kept as written.
//   0x7D74 FIFO of 144 bytes: a write with bit 31 sets the index (bits
//          16-23) and, unless bit 0 (read) is set, stores the data byte
//          (bits 8-15) there; a write without bit 31 stores the data byte at
//          the index; a read gives the byte at the index in bits 8-15. Both
//          advance the index; past the end reads give 0xFF and writes are
//          dropped.
//
// A write sends FIFO bytes 0 to count (byte 0 with a START as the address
// when START is set). A read sends the address byte in FIFO byte 0 when
// START is set, then reads count bytes into FIFO bytes 1 and up,
// acknowledging each but the last before a STOP. A transfer takes nine bit
// times a byte at 100 kHz plus START and STOP; the bus work and the status
// happen when that time is up, noticed at the next access to the engine. A
// byte that is not acknowledged ends the transfer with a STOP, done and bit
// 12; a line without pull-ups or an overlong clock stretch with done and bit
// 5. Fault go_stuck: a started transfer never ends.
//
// The chip model owns the engine; the engine refers to the lines and the
// register file.

#include <cstdint>

#include "sim/engines/IndexedFifoI2CEngine.h"

namespace sim {

class DcI2CEngine : public IndexedFifoI2CEngine {
 public:
  static constexpr uint32_t kControl = 0x7D30;
  static constexpr uint32_t kStatus = 0x7D3C;
  static constexpr uint32_t kTransaction = 0x7D64;
  static constexpr uint32_t kFifo = 0x7D74;
  static constexpr size_t kFifoSize = 144;

  static constexpr uint32_t kDone = 1u << 2;
  static constexpr uint32_t kTimeout = 1u << 5;
  static constexpr uint32_t kNak = 1u << 12;

  DcI2CEngine(const Clock& clock, DdcLines& lines, const FaultConfig& faults)
      : IndexedFifoI2CEngine(clock, lines, faults, {kControl, kStatus, kFifo, kFifoSize, 0xFF, false}) {}

 private:
  uint64_t TransferBytes() const override;
  void Finish() override;
};

}  // namespace sim
