#include "sim/i2c/I2CRegisterDevice.h"

namespace sim {

bool I2CRegisterDevice::Address(uint8_t address_byte) {
  if ((address_byte & 0xFE) != address_) return false;
  pointer_next_ = (address_byte & 1) == 0;
  return true;
}

bool I2CRegisterDevice::Write(uint8_t value) {
  if (pointer_next_) {
    pointer_ = value;
    pointer_next_ = false;
  } else {
    registers_[pointer_++] = value;
  }
  return true;
}

}  // namespace sim
