#pragma once
// One block of 32 general-purpose pads of the graphics chip, as four
// registers of the chip's register file at base, base + 4, base + 8 and
// base + 0xC:
//
//   select  (base)        bit set: the pad works as GPIO (kept, not enforced)
//   value   (base + 4)    the level a pad drives when its output is enabled
//   enable  (base + 8)    bit set: the pad's output driver is on
//   input   (base + 0xC)  read only: the level on each pad's wire
//
// A pad whose output is off floats; its wire is pulled up unless something
// on the board pulls it low. Board models (I2C lines, SPI flash pins, the
// SiI1930's reset and program inputs) attach to the block as GpioPinDevice:
// they are told when the pads' outputs change and they can pull wires low.
// The ROM board model that uses the block owns it and claims its four
// registers in the adapter's register file; the block holds references to
// the devices attached to it.

#include <array>
#include <cstdint>
#include <vector>

#include "sim/regs/RegisterFile.h"

namespace sim {

class GpioPads;

// Something on the board wired to some pads of a block.
class GpioPinDevice {
 public:
  virtual ~GpioPinDevice() = default;
  // The select, value or enable register was written.
  virtual void OutputsChanged(GpioPads& pads) = 0;
  // The device's own contribution to the wire of a pad: false pulls it low,
  // true leaves it (pull-up or the pad's driver decides). Called whenever the
  // input register is read and by GpioPads::Level.
  virtual bool Line(GpioPads& pads, int pin) = 0;
};

enum class PadDrive { kFloat, kLow, kHigh };

class GpioPads {
 public:
  static constexpr int kPins = 32;
  enum Register : uint32_t { kSelect = 0x0, kValue = 0x4, kEnable = 0x8, kInput = 0xC };
  static constexpr uint32_t kSpan = 0x10;

  explicit GpioPads(uint32_t base) : base_(base) {}

  uint32_t base() const { return base_; }
  // True for the byte offsets of the block's four registers.
  bool Claims(uint32_t offset) const { return offset - base_ < kSpan; }
  // Dword access at a byte offset of the register file (the low two bits are
  // ignored); writes to the input register are dropped.
  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);

  // What each pad's own driver does.
  bool Selected(int pin) const { return Bit(select_, pin); }
  bool OutputEnabled(int pin) const { return Bit(enable_, pin); }
  bool OutputValue(int pin) const { return Bit(value_, pin); }
  PadDrive Driven(int pin) const;
  // The level on the pad's wire: low when the pad drives low or an attached
  // device pulls it low, high otherwise.
  bool Level(int pin);

  void Attach(GpioPinDevice& device) { devices_.push_back(&device); }
  // Claims the block's four registers in the adapter's register file;
  // ClaimMode::kReplaces for a block that takes the place of the chip's own.
  void Claim(RegisterFile& registers, ClaimMode mode = ClaimMode::kNew);

 private:
  static bool Bit(uint32_t word, int pin) { return pin >= 0 && pin < kPins && (word >> pin & 1) != 0; }
  void Changed();

  uint32_t base_;
  uint32_t select_ = 0;
  uint32_t value_ = 0;
  uint32_t enable_ = 0;
  std::vector<GpioPinDevice*> devices_;
};

}  // namespace sim
