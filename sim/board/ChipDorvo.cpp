/*
 * Builds the Dorvo chip model. The constructor makes its PCI Express link, added units, DDC lines
 * and registry blocks and seeds the PLL and MC banks, then Attach has each part claim its
 * registers in a fixed order.
 */
#include "sim/board/ChipDorvo.h"

#include "sim/board/ChipBlockKinds.h"

namespace sim {

namespace {

constexpr PcieLinkKind kDorvoLink{.sixteen_lane_code = 0, .fixed_counters = false};

}  // namespace

ChipDorvo::ChipDorvo(const Clock& clock, const BlockChipConfig& config, const FaultConfig& faults, uint16_t device)
    : Chip(std::span<const RegisterRow>()),
      link_(clock, kDorvoLink, config.pcie, config.pcie_link, faults),
      units_(clock, config),
      ddc_(clock, config.ddc),
      blocks_(MakeChipBlocks({clock, BlockFamily::kDorvo, device, config, faults, ddc_})) {
  for (const auto& [index, value] : config.pll) pll_.SetValue(index, value);
  for (const auto& [index, value] : config.mc) mc_.SetValue(index, value);
}

void ChipDorvo::Attach(RegisterFile& registers) {
  Chip::Attach(registers);
  mm_.Attach(registers);
  pll_.Attach(registers);
  link_.Attach(registers);
  mc_.Attach(registers);
  // Settling registers claim before the blocks, and status units and banks after them.
  units_.AttachSettling(registers);
  for (auto& block : blocks_) block->Attach(registers);
  units_.AttachStatusAndBanks(registers);
}

}  // namespace sim
