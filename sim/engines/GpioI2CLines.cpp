/*
 * Joins a GPIO pad block to an I2C bus: whenever the pads' outputs change, the two pads drive SCL
 * and SDA open-drain, and when the block reads its wires the two pins report the bus levels.
 */
#include "sim/engines/GpioI2CLines.h"

namespace sim {

GpioI2CLines::GpioI2CLines(GpioPads& pads, I2CBus& bus, int scl_pin, int sda_pin)
    : bus_(bus), scl_pin_(scl_pin), sda_pin_(sda_pin) {
  pads.Attach(*this);
  OutputsChanged(pads);
}

void GpioI2CLines::OutputsChanged(GpioPads& pads) {
  // Only a pad driving low pulls the line down; a floating pad and one driving high both release
  // it.
  bus_.DriveScl(pads.Driven(scl_pin_) != PadDrive::kLow);
  bus_.DriveSda(pads.Driven(sda_pin_) != PadDrive::kLow);
}

bool GpioI2CLines::Line(GpioPads&, int pin) {
  if (pin == scl_pin_) return bus_.Scl();
  if (pin == sda_pin_) return bus_.Sda();
  // Pins other than SCL and SDA are left to the pad and the other devices.
  return true;
}

}  // namespace sim
