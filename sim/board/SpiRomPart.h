#pragma once
// An SPI flash on an adapter, as a ROM part: the flash core built from its
// part row, loaded from the image file, with the non-volatile status bits,
// the WP# pin and the faults the machine file gives. The front ends that
// reach it (SEPROM engine, bridge, GPIO pads, TX10 engine) derive from it.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/config/MachineConfig.h"
#include "sim/images/RomImage.h"
#include "sim/board/RomPart.h"
#include "sim/parts/SpiFlash.h"

namespace sim {

class Clock;

class SpiRomPart : public RomPart {
 public:
  std::vector<uint8_t> Contents() const override { return flash_.Save(); }
  bool Changed() const override { return flash_.Save() != loaded_; }
  std::optional<uint8_t> StatusRegister() const override { return flash_.NonVolatileStatus(); }

  SpiFlash& flash() { return flash_; }

 protected:
  // config: the part row, status, WP# pin and faults of the rom_part record;
  // throws MachineFileError for an unknown part or an image larger than the
  // part.
  SpiRomPart(const RomPartConfig& config, const RomImage& image, Clock& clock);

 private:
  SpiFlash flash_;
  std::vector<uint8_t> loaded_;
};

}  // namespace sim
