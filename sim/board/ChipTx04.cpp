/*
 * Gives qel_tx04 chips their revision words and ROM_CNTL power-on value. A design is looked up by
 * its name or by the production range of the device ID, and the constructor writes that design's
 * words, the fuses and the ID into the register rows.
 */
#include "sim/board/ChipTx04.h"

#include <array>

#include "sim/board/ChipBlockKinds.h"

namespace sim {
namespace {

constexpr uint32_t kRomCntlPowerOn = 0x00030300;
constexpr uint32_t kRevisionC = 0x40801014;

constexpr std::array<Tx04Design, 6> kDesigns = {{
    {"plain", 0, 0, 0, kRomCntlPowerOn},
    {"A", 0, 0, 0x00600100, kRomCntlPowerOn},
    {"B", 0x00042710, 0, 0, kRomCntlPowerOn},
    {"C", 0, kRevisionC, 0, kRomCntlPowerOn},
    {"D", 0, 0, 0, 0x10030300},
    {"CD", 0, kRevisionC, 0, 0x10030300},
}};

struct DesignRange {
  uint16_t first;
  uint16_t last;
  const char* design;
};

// Each range names a row of kDesigns, because Tx04DesignOf dereferences the lookup without a null
// check.
constexpr DesignRange kProductionDesigns[] = {
    {0x6700, 0x677F, "A"},
    {0x6880, 0x68FF, "B"},
    {0x9540, 0x957F, "C"},
    {0x9400, 0x943F, "CD"},
};

}  // namespace

const Tx04Design* FindTx04Design(const std::string& name) {
  for (const Tx04Design& design : kDesigns) {
    if (name == design.name) return &design;
  }
  return nullptr;
}

// The first range that holds the ID wins. Any other ID, including the engineering samples
// 0x0000-0x000F, gets "plain": 0x9410 gives CD and 0x9500 gives plain.
const Tx04Design& Tx04DesignOf(uint16_t device) {
  for (const DesignRange& range : kProductionDesigns) {
    if (device >= range.first && device <= range.last) return *FindTx04Design(range.design);
  }
  return kDesigns[0];
}

ChipTx04::ChipTx04(const Clock& clock, uint16_t device, const Tx04Design& design, uint32_t fuses,
                   const BlockChipConfig& config, const FaultConfig& faults)
    : Chip(kRows),
      ddc_(clock, config.ddc),
      blocks_(MakeChipBlocks({clock, BlockFamily::kTx04, device, config, faults, ddc_})) {
  // The values are set after Chip(kRows) has built the rows; the read-only ones can only be given
  // here.
  SetField(kChipId, kDeviceId, device);
  SetValue(kRevisionBE4, design.revision_be4);
  SetValue(kRomCntl, design.rom_cntl);
  SetValue(kRevision20FC, design.revision_20fc);
  SetValue(kFuses, fuses);
  SetValue(kRevision55E4, design.revision_55e4);
}

void ChipTx04::Attach(RegisterFile& registers) {
  Chip::Attach(registers);
  for (GpioPads& pads : ddc_pads_) pads.Claim(registers);
  for (auto& block : blocks_) block->Attach(registers);
}

}  // namespace sim
