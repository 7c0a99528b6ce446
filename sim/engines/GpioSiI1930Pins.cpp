/*
 * Feeds the SiI1930's reset and program inputs from two pads' wire levels, set at construction and
 * after every output write; it never pulls a wire itself.
 */
#include "sim/engines/GpioSiI1930Pins.h"

namespace sim {

GpioSiI1930Pins::GpioSiI1930Pins(GpioPads& pads, SiI1930& controller, int reset_pin, int program_pin)
    : controller_(controller), reset_pin_(reset_pin), program_pin_(program_pin) {
  pads.Attach(*this);
  OutputsChanged(pads);
}

void GpioSiI1930Pins::OutputsChanged(GpioPads& pads) {
  // Level counts other devices' pulls too, not only this pad's drive.
  controller_.SetResetPin(pads.Level(reset_pin_));
  controller_.SetProgramPin(pads.Level(program_pin_));
}

}  // namespace sim
