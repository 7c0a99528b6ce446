/*
 * Builds the SiI1930 part from two GPIO blocks and the controller on an I2C bus. The bus lines sit
 * on one block. The reset and program pins use a second block only when its base differs. The
 * controller's firmware is loaded at construction, and a copy is kept so Changed can tell later
 * edits.
 */
#include "sim/board/SiI1930Rom.h"

#include <stdexcept>

namespace sim {
namespace {

std::unique_ptr<GpioPads> SeparateBlock(const GpioI2CWiring& bus, const SiI1930PinWiring& pins) {
  // An equal base means the pins share the bus's block; null tells the constructor and Attach to
  // reuse bus_pads_.
  if (pins.pads_base == bus.pads_base) return nullptr;
  return std::make_unique<GpioPads>(pins.pads_base);
}

}  // namespace

SiI1930Rom::SiI1930Rom(Clock& clock, GpioI2CWiring bus, SiI1930PinWiring pins, std::vector<uint8_t> firmware,
                       std::vector<uint8_t> bios)
    : bus_pads_(bus.pads_base),
      pin_pads_(SeparateBlock(bus, pins)),
      bus_(clock),
      controller_(std::make_unique<SiI1930>(clock)),
      lines_(bus_pads_, bus_, bus.scl_pin, bus.sda_pin),
      pins_(pin_pads_ ? *pin_pads_ : bus_pads_, *controller_, pins.reset_pin, pins.program_pin),
      bios_(std::move(bios)) {
  if (!controller_->LoadFirmware(firmware)) throw std::invalid_argument("firmware larger than the controller's area");
  bus_.Attach(*controller_);
  // Taken after loading, so Changed compares against the loaded firmware rather than an empty
  // area.
  original_ = controller_->SaveFirmware();
}

// The board's GPIO blocks take the place of the chip's blocks at the same
// offsets.
void SiI1930Rom::Attach(RegisterFile& registers) {
  bus_pads_.Claim(registers, ClaimMode::kReplaces);
  if (pin_pads_) pin_pads_->Claim(registers, ClaimMode::kReplaces);
}

}  // namespace sim
