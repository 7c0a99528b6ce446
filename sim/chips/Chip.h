#pragma once
// The graphics chip's own registers, as a model per chip family: the
// identification, fuse and revision registers a family decodes beside the
// plain registers of the register file. A family model lists its registers
// and answers them in one read and one write switch; the adapter owns its
// chip model and claims those registers for it in its register file. The
// registers of the ROM paths (SEPROM engine, bridge pair, GPIO pads, I2C
// engine) belong to the ROM-part models, not to the chip.

#include <cstdint>
#include <vector>

namespace sim {

class RegisterFile;

class Chip {
 public:
  virtual ~Chip() = default;

  // The byte offsets of the 32-bit registers the family decodes itself.
  virtual std::vector<uint32_t> Registers() const = 0;
  // Whole-register accesses; byte and word accesses become a read or a
  // read-modify-write of the register.
  virtual uint32_t Read(uint32_t offset) = 0;
  virtual void Write(uint32_t offset, uint32_t value) = 0;

  // Claims the family's registers in the adapter's register file.
  virtual void Attach(RegisterFile& registers);
};

}  // namespace sim
