#pragma once
// The current control on a regulator controller at I2C address 0xE0, found
// on the first line of the device's I2C control whose register 0x1A reads a
// known controller ID: 7, 8 or 0x0A (controller 10, read like controller 8).
// Without one every flag stays false and GetCurrent answers 0.0.

#include <cstdint>

#include "devlib/controls/current/CCurrentControl.h"

namespace devlib {

class CI2CControl;

class CI2CCurrentControl : public CCurrentControl {
 public:
  explicit CI2CCurrentControl(CDevice* device);

  // Controller 7: amps per step / divisor x range x 21.917, 0.0 for a
  // divisor of 0. Controllers 8 and 10: the level of the rail (0 or 1; 0 for
  // any other) / 124 x the factor of the phase setting x register 0x0E.
  double GetCurrent(uint8_t rail) override;

  uint8_t GetI2CLine() const { return line_; }

 private:
  uint8_t ReadRegister(CI2CControl& i2c, uint8_t reg);
  double Controller7Current(CI2CControl& i2c);
  double Controller8Current(CI2CControl& i2c, uint8_t rail);

  uint8_t line_ = 0;
};

}  // namespace devlib
