#pragma once
// The GPIO pads of the graphics chip that carry the SPI ROM's four signals,
// and the decoder that turns pad changes into SPI traffic (mode 0, most
// significant bit first): while chip select is low the flash samples data out
// on each rising clock edge and shifts its next bit onto data in at each
// falling edge; its first bit is there as soon as chip select falls.
//
// Registers: mask (a set bit gives the pad to GPIO control), output value A,
// output enable, and the input register Y. A pad drives its output value only
// while its mask bit is set; otherwise it is the chip's ROM engine's, idle
// (chip select high, clock and data low) unless the engine runs. At reset the
// four SPI pads are under GPIO control with chip select high. Data in reads
// the flash while it is selected through the pads, and the pull-up (1)
// otherwise.

#include <cstdint>

#include "sim/parts/SpiFlash.h"

namespace sim {

// Bit numbers of the four pads in the pad registers (outputs in A, data in
// in Y), as TX10 chips wire them.
struct SpiPadPins {
  uint32_t cs = 19;
  uint32_t clk = 10;
  uint32_t dout = 9;
  uint32_t din = 8;
};

class GpioSpiPads {
 public:
  static constexpr uint32_t kMask = 0x1798;
  static constexpr uint32_t kA = 0x179C;
  static constexpr uint32_t kEnable = 0x17A0;
  static constexpr uint32_t kY = 0x17A4;

  explicit GpioSpiPads(SpiFlash& flash, SpiPadPins pins = {});
  GpioSpiPads(const GpioSpiPads&) = delete;
  GpioSpiPads& operator=(const GpioSpiPads&) = delete;

  // Accesses of the four pad registers. Only mask and A move the pads'
  // signals; the flash hears a write only when chip select or the clock
  // changes with it.
  uint32_t Read(uint32_t offset) const {
    switch (offset) {
      case kMask: return mask_;
      case kA: return a_;
      case kEnable: return enable_;
      default: return DataIn() ? din_ : 0;
    }
  }
  void Write(uint32_t offset, uint32_t value) {
    const uint32_t before = Lines();
    switch (offset) {
      case kMask: mask_ = value; break;
      case kA: a_ = value; break;
      case kEnable: enable_ = value; return;
      default: return;  // the input register is read only
    }
    const uint32_t now = Lines();
    const uint32_t changed = (before ^ now) & (cs_ | clk_);
    if (changed == 0) return;
    if (changed == clk_ && (now & cs_) == 0 && flash_.Selected()) {
      if ((now & clk_) != 0) {
        RisingEdge((now & dout_) != 0);
      } else {
        FallingEdge();
      }
      return;
    }
    Follow(before, now);
  }

  // The four pads' bits in the pad registers.
  uint32_t PadBits() const { return cs_ | clk_ | dout_ | din_; }
  // True while none of the four pads is under GPIO control.
  bool HandedOver() const { return (mask_ & PadBits()) == 0; }

 private:
  // The levels of the output pads as bits: a pad under GPIO control drives
  // its value in A; one left to the ROM engine idles (chip select high).
  uint32_t Lines() const { return (mask_ & a_) | (~mask_ & cs_); }
  // The level on data in: the flash's bit while it is selected through the
  // pads, the pull-up otherwise.
  bool DataIn() const {
    if (!flash_.Selected() || (Lines() & cs_) != 0) return true;
    return ((out_ >> (7 - presented_)) & 1) != 0;
  }
  // Chip select changed from before to now, and the clock with it or not.
  void Follow(uint32_t before, uint32_t now);
  // The flash samples data out.
  void RisingEdge(bool data) {
    shift_in_ = static_cast<uint8_t>(shift_in_ << 1 | (data ? 1 : 0));
    if (++sampled_ == 8) ByteClocked();
  }
  // The flash shifts its next bit out.
  void FallingEdge() {
    if (sampled_ == 8) {
      out_ = next_out_;
      shift_in_ = 0;
      sampled_ = 0;
    }
    presented_ = sampled_;
  }
  // The eighth rising edge of a byte slot: the byte goes to the flash.
  void ByteClocked();

  SpiFlash& flash_;
  // The pads' bits in the pad registers.
  uint32_t cs_;
  uint32_t clk_;
  uint32_t dout_;
  uint32_t din_;
  uint32_t mask_;
  uint32_t a_;
  uint32_t enable_;

  // The byte slot in progress while the flash is selected through the pads.
  uint8_t shift_in_ = 0;
  uint8_t out_ = 0xFF;       // the byte the flash shifts out in this slot
  uint8_t next_out_ = 0xFF;  // the next slot's byte, known after the eighth edge
  uint32_t sampled_ = 0;     // rising edges in this slot
  uint32_t presented_ = 0;   // bit of out_ on data in
};

}  // namespace sim
