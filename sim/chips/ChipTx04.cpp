/*
 * Gives tx04 chips their identification registers. A fixed design table supplies the revision
 * values and the power-on ROM control value. Production device ranges pick a design, and any other
 * ID falls back to "plain". ChipTx04 reads chip ID, revisions, fuses and ROM control, and only ROM
 * control takes writes. Attach also lets the DDC pads claim their registers.
 */
#include "sim/chips/ChipTx04.h"

#include <array>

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

// Each design name here has to appear in kDesigns, because Tx04DesignOf dereferences the lookup
// without a null check.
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

// For example, 0x9410 gives design CD, while engineering sample 0x0005 is in no range and gets
// "plain".
const Tx04Design& Tx04DesignOf(uint16_t device) {
  for (const DesignRange& range : kProductionDesigns) {
    if (device >= range.first && device <= range.last) return *FindTx04Design(range.design);
  }
  return kDesigns[0];
}

void ChipTx04::Attach(RegisterFile& registers) {
  Chip::Attach(registers);
  // The chip's own registers are claimed first, then each DDC pad set claims its own.
  for (GpioPads& pads : ddc_pads_) pads.Claim(registers);
}

uint32_t ChipTx04::Read(uint32_t offset) {
  switch (offset) {
    case kChipId:
      return uint32_t{device_} << 16;
    case kRevisionBE4:
      return design_.revision_be4;
    case kRomCntl:
      return rom_cntl_;
    case kRevision20FC:
      return design_.revision_20fc;
    case kFuses:
      return fuses_;
    case kRevision55E4:
      return design_.revision_55e4;
    default:
      return 0;
  }
}

void ChipTx04::Write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kRomCntl:
      // The whole value is kept with no masking and is read back unchanged.
      rom_cntl_ = value;
      break;
    default:
      break;  // identification, revision and fuse registers are read only
  }
}

}  // namespace sim
