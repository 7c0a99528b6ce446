#pragma once
// The chip's GPIO pad registers on Talmo and Quessa chips: GPIOPAD_MASK
// (0x1798, a set bit gives the pad to GPIO control), GPIOPAD_A (0x179C, the
// output values), GPIOPAD_EN (0x17A0, the output enables) and the read-only
// input register GPIOPAD_Y (0x17A4), which reads the level on each pad's
// wire, whatever drives it: a GPIO output (mask and enable bits set) drives
// its A bit; a pad nothing drives reads the level the board puts on it.
//
// On TX17 and TX20 chips four pads carry a voltage regulator's VID lines:
//
//   pad 21  follows VID pin 0: TX17 GENERAL_PWRMGT 0x618 bit 17 while bit
//           16 is set; TX20 GENERAL_PWRMGT 0x63C bit 19 while bit 18 is set
//   pad 18  follows the pin register's bit 18 (TX17 0x724, TX20 0x678)
//           while the output-enable register's bit 18 is set (TX17 0x710,
//           TX20 0x670)
//   pad 15  bit 15 of the pin register, enabled by bit 15
//   pad 20  bit 19 of the pin register, enabled by bit 19
//
// A VID pad whose output is off reads the pull-up (1), but pad 18, which
// reads the level the board puts on it (rev13 TX20 boards pull it low). Pad
// 18 also reads the board's level while software holds it as an input: mask
// bit 18 set and enable bit 18 clear. The VID output registers stay plain
// registers (or the DPM block's on Talmo chips): the pads read them through
// the register file at each read, so the read costs a fixed few register
// reads.
//
// A board may wire a pad SPI ROM (PadSpiRom.h) to the same pads. Its pins
// then hold the output registers (chip select, clock and data out follow
// mask and A), and its four pads read what its pins show (data in: the
// flash's data out); the VID pads read as above. Without such a part the
// output registers store what is written, from the board's power-on values.
// Writes to GPIOPAD_Y are dropped.

#include <cstdint>

#include "sim/engines/GpioSpiPads.h"
#include "sim/engines/Tx10SpiEngine.h"
#include "sim/regs/RegisterFile.h"

namespace sim {

struct VidPadLayout {
  uint32_t pin0_register;  // the output register of pad 21
  uint32_t pin0_bit;
  uint32_t pin0_enable_bit;  // in the same register
  uint32_t pins_register;  // the output register of pads 18, 15, 20
  uint32_t pins_enable;    // their output-enable register
};

class ChipPads {
 public:
  static constexpr uint32_t kMask = 0x1798;
  static constexpr uint32_t kA = 0x179C;
  static constexpr uint32_t kEnable = 0x17A0;
  static constexpr uint32_t kInput = 0x17A4;
  static constexpr VidPadLayout kTX17 = {0x618, 17, 16, 0x724, 0x710};
  static constexpr VidPadLayout kTX20 = {0x63C, 19, 18, 0x678, 0x670};

  // vid: the VID pads' layout, null on a chip without them; levels: the
  // levels the board puts on the pads (bit n: pad n).
  ChipPads(const VidPadLayout* vid, uint32_t levels) : vid_(vid), levels_(levels) {}
  ChipPads(const ChipPads&) = delete;
  ChipPads& operator=(const ChipPads&) = delete;

  void Attach(RegisterFile& registers);
  // Wires a pad SPI ROM's pins to the pads; writes of the output registers
  // go through its engine, which ends a running aperture read first.
  void Connect(GpioSpiPads& spi, Tx10SpiEngine& engine) {
    spi_ = &spi;
    engine_ = &engine;
  }

  uint32_t Read(uint32_t offset) const {
    if (offset == kInput) return Input();
    return spi_ != nullptr ? spi_->Read(offset) : registers_->Stored(offset);
  }
  void Write(uint32_t offset, uint32_t value) {
    if (offset == kInput) return;
    if (engine_ != nullptr) return engine_->WritePad(offset, value);
    registers_->Store(offset, value);
  }

 private:
  uint32_t Input() const;
  uint32_t VidInput(const VidPadLayout& vid, uint32_t mask, uint32_t enable) const;

  const VidPadLayout* vid_;
  uint32_t levels_;
  RegisterFile* registers_ = nullptr;
  GpioSpiPads* spi_ = nullptr;
  Tx10SpiEngine* engine_ = nullptr;
};

}  // namespace sim
