#pragma once
// The qel_tx04 family of graphics chips. Beside plain registers they decode:
//
//   0x0F00 CHIP_ID      read only: the device ID in bits 16-31
//   0x0BE4, 0x20FC,     read only: revision words of the chip's design
//   0x55E4                (0 where the design has no such word)
//   0x1600 ROM_CNTL     read/write, its power-on value set by the design
//   0x541C FUSES        read only: the fuse bits that mark chip variants
//
// The design decides the revision words: engineering samples, whose device
// ID is not yet programmed (0x0000-0x000F), are told apart only by them.
//
// Three GPIO blocks at 0x7E40, 0x7E50 and 0x7E60 carry the DDC lines; their
// wires are pulled up, so a bus with nothing on it reads high. A ROM part on
// one of them (an I2C EEPROM, an SiI1930) brings that block with its wires.

#include <array>
#include <cstdint>
#include <string>

#include "sim/board/Chip.h"
#include "sim/engines/GpioPads.h"

namespace sim {

struct Tx04Design {
  const char* name;
  uint32_t revision_be4;
  uint32_t revision_20fc;
  uint32_t revision_55e4;
  uint32_t rom_cntl;  // power-on value of ROM_CNTL
};

// The design row with the name ("A", "B", "C", "D", "CD", "plain"), or null.
const Tx04Design* FindTx04Design(const std::string& name);
// The design production chips of the device ID are made from.
const Tx04Design& Tx04DesignOf(uint16_t device);

class ChipTx04 : public Chip {
 public:
  static constexpr uint32_t kRevisionBE4 = 0x0BE4;
  static constexpr uint32_t kChipId = 0x0F00;
  static constexpr uint32_t kRomCntl = 0x1600;
  static constexpr uint32_t kRevision20FC = 0x20FC;
  static constexpr uint32_t kFuses = 0x541C;
  static constexpr uint32_t kRevision55E4 = 0x55E4;
  static constexpr std::array<uint32_t, 3> kDdcPads = {0x7E40, 0x7E50, 0x7E60};
  static constexpr RegisterRow kRows[] = {
      {.offset = kRevisionBE4, .name = "REVISION_BE4", .read_only = ~0u},
      {.offset = kChipId, .name = "CHIP_ID", .read_only = ~0u, .fields = kChipIdFields},
      {.offset = kRomCntl, .name = "ROM_CNTL"},
      {.offset = kRevision20FC, .name = "REVISION_20FC", .read_only = ~0u},
      {.offset = kFuses, .name = "FUSES", .read_only = ~0u},
      {.offset = kRevision55E4, .name = "REVISION_55E4", .read_only = ~0u},
  };

  ChipTx04(uint16_t device, const Tx04Design& design, uint32_t fuses);

  void Attach(RegisterFile& registers) override;

 private:
  std::array<GpioPads, 3> ddc_pads_{GpioPads(kDdcPads[0]), GpioPads(kDdcPads[1]), GpioPads(kDdcPads[2])};
};

}  // namespace sim
