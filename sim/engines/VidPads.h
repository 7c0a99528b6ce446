#pragma once
// The four GPIO pads that carry a voltage regulator's VID lines on the TX17
// and TX20 chips, seen through the pad input register GPIOPAD_Y (0x17A4):
//
//   pad 21  follows VID pin 0: TX17 GENERAL_PWRMGT 0x618 bit 17 while bit
//           16 is set; TX20 GENERAL_PWRMGT 0x63C bit 19 while bit 18 is set
//   pad 18  follows the pin register's bit 18 (TX17 0x724, TX20 0x678)
//           while the output-enable register's bit 18 is set (TX17 0x710,
//           TX20 0x670)
//   pad 15  bit 15 of the pin register, enabled by bit 15
//   pad 20  bit 19 of the pin register, enabled by bit 19
//
// A pad whose output is off reads the pull-up (1), but pad 18, which reads
// the level the board puts on it (rev13 TX20 boards pull it low). Pad 18
// also reads the board's level while software holds it as an input:
// GPIOPAD_MASK (0x1798) bit 18 set and GPIOPAD_EN (0x17A0) bit 18 clear.
// Other bits of 0x17A4 read as stored; writes to it are dropped. The output
// registers stay plain registers (or the DPM block's on Talmo chips): the
// pads read them through the register file at each read, so the read costs
// a fixed few register reads.
//
// The pad registers 0x1798-0x17A0 are the ones the pad SPI ROM parts
// (PadSpiRom.h) drive; a board with such a part gives the input register to
// that part's pads.

#include <cstdint>

#include "sim/regs/RegisterFile.h"

namespace sim {

struct VidPadLayout {
  uint32_t pin0_register;  // the output register of pad 21
  uint32_t pin0_bit;
  uint32_t pin0_enable_bit;  // in the same register
  uint32_t pins_register;  // the output register of pads 18, 15, 20
  uint32_t pins_enable;    // their output-enable register
};

class VidPads {
 public:
  static constexpr uint32_t kMask = 0x1798;
  static constexpr uint32_t kEnable = 0x17A0;
  static constexpr uint32_t kInput = 0x17A4;
  static constexpr VidPadLayout kTX17 = {0x618, 17, 16, 0x724, 0x710};
  static constexpr VidPadLayout kTX20 = {0x63C, 19, 18, 0x678, 0x670};

  // pad18_level: the level the board puts on pad 18 (0 or 1).
  VidPads(const VidPadLayout& layout, bool pad18_level) : layout_(layout), pad18_level_(pad18_level) {}

  void Attach(RegisterFile& registers);
  uint32_t Input() const;

 private:
  const VidPadLayout& layout_;
  bool pad18_level_;
  RegisterFile* registers_ = nullptr;
};

}  // namespace sim
