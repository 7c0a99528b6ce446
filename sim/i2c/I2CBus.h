#pragma once
// The two open-drain lines of an I2C bus (SCL and SDA with pull-ups: each line
// is high unless the master or a slave pulls it low) and the bit-level side of
// its slaves: START and STOP detection, bytes shifted in on rising clock
// edges, acknowledges and read data driven while the clock is low, and clock
// stretching by a slave after each acknowledge. Decoded bytes go to the
// slaves through the byte-level bus it holds. The adapter model owns the bus
// and maps its GPIO pads onto DriveScl/DriveSda and Scl/Sda; stretching ends
// at a deadline on the machine's clock, noticed whenever the lines are used.

#include <cstdint>

#include "sim/bus/Clock.h"
#include "sim/i2c/I2CByteBus.h"
#include "sim/i2c/I2CSlave.h"

namespace sim {

class I2CBus {
 public:
  explicit I2CBus(Clock& clock) : clock_(clock) {}

  void Attach(I2CSlave& slave) { bytes_.Attach(slave); }

  // The master's open-drain outputs: true releases the line, false pulls it low.
  void DriveScl(bool release);
  void DriveSda(bool release);
  // The levels on the lines.
  bool Scl();
  bool Sda();

  I2CByteBus& bytes() { return bytes_; }
  const I2CByteBus& bytes() const { return bytes_; }

 private:
  enum class Phase { kIdle, kReceive, kAckOut, kSend, kAckIn };

  void Update();
  void Settle();
  void ClockRose();
  void ClockFell();
  void ByteReceived();
  void AfterAcknowledge(bool more);
  void SendNextByte();

  Clock& clock_;
  I2CByteBus bytes_;

  bool master_scl_ = true;
  bool master_sda_ = true;
  bool slave_sda_ = true;
  uint64_t stretch_until_ = 0;  // 0: no slave holds the clock
  bool scl_ = true;
  bool sda_ = true;

  Phase phase_ = Phase::kIdle;
  bool address_byte_ = false;
  int bits_ = 0;
  uint8_t shift_ = 0;
  bool acked_ = false;
  bool master_ack_ = false;
};

}  // namespace sim
