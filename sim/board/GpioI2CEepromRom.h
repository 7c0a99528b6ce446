#pragma once
// A 24Cxx EEPROM holding the video BIOS on an I2C bus whose lines are two
// pads of one of the chip's GPIO blocks (the DDC lines of the maker's
// boards). The ROM aperture shows nothing (all ones); the bus is reached
// only by bit-banging the pads. Owned by the adapter.

#include <cstdint>
#include <vector>

#include "sim/engines/GpioI2CLines.h"
#include "sim/engines/GpioPads.h"
#include "sim/i2c/I2CBus.h"
#include "sim/i2c/I2CEeprom.h"
#include "sim/board/RomPart.h"

namespace sim {

struct GpioI2CWiring {
  uint32_t pads_base;  // register offset of the GPIO block
  int scl_pin;
  int sda_pin;
};

class GpioI2CEepromRom : public RomPart {
 public:
  // pins: the EEPROM's A2..A0 levels.
  GpioI2CEepromRom(Clock& clock, const I2CEepromPart& part, uint8_t pins, GpioI2CWiring wiring,
                   std::vector<uint8_t> image);

  uint8_t ReadByte(uint32_t) override { return 0xFF; }
  // The board's GPIO block takes the place of the chip's block at its offset.
  void Attach(RegisterFile& registers) override { pads_.Claim(registers, ClaimMode::kReplaces); }
  std::vector<uint8_t> Contents() const override { return eeprom_.Save(); }
  bool Changed() const override { return eeprom_.Save() != original_; }

  I2CEeprom& eeprom() { return eeprom_; }
  I2CBus& bus() { return bus_; }
  GpioPads& pads() { return pads_; }

 private:
  GpioPads pads_;
  I2CBus bus_;
  I2CEeprom eeprom_;
  GpioI2CLines lines_;
  std::vector<uint8_t> original_;
};

}  // namespace sim
