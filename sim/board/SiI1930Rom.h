#pragma once
// An SiI1930 microcontroller on the adapter: its I2C bus on two pads of one
// GPIO block, its reset and program-enable inputs on two pads of another
// block (or the same one), and the adapter's video BIOS (which describes
// those pins) shown in the ROM aperture. The part's contents are the
// controller's 16 KB firmware area. Owned by the adapter.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/board/GpioI2CEepromRom.h"
#include "sim/engines/GpioI2CLines.h"
#include "sim/engines/GpioPads.h"
#include "sim/engines/GpioSiI1930Pins.h"
#include "sim/i2c/I2CBus.h"
#include "sim/board/RomPart.h"
#include "sim/i2c/SiI1930.h"

namespace sim {

struct SiI1930PinWiring {
  uint32_t pads_base;  // register offset of the GPIO block
  int reset_pin;
  int program_pin;
};

class SiI1930Rom : public RomPart {
 public:
  SiI1930Rom(Clock& clock, GpioI2CWiring bus, SiI1930PinWiring pins, std::vector<uint8_t> firmware,
             std::vector<uint8_t> bios);

  uint8_t ReadByte(uint32_t offset) override { return offset < bios_.size() ? bios_[offset] : 0xFF; }
  void Attach(RegisterFile& registers) override;
  std::vector<uint8_t> Contents() const override { return controller_->SaveFirmware(); }
  bool Changed() const override { return controller_->SaveFirmware() != original_; }

  // The video BIOS the aperture shows (a board's option ROM).
  void SetBios(std::vector<uint8_t> bios) { bios_ = std::move(bios); }
  SiI1930& controller() { return *controller_; }
  I2CBus& bus() { return bus_; }

 private:
  GpioPads bus_pads_;
  std::unique_ptr<GpioPads> pin_pads_;  // null: the pins are on the bus's block
  I2CBus bus_;
  std::unique_ptr<SiI1930> controller_;  // its firmware settles when read
  GpioI2CLines lines_;
  GpioSiI1930Pins pins_;
  std::vector<uint8_t> bios_;
  std::vector<uint8_t> original_;
};

}  // namespace sim
