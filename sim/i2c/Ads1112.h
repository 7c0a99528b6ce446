#pragma once
// The ADS1112 analog-to-digital converter on an I2C bus, in continuous
// conversion. One written byte is its configuration: bit 7 start, bits 6-5
// the input, bit 4 single shot, bits 3-2 the data rate (0-3: 240, 60, 30 and
// 15 conversions a second), bits 1-0 the gain. A read gives three bytes: the
// result's high and low byte and the configuration byte, whose bit 7 reads 1
// until a new result is ready, then 0 on that result's first read. A
// conversion completes one data-rate period after the one before, counted
// from the last configuration write, on virtual time. The result of an input
// is the count the machine file gives it (signed 16 bits). Fault: a
// converter that never completes a conversion (bit 7 stays 1). The machine
// owns it.

#include <array>
#include <cstdint>

#include "sim/bus/Clock.h"
#include "sim/i2c/I2CSlave.h"

namespace sim {

class Ads1112 : public I2CSlave {
 public:
  static constexpr uint8_t kPowerOnConfig = 0x8C;  // input 0, continuous, rate 3, gain 0, busy

  // address_byte: the 8-bit form (bit 0 is ignored).
  Ads1112(const Clock& clock, uint8_t address_byte, const std::array<int16_t, 4>& counts);

  bool Address(uint8_t address_byte) override;
  bool Write(uint8_t value) override;
  uint8_t Read() override;
  void Stop() override {}
  void SetStuckBusy(bool stuck) override { never_converts_ = stuck; }

  uint8_t config() const { return config_; }

 private:
  uint64_t Period() const;
  // Completed conversions since the last configuration write.
  uint64_t Completed() const;

  const Clock& clock_;
  uint8_t address_;
  std::array<int16_t, 4> counts_;
  bool never_converts_ = false;
  uint8_t config_ = kPowerOnConfig;
  uint64_t started_ns_ = 0;   // the last configuration write
  uint64_t consumed_ = 0;     // conversions whose result was read
  std::array<uint8_t, 3> out_{};
  uint8_t next_ = 0;          // the next byte of out_ a read gives
  bool wrote_config_ = false; // the configuration byte of this transaction was taken
};

}  // namespace sim
