#pragma once
// The DDC (I2C) lines of a board of the dorvo, talmo or quessa families, as
// the chip's I2C engines drive them: lines 0-7, each a byte-level I2C bus
// with the slaves the machine file attaches, and its pull-up resistors
// (present unless the file says otherwise). On a line without pull-ups the
// clock never rises: every transfer on it ends in the engine's time-out.
// A slave that holds the clock low longer than kStretchLimitNs does the same.
//
// The talmo and quessa chips reach lines 0-3 also through the two pads of a
// GPIO block each (pads 0 and 8; select, value, enable and input registers):
// 0x7E40 (line 0), 0x7E50 (line 1), 0x7E60 (line 2), 0x7E00 (line 3). A
// released pad reads 1 on a line with pull-ups and 0 without.
//
// The chip model owns the lines; the engines refer to them.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/config/DdcLinesConfig.h"
#include "sim/engines/GpioPads.h"
#include "sim/bus/Clock.h"
#include "sim/i2c/I2CByteBus.h"
#include "sim/i2c/I2CSlave.h"

namespace sim {

class RegisterFile;

enum class I2COutcome { kAck, kNak, kTimeout };

class DdcLines {
 public:
  static constexpr uint32_t kLines = 8;
  static constexpr uint64_t kStretchLimitNs = Milliseconds(10);
  static constexpr uint32_t kPadBases[4] = {0x7E40, 0x7E50, 0x7E60, 0x7E00};

  // Throws MachineFileError for a line number or slave the board cannot have.
  DdcLines(const Clock& clock, const DdcBoardConfig& config);

  // Claims the pad blocks of lines 0-3.
  void AttachPads(RegisterFile& registers);

  bool Exists(uint32_t line) const { return line < kLines; }
  bool PulledUp(uint32_t line) const { return Exists(line) && pullups_[line]; }
  I2CByteBus& Bus(uint32_t line) { return buses_[line]; }
  GpioPads& Pads(uint32_t line) { return *pads_[line]; }
  const DdcBoardConfig& config() const { return config_; }

  // A byte from the master: with start, a START (repeated inside an open
  // transaction) and the address byte. A refused byte or a time-out ends the
  // transaction with a STOP.
  I2COutcome Send(uint32_t line, uint8_t value, bool start);
  // A byte to the master and its acknowledge.
  uint8_t Receive(uint32_t line, bool ack);
  // A STOP, when a transaction is open on the line.
  void Stop(uint32_t line);

  // The slaves the file attached, for tests: the first of the line at the
  // address byte, or null.
  I2CSlave* Slave(uint32_t line, uint8_t address_byte);

 private:
  class MissingPullups;
  struct Attached {
    uint32_t line;
    uint8_t address;
    std::unique_ptr<I2CSlave> slave;
  };

  DdcBoardConfig config_;
  std::array<I2CByteBus, kLines> buses_;
  std::array<bool, kLines> pullups_;
  std::array<bool, kLines> open_{};  // a transaction is open on the line
  std::array<std::unique_ptr<GpioPads>, 4> pads_;
  std::vector<std::unique_ptr<GpioPinDevice>> pad_devices_;
  std::vector<Attached> slaves_;
};

}  // namespace sim
