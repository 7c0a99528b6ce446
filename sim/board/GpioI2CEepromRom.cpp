/*
 * Builds the part's members in declaration order: pads, bus, EEPROM, then the line driver that
 * joins pads to bus. The constructor then loads the image, throwing if it does not fit. It
 * attaches the EEPROM to the bus and keeps the loaded bytes as the baseline for Changed().
 */
#include "sim/board/GpioI2CEepromRom.h"

#include <stdexcept>

namespace sim {

GpioI2CEepromRom::GpioI2CEepromRom(Clock& clock, const I2CEepromPart& part, uint8_t pins, GpioI2CWiring wiring,
                                   std::vector<uint8_t> image)
    : pads_(wiring.pads_base),
      bus_(clock),
      eeprom_(clock, part, pins),
      lines_(pads_, bus_, wiring.scl_pin, wiring.sda_pin) {
  if (!eeprom_.Load(image)) throw std::invalid_argument("image larger than the EEPROM");
  bus_.Attach(eeprom_);
  original_ = eeprom_.Save();
}

}  // namespace sim
