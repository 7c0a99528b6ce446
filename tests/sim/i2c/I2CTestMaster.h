#pragma once
// A bit-banging I2C master for the line-model tests: drives the bus lines the
// textbook way, waits for a stretched clock up to a limit, and costs virtual
// time for every half bit.

#include <cstdint>
#include <vector>

#include "sim/bus/Clock.h"
#include "sim/i2c/I2CBus.h"

namespace sim {

class I2CTestMaster {
 public:
  I2CTestMaster(Clock& clock, I2CBus& bus, uint64_t stretch_limit_ns = Milliseconds(1000))
      : clock_(clock), bus_(bus), stretch_limit_ns_(stretch_limit_ns) {}

  bool timed_out() const { return timed_out_; }

  bool Start() {
    bus_.DriveSda(true);
    Wait();
    if (!ClockHigh()) return false;
    bus_.DriveSda(false);
    Wait();
    bus_.DriveScl(false);
    Wait();
    return true;
  }
  void Stop() {
    bus_.DriveSda(false);
    Wait();
    ClockHigh();
    bus_.DriveSda(true);
    Wait();
  }
  // Answers the slave's acknowledge.
  bool WriteByte(uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
      if (!Clock1((value >> bit) & 1)) return false;
    }
    bus_.DriveSda(true);
    Wait();
    if (!ClockHigh()) return false;
    const bool ack = !bus_.Sda();
    bus_.DriveScl(false);
    Wait();
    return ack;
  }
  uint8_t ReadByte(bool ack) {
    uint8_t value = 0;
    bus_.DriveSda(true);
    for (int bit = 0; bit < 8; ++bit) {
      Wait();
      if (!ClockHigh()) return value;
      value = static_cast<uint8_t>(value << 1 | (bus_.Sda() ? 1 : 0));
      bus_.DriveScl(false);
    }
    Clock1(!ack);
    bus_.DriveSda(true);
    return value;
  }
  // One clock pulse with SDA at the level given.
  bool Clock1(bool level) {
    bus_.DriveSda(level);
    Wait();
    if (!ClockHigh()) return false;
    Wait();
    bus_.DriveScl(false);
    Wait();
    return true;
  }

  // START, the bytes, STOP; true when every byte was acknowledged.
  bool Send(const std::vector<uint8_t>& bytes) {
    bool ok = Start();
    for (uint8_t byte : bytes) {
      if (!ok) break;
      ok = WriteByte(byte);
    }
    Stop();
    return ok;
  }
  // START, address byte and offset, repeated START, read address, n bytes, STOP.
  std::vector<uint8_t> ReadAt(uint8_t device, std::vector<uint8_t> offset, size_t n) {
    std::vector<uint8_t> data;
    bool ok = Start() && WriteByte(device);
    for (uint8_t byte : offset) ok = ok && WriteByte(byte);
    if (ok && Start() && WriteByte(device | 1)) {
      for (size_t i = 0; i < n; ++i) data.push_back(ReadByte(i + 1 < n));
    }
    Stop();
    return data;
  }

 private:
  void Wait() { clock_.Advance(Microseconds(5)); }
  bool ClockHigh() {
    bus_.DriveScl(true);
    const uint64_t limit = clock_.After(stretch_limit_ns_);
    while (!bus_.Scl()) {
      if (clock_.Reached(limit)) {
        timed_out_ = true;
        return false;
      }
      clock_.Advance(Microseconds(100));
    }
    return true;
  }

  Clock& clock_;
  I2CBus& bus_;
  uint64_t stretch_limit_ns_;
  bool timed_out_ = false;
};

}  // namespace sim
