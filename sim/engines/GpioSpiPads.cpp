/*
 * Decodes pad changes for the SPI flash: chip select falling selects the flash and opens a fresh
 * byte slot, clock edges while it stays selected shift bits, and chip select rising deselects it.
 */
#include "sim/engines/GpioSpiPads.h"

namespace sim {
namespace {

// The modulo keeps the shift in range, so pin 40 maps to bit 8.
constexpr uint32_t Bit(uint32_t bit) { return 1u << (bit % 32); }

}  // namespace

GpioSpiPads::GpioSpiPads(SpiFlash& flash, SpiPadPins pins)
    : flash_(flash),
      cs_(Bit(pins.cs)),
      clk_(Bit(pins.clk)),
      dout_(Bit(pins.dout)),
      din_(Bit(pins.din)),
      mask_(cs_ | clk_ | dout_ | din_),
      a_(cs_),
      enable_(cs_ | clk_ | dout_) {}

void GpioSpiPads::Follow(uint32_t before, uint32_t now) {
  // Chip select is active low.
  const bool selected_before = (before & cs_) == 0;
  const bool selected_now = (now & cs_) == 0;
  if (!selected_before && selected_now) {
    flash_.Select();
    shift_in_ = 0;
    sampled_ = 0;
    presented_ = 0;
    out_ = flash_.Output();
  }
  // Edges count only while the flash reports itself selected.
  if (selected_now && flash_.Selected()) {
    const bool clock_before = (before & clk_) != 0;
    const bool clock_now = (now & clk_) != 0;
    if (!clock_before && clock_now) RisingEdge((now & dout_) != 0);
    if (clock_before && !clock_now) FallingEdge();
  }
  if (selected_before && !selected_now) flash_.Deselect();
}

void GpioSpiPads::ByteClocked() {
  flash_.Exchange(shift_in_);
  // The new byte waits in next_out_ until the falling edge moves it into out_.
  next_out_ = flash_.Output();
}

}  // namespace sim
