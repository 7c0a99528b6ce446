#pragma once
// The I2C master engine of Kento chips: three registers of the chip's
// register file and a 16-byte FIFO, driving the byte level of an I2C bus.
//
//   0x3E0 control and status
//         bit 0 done, bit 1 no acknowledge, bit 2 time-out: set by the
//         engine, cleared by writing 1 to them;
//         bit 5 written 1 empties the FIFO (reads 0);
//         bits 6, 7 and 16-31 (clock prescale) are kept as written;
//         bit 8 start, bit 9 stop, bit 10 read, bit 12 go.
//   0x3E4 transfer size: bits 0-7 the data bytes, bits 8-15 the bytes sent
//         from the FIFO before them (the first of which is the address byte
//         when the transfer starts with a START); the rest kept.
//   0x3E8 data: a write queues a byte, a read takes the next byte received.
//
// Writing go (while idle) starts a transfer: with start, a START (repeated
// when a transaction is open) and the address byte; the other lead bytes;
// then the data bytes, written from the FIFO or, with read, read into it
// (acknowledged but for the last when the transfer stops); then, with stop,
// a STOP. It takes nine bit times a byte at 100 kHz; the bus work happens
// and the status bits change when that time is up, noticed at the next
// register access. A byte the slave does not acknowledge ends the transfer
// with a STOP and sets bit 1 alone; a slave that holds the clock longer than
// the engine's limit ends it with bit 2. The ROM board that uses the engine
// owns it and claims its registers; the engine refers to the bus.

#include <cstdint>
#include <deque>

#include "sim/bus/Clock.h"
#include "sim/engines/I2CEngineTransfer.h"
#include "sim/i2c/I2CByteBus.h"

namespace sim {

class RegisterFile;

class KentoI2CEngine {
 public:
  static constexpr uint32_t kControl = 0x3E0;
  static constexpr uint32_t kSize = 0x3E4;
  static constexpr uint32_t kData = 0x3E8;
  static constexpr size_t kFifoSize = 16;
  static constexpr uint64_t kStretchLimitNs = Milliseconds(10);

  // Bits of the control and status register.
  static constexpr uint32_t kDone = 1u << 0;
  static constexpr uint32_t kNack = 1u << 1;
  static constexpr uint32_t kTimeout = 1u << 2;
  static constexpr uint32_t kStatus = kDone | kNack | kTimeout;
  static constexpr uint32_t kFlush = 1u << 5;
  static constexpr uint32_t kStart = 1u << 8;
  static constexpr uint32_t kStop = 1u << 9;
  static constexpr uint32_t kRead = 1u << 10;
  static constexpr uint32_t kGo = 1u << 12;

  KentoI2CEngine(Clock& clock, I2CByteBus& bus) : bus_(bus), transfer_(clock, false) {}

  // Claims the three registers in the adapter's register file.
  void Claim(RegisterFile& registers);
  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);

  bool Busy() const { return transfer_.running(); }

 private:
  void Settle();
  void Go();
  void Transfer();
  bool Send(uint8_t value, bool address);
  uint8_t Pop();

  I2CByteBus& bus_;
  I2CEngineTransfer transfer_;
  uint32_t control_ = 0;  // kept bits and the command of the transfer
  uint32_t status_ = 0;
  uint32_t size_ = 0;
  std::deque<uint8_t> fifo_;
  bool open_ = false;  // a transaction is open on the bus
};

}  // namespace sim
