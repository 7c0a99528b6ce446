#pragma once
// The I2C EEPROM of Kento boards behind the chip's own I2C engine
// (registers 0x3E0-0x3E8). These chips decode no ROM aperture for it: the
// aperture shows nothing. Owned by the adapter.

#include <cstdint>
#include <vector>

#include "sim/i2c/I2CByteBus.h"
#include "sim/i2c/I2CEeprom.h"
#include "sim/engines/KentoI2CEngine.h"
#include "sim/board/RomPart.h"

namespace sim {

class KentoI2CRom : public RomPart {
 public:
  KentoI2CRom(Clock& clock, const I2CEepromPart& part, std::vector<uint8_t> image);

  uint8_t ReadByte(uint32_t) override { return 0xFF; }
  void Attach(RegisterFile& registers) override { engine_.Claim(registers); }
  std::vector<uint8_t> Contents() const override { return eeprom_.Save(); }
  bool Changed() const override { return eeprom_.Save() != original_; }

  I2CEeprom& eeprom() { return eeprom_; }
  I2CByteBus& bus() { return bus_; }

 private:
  I2CByteBus bus_;
  I2CEeprom eeprom_;
  KentoI2CEngine engine_;
  std::vector<uint8_t> original_;
};

}  // namespace sim
