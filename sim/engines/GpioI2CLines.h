#pragma once
// An I2C bus wired to two pads of a GPIO block: the pads' drivers are the
// master's open-drain outputs (a pad pulls its wire low only while its output
// is enabled with value 0), and the input register reads the lines as the bus
// leaves them. The machine owns it; it refers to the bus and the block.

#include "sim/engines/GpioPads.h"
#include "sim/i2c/I2CBus.h"

namespace sim {

class GpioI2CLines : public GpioPinDevice {
 public:
  GpioI2CLines(GpioPads& pads, I2CBus& bus, int scl_pin, int sda_pin);

  void OutputsChanged(GpioPads& pads) override;
  bool Line(GpioPads& pads, int pin) override;

 private:
  I2CBus& bus_;
  int scl_pin_;
  int sda_pin_;
};

}  // namespace sim
