/*
 * Builds both the Talmo and the Quessa chip models in one class. Helpers pick the link kind,
 * crystal frequency and block family from the family and device ID. The constructor hands the
 * frame buffer and DDC lines to the registry blocks, and Attach claims registers in order.
 */
#include "sim/board/ChipTalmo.h"

#include "sim/board/ChipBlockKinds.h"
#include "sim/config/MachineConfig.h"

namespace sim {
namespace {

// Counters are fixed on every Quessa chip and on Talmo chips outside the TX10 range: Talmo 0x9410
// gives false, Talmo 0x9500 gives true.
PcieLinkKind LinkKind(ChipTalmo::Family family, uint16_t device) {
  const bool tx10 = device >= ChipTalmo::kTx10First && device <= ChipTalmo::kTx10Last;
  return {.sixteen_lane_code = 6, .fixed_counters = family == ChipTalmo::Family::kQuessa || !tx10};
}

// The board's reference_clock_khz wins; otherwise Quessa gets 100000 and Talmo 27000.
uint32_t CrystalKhz(const BlockChipConfig& config, ChipTalmo::Family family) {
  return config.reference_clock_khz.value_or(family == ChipTalmo::Family::kQuessa ? ChipTalmo::kQuessaCrystalKhz
                                                                                  : ChipTalmo::kTalmoCrystalKhz);
}

BlockFamily BlockFamilyOf(ChipTalmo::Family family) {
  return family == ChipTalmo::Family::kQuessa ? BlockFamily::kQuessa : BlockFamily::kTalmo;
}

}  // namespace

// The frame buffer size is shifted as a 64-bit value so large sizes stay exact: 4096 MB becomes
// 2^32 bytes.
ChipTalmo::ChipTalmo(const Clock& clock, const BlockChipConfig& config, const FaultConfig& faults, Family family,
                     uint16_t device)
    : Chip(std::span<const RegisterRow>()),
      memory_(uint64_t{config.frame_buffer_mb} << 20),
      link_(clock, LinkKind(family, device), config.pcie, config.pcie_link, faults),
      units_(clock, config),
      ddc_(clock, config.ddc),
      blocks_(MakeChipBlocks({.clock = clock,
                              .family = BlockFamilyOf(family),
                              .device = device,
                              .config = config,
                              .faults = faults,
                              .ddc = ddc_,
                              .crystal_khz = CrystalKhz(config, family),
                              .memory = &memory_})) {
  // memory_ and ddc_ are declared before blocks_, so the pointer and reference the blocks receive
  // point at members that are already built.
  mm_.SetFrameBuffer(&memory_);
}

// The units the board adds claim around the blocks: settling registers
// before the I2C engines, status units and banks after them.
void ChipTalmo::Attach(RegisterFile& registers) {
  Chip::Attach(registers);
  mm_.Attach(registers);
  link_.Attach(registers);
  units_.AttachSettling(registers);
  ddc_.AttachPads(registers);
  for (auto& block : blocks_) block->Attach(registers);
  units_.AttachStatusAndBanks(registers);
}

}  // namespace sim
