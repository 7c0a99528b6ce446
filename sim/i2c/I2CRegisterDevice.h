#pragma once
// A register-file device on an I2C bus, the shape sensors and regulators
// take: 256 byte registers behind one 7-bit address. The first byte written
// after the address sets the register pointer; further bytes are stored at
// the pointer, which then advances (wrapping at 0xFF); reads return the
// register at the pointer and advance it. A repeated START keeps the pointer,
// so a write of the register number followed by a read reads from there.
// The machine owns it and attaches it to a bus.

#include <array>
#include <cstdint>

#include "sim/i2c/I2CSlave.h"

namespace sim {

class I2CRegisterDevice : public I2CSlave {
 public:
  // address_byte: the 8-bit form (bit 0 is ignored).
  explicit I2CRegisterDevice(uint8_t address_byte) : address_(address_byte & 0xFE) {}

  bool Address(uint8_t address_byte) override;
  bool Write(uint8_t value) override;
  uint8_t Read() override { return registers_[pointer_++]; }
  void Stop() override {}

  uint8_t Register(uint8_t index) const { return registers_[index]; }
  void SetRegister(uint8_t index, uint8_t value) { registers_[index] = value; }
  uint8_t pointer() const { return pointer_; }

 private:
  uint8_t address_;
  std::array<uint8_t, 256> registers_{};
  uint8_t pointer_ = 0;
  bool pointer_next_ = false;  // the next written byte sets the pointer
};

// A device that acknowledges its address and refuses every byte written to
// it (reads float high): the NAK inside a transfer.
class I2CRefusingDevice : public I2CSlave {
 public:
  explicit I2CRefusingDevice(uint8_t address_byte) : address_(address_byte & 0xFE) {}

  bool Address(uint8_t address_byte) override { return (address_byte & 0xFE) == address_; }
  bool Write(uint8_t) override { return false; }
  uint8_t Read() override { return 0xFF; }
  void Stop() override {}

 private:
  uint8_t address_;
};

}  // namespace sim
