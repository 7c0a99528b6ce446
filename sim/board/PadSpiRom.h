#pragma once
// An SPI flash on the chip's GPIO pads (machine-file kind "gpio_spi": the pad
// registers 0x1798-0x17A4, for bit-banged SPI) and, on TX10 chips, also
// behind the ROM_SW engine (kind "tx10_spi": its registers 0x1604 and
// 0x1618-0x1720, and the ROM index/data pair 0xA8/0xAC). The ROM aperture
// and the pair read the flash while the pads are handed over to the chip's
// ROM function. The chip-select pad is the machine file's "cs" (19 unless
// it says otherwise). On a chip whose model holds the pad registers
// (ChipPads.h) the part's pins connect to it; elsewhere the part claims
// them.

#include <cstdint>
#include <vector>

#include "sim/engines/ChipPads.h"
#include "sim/engines/GpioSpiPads.h"
#include "sim/engines/RomIndexPair.h"
#include "sim/board/SpiRomPart.h"
#include "sim/engines/Tx10SpiEngine.h"

namespace sim {

class PadSpiRom : public SpiRomPart {
 public:
  enum class Path { kPadsOnly, kTx10Engine };

  PadSpiRom(Path path, const RomPartConfig& config, const RomImage& image, Clock& clock);

  uint8_t ReadByte(uint32_t offset) override { return engine_.ReadAperture(offset); }
  // The pads gate the aperture a program reads, not the copy the power-on
  // self test made: that is the flash's own image.
  uint8_t ShadowedByte(uint32_t offset) override { return flash().Stored(offset); }
  void Attach(RegisterFile& registers) override;
  void UseChipPads(ChipPads& pads) override { chip_pads_ = &pads; }

  GpioSpiPads& pads() { return pads_; }
  Tx10SpiEngine& engine() { return engine_; }

 private:
  Path path_;
  GpioSpiPads pads_;
  Tx10SpiEngine engine_;
  RomIndexPair rom_pair_;
  ChipPads* chip_pads_ = nullptr;
};

}  // namespace sim
