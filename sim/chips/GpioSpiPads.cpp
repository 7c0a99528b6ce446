/*
 * Decodes bit-banged SPI on four GPIO pads. Each write records the pad levels before and after,
 * and Follow turns the changes into flash actions. A chip-select fall selects the flash and loads
 * its first output byte. Rising clocks shift in data-out bits, and after eight the byte is
 * exchanged with the flash. The next falling clock moves data in to the flash's next byte. Reads
 * of Y show the current output bit on data in.
 */
#include "sim/chips/GpioSpiPads.h"

namespace sim {
namespace {

// The modulo keeps the shift below 32 for any pin number.
constexpr uint32_t Bit(uint32_t bit) { return 1u << (bit % 32); }

}  // namespace

GpioSpiPads::GpioSpiPads(SpiFlash& flash, SpiPadPins pins)
    : flash_(flash),
      pins_(pins),
      mask_(SpiPadBits()),
      a_(Bit(pins.cs)),
      enable_(Bit(pins.cs) | Bit(pins.clk) | Bit(pins.dout)) {}

uint32_t& GpioSpiPads::Register(uint32_t offset) {
  switch (offset) {
    case kMask: return mask_;
    case kA: return a_;
    case kEnable: return enable_;
    // Any other offset, Y included, maps to y_.
    default: return y_;
  }
}

uint32_t GpioSpiPads::Value(uint32_t offset) const {
  switch (offset) {
    case kMask: return mask_;
    case kA: return a_;
    case kEnable: return enable_;
    default: return y_;
  }
}

uint32_t GpioSpiPads::SpiPadBits() const {
  return Bit(pins_.cs) | Bit(pins_.clk) | Bit(pins_.dout) | Bit(pins_.din);
}

bool GpioSpiPads::HandedOver() const { return (mask_ & SpiPadBits()) == 0; }

uint32_t GpioSpiPads::Read(uint32_t offset) const {
  if (offset != kY) return Value(offset);
  // Pins() reports chip select as idle high when its mask bit is clear, so a flash selected by the
  // ROM engine reads as the pull-up here.
  const bool selected = flash_.Selected() && !Pins().cs;
  // presented_ counts down from bit 7: with out_ 0xA5 and presented_ 1, bit 6 is 0, so data in
  // reads low.
  const bool level = selected ? ((out_ >> (7 - presented_)) & 1) != 0 : true;
  return (Value(offset) & ~Bit(pins_.din)) | (level ? Bit(pins_.din) : 0);
}

bool GpioSpiPads::Level(uint32_t bit, bool idle) const {
  // A pad without its mask bit shows the engine's idle level, not A.
  if ((mask_ & Bit(bit)) == 0) return idle;
  return (a_ & Bit(bit)) != 0;
}

GpioSpiPads::Levels GpioSpiPads::Pins() const {
  return {Level(pins_.cs, true), Level(pins_.clk, false), Level(pins_.dout, false)};
}

void GpioSpiPads::Write(uint32_t offset, uint32_t value) {
  if (offset == kY) return;
  const Levels before = Pins();
  // Levels are sampled before the store so that Follow can find the edges this write caused.
  Register(offset) = value;
  Follow(before);
}

void GpioSpiPads::Follow(const Levels& before) {
  const Levels now = Pins();
  if (before.cs && !now.cs) {
    flash_.Select();
    shift_in_ = 0;
    sampled_ = 0;
    presented_ = 0;
    out_ = flash_.Output();
  }
  if (!now.cs && flash_.Selected()) {
    // Edges count only while the pads hold chip select low; one write can both select the flash
    // and clock a bit.
    if (!before.clk && now.clk) RisingEdge(now.dout);
    if (before.clk && !now.clk) FallingEdge();
  }
  // Deselect comes after edge handling, so a write that raises chip select still completes a clock
  // edge made in the same write.
  if (!before.cs && now.cs) flash_.Deselect();
}

void GpioSpiPads::RisingEdge(bool data) {
  shift_in_ = static_cast<uint8_t>(shift_in_ << 1 | (data ? 1 : 0));
  // Bits arrive most significant first: 1,0,1,0,0,1,0,1 exchanges 0xA5, and the flash's reply
  // waits in next_out_.
  if (++sampled_ < 8) return;
  flash_.Exchange(shift_in_);
  next_out_ = flash_.Output();
}

void GpioSpiPads::FallingEdge() {
  // The falling edge after the eighth rise starts a new slot, so presented_ becomes 0 and bit 7 of
  // the new byte is shown.
  if (sampled_ == 8) {
    out_ = next_out_;
    shift_in_ = 0;
    sampled_ = 0;
  }
  presented_ = sampled_;
}

}  // namespace sim
