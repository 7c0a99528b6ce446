#pragma once
// An SPI flash behind the chip's SEPROM engine (machine-file kind
// "seprom_spi": control registers 0x1C0 and 0x1C4 in the register file) or
// behind the SEPROM engine of a qel_pontil board's bridge chip (kind
// "pontil_spi": indexes 0x1C0 and 0x1C4 of the bridge's index/data pair
// 0xA0/0xA4, with the board's straps from "straps"). The ROM aperture is the
// engine's ROM window.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/engines/PontilBridge.h"
#include "sim/engines/SepromEngineModel.h"
#include "sim/board/SpiRomPart.h"

namespace sim {

class SepromSpiRom : public SpiRomPart {
 public:
  enum class Path { kDirect, kBridge };

  SepromSpiRom(Path path, const RomPartConfig& config, const RomImage& image, Clock& clock);

  uint8_t ReadByte(uint32_t offset) override { return engine_.ReadWindow(offset); }
  void WriteByte(uint32_t offset, uint8_t value) override { engine_.WriteWindow(offset, value); }
  void Attach(RegisterFile& registers) override;

  SepromEngineModel& engine() { return engine_; }
  // The bridge of a pontil_spi part; null for seprom_spi.
  PontilBridge* bridge() { return bridge_.get(); }

 private:
  RegionOps ControlOps(uint32_t control);

  SepromEngineModel engine_;
  std::unique_ptr<PontilBridge> bridge_;
};

}  // namespace sim
