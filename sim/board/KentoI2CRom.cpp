/*
 * Loads the image into the EEPROM, throwing if it is too large. It then attaches the EEPROM to the
 * byte bus and keeps the loaded bytes as the baseline for Changed().
 */
#include "sim/board/KentoI2CRom.h"

#include <stdexcept>

namespace sim {

KentoI2CRom::KentoI2CRom(Clock& clock, const I2CEepromPart& part, std::vector<uint8_t> image)
    : eeprom_(clock, part), engine_(clock, bus_) {
  if (!eeprom_.Load(image)) throw std::invalid_argument("image larger than the EEPROM");
  bus_.Attach(eeprom_);
  original_ = eeprom_.Save();
}

}  // namespace sim
