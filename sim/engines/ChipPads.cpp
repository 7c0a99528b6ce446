/*
 * Computes what GPIOPAD_Y reads and claims each of the four pad registers as its own dword region.
 * Attach must run before any Read or Write, since both go through registers_. Input starts from
 * the GPIO outputs and the board's levels, then overwrites the VID pads with VidInput's result and
 * the SPI part's pads with what its pins show.
 */
#include "sim/engines/ChipPads.h"

namespace sim {
namespace {

constexpr uint32_t kPad21 = 21;
constexpr uint32_t kPad18 = 18;
// The bits of pads 21, 18, 15 and 20; Input replaces exactly these with VidInput's result.
constexpr uint32_t kVidPads = 1u << 21 | 1u << 18 | 1u << 15 | 1u << 20;
// Pads 18, 15 and 20 and the bits of the pin register that drive them.
struct PinPad {
  uint32_t pad;
  uint32_t bit;
};
constexpr PinPad kPinPads[] = {{18, 18}, {15, 15}, {20, 19}};

bool Bit(uint32_t word, uint32_t bit) { return (word >> bit & 1) != 0; }

uint32_t Level(uint32_t pad, bool level) { return level ? 1u << pad : 0; }

// One pad register, claimed on its own so that an access reaches it without
// a search by offset.
template <uint32_t kOffset>
RegionOps PadRegister(ChipPads& pads) {
  // Both lambdas hold a reference to pads, so the ChipPads must outlive the claim; with sizes {4,
  // 4} the ignored offset and width are always an aligned dword.
  return {[&pads](uint64_t, int) { return pads.Read(kOffset); },
          [&pads](uint64_t, uint32_t value, int) { pads.Write(kOffset, value); }, 4, 4};
}

}  // namespace

// registers_ is set before the claims so that the first access can already read stored values.
void ChipPads::Attach(RegisterFile& registers) {
  registers_ = &registers;
  registers.Claim(kMask, 4, PadRegister<kMask>(*this));
  registers.Claim(kA, 4, PadRegister<kA>(*this));
  registers.Claim(kEnable, 4, PadRegister<kEnable>(*this));
  registers.Claim(kInput, 4, PadRegister<kInput>(*this));
}

uint32_t ChipPads::Input() const {
  const uint32_t mask = Read(kMask);
  const uint32_t enable = Read(kEnable);
  const uint32_t driven = mask & enable;
  // A pad both masked and enabled reads its A bit; for example mask and enable bit 3 set and A bit
  // 3 clear reads 0 whatever levels_ holds.
  uint32_t pads = (Read(kA) & driven) | (levels_ & ~driven);
  if (vid_ != nullptr) pads = (pads & ~kVidPads) | VidInput(*vid_, mask, enable);
  // Applied last, so on a bit both cover the SPI part's value wins.
  if (spi_ != nullptr) pads = (pads & ~spi_->PadBits()) | spi_->Read(GpioSpiPads::kY);
  return pads;
}

uint32_t ChipPads::VidInput(const VidPadLayout& vid, uint32_t mask, uint32_t enable) const {
  const uint32_t pin0 = registers_->Read(vid.pin0_register, 4);
  const uint32_t pins = registers_->Read(vid.pins_register, 4);
  const uint32_t pins_enable = registers_->Read(vid.pins_enable, 4);
  const bool pad18_level = Bit(levels_, kPad18);
  // Pad 21 reads the pull-up 1 while the enable bit is clear; for TX17, 0x618 bit 16 clear gives 1
  // regardless of bit 17.
  uint32_t pads = Level(kPad21, !Bit(pin0, vid.pin0_enable_bit) || Bit(pin0, vid.pin0_bit));
  for (const PinPad& pin : kPinPads) {
    const bool undriven_level = pin.pad == kPad18 ? pad18_level : true;
    pads |= Level(pin.pad, Bit(pins_enable, pin.bit) ? Bit(pins, pin.bit) : undriven_level);
  }
  // Mask bit 18 set with enable bit 18 clear reads the board's level even when the pin register
  // drives pad 18.
  const bool pad18_input = Bit(mask, kPad18) && !Bit(enable, kPad18);
  if (pad18_input) pads = (pads & ~(1u << kPad18)) | Level(kPad18, pad18_level);
  return pads;
}

}  // namespace sim
