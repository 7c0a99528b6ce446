#pragma once
// The I2C engine of Dorvo chips, driving the board's DDC lines (DdcLines.h).
// Registers (byte offsets of the register file):
//
//   0x7D30 status and start: bit 0 busy, bit 1 not acknowledged, bit 2
//          time-out, each cleared by writing 1 to it; bit 3 go: writing 1
//          starts a transfer when 0x7D38 bit 8 is set; it reads 1 until the
//          transfer is over. Other bits read 0.
//   0x7D34 control (bit 0 enables the engine), kept as written.
//   0x7D38 transfer: bits 16-18 the line; bit 0 START before the first
//          byte, bit 1 STOP after the last, bit 2 read, bit 8 armed. The
//          engine clears bits 0-2 and 8 when a transfer is over, so the next
//          one ORs in its own.
//   0x7D3C sizes and clock: bits 0-2 the number of bytes from the data FIFO
//          that lead the transfer (the first is the address byte when it
//          begins with START); bits 8-11 the bytes that follow: written from
//          the FIFO, or read into it with bit 2 of 0x7D38. The field is four
//          bits wide: bit 12 and up belong to no count. Bits 16-23 prescale,
//          24-31 divider factor. Kept as written.
//   0x7D40 transfer control, kept as written.
//   0x7D44 data: a write queues a byte (16 at most; a transfer empties the
//          queue), a read takes the next byte received (0xFF when none).
//   0x7D50 arbitration: bit 0 request (writing 1 asks for the engine; bit 1,
//          granted, follows at once unless the board's fault withholds it);
//          writing bit 8 ends the use and clears both.
//
// 0xE4 (the board's straps; bit 0 set: no arbitration needed) and 0x494 are
// plain registers. A transfer takes nine bit times a byte at 100 kHz plus
// START and STOP; its bus work and the status bits happen when that time is
// up, noticed at the next access to the engine. A byte that is not
// acknowledged ends the transfer with a STOP and bit 1; a line without
// pull-ups or an overlong clock stretch ends it with bit 2. Faults: go_stuck
// (a started transfer never ends: busy and go stay set), no_grant, and
// busy_stuck (bit 0 stays set once a transfer has run).
//
// The chip model owns the engine; the engine refers to the lines and the
// register file.

#include <cstdint>
#include <deque>

#include "sim/engines/DdcI2CEngine.h"

namespace sim {

class DorvoI2CEngine : public DdcI2CEngine {
 public:
  static constexpr uint32_t kStatus = 0x7D30;
  static constexpr uint32_t kControl = 0x7D34;
  static constexpr uint32_t kTransfer = 0x7D38;
  static constexpr uint32_t kSizes = 0x7D3C;
  static constexpr uint32_t kData = 0x7D44;
  static constexpr uint32_t kArbitration = 0x7D50;
  static constexpr size_t kFifoSize = 16;

  static constexpr uint32_t kBusy = 1u << 0;
  static constexpr uint32_t kNak = 1u << 1;
  static constexpr uint32_t kTimeout = 1u << 2;
  static constexpr uint32_t kGo = 1u << 3;
  static constexpr uint32_t kStart = 1u << 0;
  static constexpr uint32_t kStop = 1u << 1;
  static constexpr uint32_t kRead = 1u << 2;
  static constexpr uint32_t kArmed = 1u << 8;
  static constexpr uint32_t kRequest = 1u << 0;
  static constexpr uint32_t kGranted = 1u << 1;
  static constexpr uint32_t kRelease = 1u << 8;

  DorvoI2CEngine(const Clock& clock, DdcLines& lines, const FaultConfig& faults)
      : DdcI2CEngine(clock, lines, faults, {kStatus, kData, kArbitration}),
        no_grant_(faults.Has(Fault::kNoGrant)),
        busy_stuck_(faults.Has(Fault::kBusyStuck)) {}

 private:
  uint32_t ReadRegister(uint32_t offset) override;
  void WriteRegister(uint32_t offset, uint32_t value) override;
  void Finish() override;
  void Go();
  void Transfer();
  uint8_t Pop();

  bool no_grant_;
  bool busy_stuck_;
  uint32_t arbitration_ = 0;
  std::deque<uint8_t> fifo_;
};

}  // namespace sim
