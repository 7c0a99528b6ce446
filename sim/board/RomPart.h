#pragma once
// The part that holds an adapter's video BIOS, as the adapter sees it: the
// bytes its ROM aperture shows, and the chip registers through which the
// part is reached otherwise. The SPI, parallel and I2C part models plug in
// here; the adapter owns its part and writes the part's contents back to the
// image file when the run changed them.

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class ChipPads;
class RegisterFile;

class RomPart {
 public:
  virtual ~RomPart() = default;

  // A byte or word read through the adapter's ROM aperture.
  virtual uint8_t ReadByte(uint32_t offset) = 0;
  uint16_t ReadWord(uint32_t offset) {
    return static_cast<uint16_t>(ReadByte(offset) | ReadByte(offset + 1) << 8);
  }
  // A byte of the video BIOS that the power-on self test copies for the boot
  // adapter: what the aperture shows, unless the part says otherwise.
  virtual uint8_t ShadowedByte(uint32_t offset) { return ReadByte(offset); }
  // A byte written through the aperture; a part that takes none ignores it.
  virtual void WriteByte(uint32_t, uint8_t) {}

  // Called once when the adapter is built: the part's front end claims the
  // chip registers that reach it (serial-ROM engine, index/data pair, GPIO
  // pads).
  virtual void Attach(RegisterFile&) {}
  // Called before Attach on a chip whose own model holds the GPIO pad
  // registers: a part wired to those pads connects to it instead of
  // claiming them.
  virtual void UseChipPads(ChipPads&) {}

  // The contents for the image file, and whether the run changed them.
  virtual std::vector<uint8_t> Contents() const = 0;
  virtual bool Changed() const = 0;
  // The non-volatile status register of a part that has one, kept in the
  // machine file like the contents.
  virtual std::optional<uint8_t> StatusRegister() const { return std::nullopt; }
};

}  // namespace sim
