/*
 * Computes what a read of the pad input register 0x17A4 returns. Attach routes that offset's reads
 * to Input and gives it a write handler that does nothing. At each call, Input reads the layout's
 * output and output-enable registers and the pad mask and enable registers, then puts four pad
 * levels into the stored word. Attach must run before Input, because Input reads through the
 * register pointer that Attach stores.
 */
#include "sim/engines/VidPads.h"

namespace sim {
namespace {

constexpr uint32_t kPad21 = 21;
constexpr uint32_t kPad18 = 18;
// Pads 18, 15 and 20 and the bits of the pin register that drive them.
struct PinPad {
  uint32_t pad;
  uint32_t bit;
};
constexpr PinPad kPinPads[] = {{18, 18}, {15, 15}, {20, 19}};

bool Bit(uint32_t word, uint32_t bit) { return (word >> bit & 1) != 0; }

uint32_t Level(uint32_t pad, bool level) { return level ? 1u << pad : 0; }

}  // namespace

void VidPads::Attach(RegisterFile& registers) {
  registers_ = &registers;
  registers.Claim(kInput, 4, {[this](uint64_t, int) { return Input(); }, [](uint64_t, uint32_t, int) {}, 4, 4});
}

uint32_t VidPads::Input() const {
  const uint32_t pin0 = registers_->Read(layout_.pin0_register, 4);
  const uint32_t pins = registers_->Read(layout_.pins_register, 4);
  const uint32_t enable = registers_->Read(layout_.pins_enable, 4);
  uint32_t pads = Level(kPad21, !Bit(pin0, layout_.pin0_enable_bit) || Bit(pin0, layout_.pin0_bit));
  for (const PinPad& pin : kPinPads) {
    const bool undriven_level = pin.pad == kPad18 ? pad18_level_ : true;
    pads |= Level(pin.pad, Bit(enable, pin.bit) ? Bit(pins, pin.bit) : undriven_level);
  }
  const bool pad18_input = Bit(registers_->Read(kMask, 4), kPad18) && !Bit(registers_->Read(kEnable, 4), kPad18);
  if (pad18_input) pads = (pads & ~(1u << kPad18)) | Level(kPad18, pad18_level_);
  constexpr uint32_t kPads = 1u << 21 | 1u << 18 | 1u << 15 | 1u << 20;
  // Only bits 21, 20, 18 and 15 are replaced. For example, a stored 0xFFFFFFFF with all four pads
  // low reads 0xFFCB7FFF.
  return (registers_->Stored(kInput) & ~kPads) | pads;
}

}  // namespace sim
