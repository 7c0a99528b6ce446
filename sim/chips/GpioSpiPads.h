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

#include "sim/rom/SpiFlash.h"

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

  // Accesses of the four pad registers.
  uint32_t Read(uint32_t offset) const;
  void Write(uint32_t offset, uint32_t value);

  // True while none of the four pads is under GPIO control.
  bool HandedOver() const;

 private:
  struct Levels {
    bool cs;
    bool clk;
    bool dout;
  };

  // The bits of the four pads.
  uint32_t SpiPadBits() const;
  uint32_t& Register(uint32_t offset);
  uint32_t Value(uint32_t offset) const;
  bool Level(uint32_t bit, bool idle) const;
  Levels Pins() const;
  void Follow(const Levels& before);
  void RisingEdge(bool data);
  void FallingEdge();

  SpiFlash& flash_;
  SpiPadPins pins_;
  uint32_t mask_;
  uint32_t a_;
  uint32_t enable_;
  uint32_t y_ = 0;

  // The byte slot in progress while the flash is selected through the pads.
  uint8_t shift_in_ = 0;
  uint8_t out_ = 0xFF;       // the byte the flash shifts out in this slot
  uint8_t next_out_ = 0xFF;  // the next slot's byte, known after the eighth edge
  uint32_t sampled_ = 0;     // rising edges in this slot
  uint32_t presented_ = 0;   // bit of out_ on data in
};

}  // namespace sim
