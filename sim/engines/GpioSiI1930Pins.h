#pragma once
// The SiI1930's reset and program-enable inputs wired to two pads of a GPIO
// block: each input follows the level on its pad's wire (pulled up while the
// pad floats). The machine owns it; it refers to the controller and the block.

#include "sim/engines/GpioPads.h"
#include "sim/i2c/SiI1930.h"

namespace sim {

class GpioSiI1930Pins : public GpioPinDevice {
 public:
  GpioSiI1930Pins(GpioPads& pads, SiI1930& controller, int reset_pin, int program_pin);

  void OutputsChanged(GpioPads& pads) override;
  bool Line(GpioPads&, int) override { return true; }

 private:
  SiI1930& controller_;
  int reset_pin_;
  int program_pin_;
};

}  // namespace sim
