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
//
// The chips of the IDs the device library serves as Talmo, Quessa or Dorvo
// chips carry the I2C engines it drives there (the rows of
// ChipBlockKinds.h): the display controller's engine (0x7D30-0x7D74) on
// 9400-955F, 9580-95FF and 9610-9617, the generic engine (0x7D80-0x7D9C) on
// those but the TX10's (9400-941F), the Dorvo engine (0x7D30-0x7D50) on
// 7140-72FF. They drive the board's DDC lines as the machine file gives them
// ("i2c_lines"), apart from the GPIO blocks above and a ROM part on them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/Chip.h"
#include "sim/board/ChipBlock.h"
#include "sim/engines/DdcLines.h"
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

  // config, faults: the adapter's, for the I2C engines and their lines.
  ChipTx04(const Clock& clock, uint16_t device, const Tx04Design& design, uint32_t fuses,
           const BlockChipConfig& config, const FaultConfig& faults);

  void Attach(RegisterFile& registers) override;

  DdcLines& ddc() { return ddc_; }
  // The model of the block of that type the chip carries, or null.
  template <typename Model>
  Model* Block() { return FindBlock<Model>(blocks_); }

 private:
  std::array<GpioPads, 3> ddc_pads_{GpioPads(kDdcPads[0]), GpioPads(kDdcPads[1]), GpioPads(kDdcPads[2])};
  DdcLines ddc_;
  std::vector<std::unique_ptr<ChipBlock>> blocks_;
};

}  // namespace sim
