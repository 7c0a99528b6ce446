#include "sim/board/ChipTalmo.h"

#include "sim/config/MachineConfig.h"

namespace sim {
namespace {

bool In(uint16_t device, uint16_t first, uint16_t last) { return device >= first && device <= last; }
bool IsTX10(uint16_t device) { return In(device, ChipTalmo::kTx10First, ChipTalmo::kTx10Last); }
bool IsTN20(uint16_t device) { return In(device, 0x9610, 0x9617); }
// The Talmo chips with the video decoder and its PLL: the generation after
// the TX10 and the TN20 (not the IDs 0x9420-0x943F between them).
bool HasVideoDecoder(uint16_t device) {
  return In(device, 0x94C0, 0x94DF) || In(device, 0x9500, 0x951F) || In(device, 0x9580, 0x959F) ||
         In(device, 0x95C0, 0x95DF) || IsTN20(device);
}
// The Quessa chips of the TX20 generation, which carry an SMC.
bool HasSmc(ChipTalmo::Family family, uint16_t device) {
  return family == ChipTalmo::Family::kQuessa &&
         (In(device, 0x9440, 0x945F) || In(device, 0x9480, 0x949F) || In(device, 0x9540, 0x955F));
}
bool HasDoubledFeedback(uint16_t device) {
  return In(device, 0x9500, 0x951F) || In(device, 0x95C0, 0x95DF) || In(device, 0x9590, 0x959F);
}

PcieLinkKind LinkKind(ChipTalmo::Family family, uint16_t device) {
  return {.sixteen_lane_code = 6, .fixed_counters = family == ChipTalmo::Family::kQuessa || !IsTX10(device)};
}

const XpllLayout& XpllOf(ChipTalmo::Family family, uint16_t device) {
  if (family == ChipTalmo::Family::kQuessa) return Xpll::kQuessa;
  return IsTN20(device) ? Xpll::kTN20 : Xpll::kZembra;
}

uint32_t CrystalKhz(const BlockChipConfig& config, ChipTalmo::Family family) {
  return config.reference_clock_khz.value_or(family == ChipTalmo::Family::kQuessa ? ChipTalmo::kQuessaCrystalKhz
                                                                                  : ChipTalmo::kTalmoCrystalKhz);
}

// The clock the measurement window counts: the crystal, on the TN20 its
// 12.5 MHz clock.
constexpr uint32_t kTN20MeasureKhz = 12500;
constexpr uint32_t kCrystalSource = 5;

std::span<const RegisterRow> MeasureRows(ChipTalmo::Family family) {
  return family == ChipTalmo::Family::kQuessa ? std::span<const RegisterRow>(ClockMeasure::kQuessaRows)
                                              : std::span<const RegisterRow>(ClockMeasure::kTalmoRows);
}

// The board's clock sources; the crystal's own source counts the crystal
// unless the board says otherwise.
std::map<uint32_t, uint32_t> ClockSources(const BlockChipConfig& config, ChipTalmo::Family family) {
  std::map<uint32_t, uint32_t> sources = config.clock_sources_khz;
  sources.emplace(kCrystalSource, CrystalKhz(config, family));
  return sources;
}

// The VID pads' layout: TX17 (9500-951F) and Quessa chips; none elsewhere.
const VidPadLayout* VidPadsOf(ChipTalmo::Family family, uint16_t device) {
  if (family == ChipTalmo::Family::kQuessa) return &ChipPads::kTX20;
  return In(device, 0x9500, 0x951F) ? &ChipPads::kTX17 : nullptr;
}

// The board's pad levels; on a chip with VID pads pad 18 takes its own field.
uint32_t PadLevels(const BlockChipConfig& config, ChipTalmo::Family family, uint16_t device) {
  constexpr uint32_t kPad18 = 1u << 18;
  if (VidPadsOf(family, device) == nullptr) return config.pad_levels;
  return (config.pad_levels & ~kPad18) | (config.pad18_level != 0 ? kPad18 : 0);
}

// Power-on values only for registers the chip has.
void CheckOffsets(const RegisterBlock* block, const std::map<uint32_t, uint32_t>& values, const char* field) {
  for (const auto& [offset, value] : values) {
    if (block == nullptr || block->Row(offset) == nullptr) {
      throw MachineFileError(std::string(field) + " register " + Hex(offset) + " is not one of this chip");
    }
  }
}

}  // namespace

ChipTalmo::ChipTalmo(const Clock& clock, const BlockChipConfig& config, const FaultConfig& faults, Family family,
                     uint16_t device)
    : Chip(std::span<const RegisterRow>()),
      memory_(uint64_t{config.frame_buffer_mb} << 20),
      link_(clock, LinkKind(family, device), config.pcie, config.pcie_link, faults),
      counter_(clock, CrystalKhz(config, family), faults.Has(Fault::kGpuClockStopped)),
      rlc_(family == Family::kQuessa ? RlcBlock::kQuessaWords : RlcBlock::kTalmoWords),
      measure_(clock, MeasureRows(family), IsTN20(device) ? kTN20MeasureKhz : CrystalKhz(config, family),
               ClockSources(config, family)),
      units_(clock, config),
      ddc_(clock, config.ddc),
      dc_i2c_(clock, ddc_, faults),
      vip_(clock, config.vip, faults.Has(Fault::kVipStuckBusy)) {
  if (family == Family::kTalmo) {
    copy_ = std::make_unique<TalmoCopyEngine>(clock, memory_);
    dpm_ = std::make_unique<DpmBlock>(clock, CrystalKhz(config, family), config.dpm, faults);
    if (IsTN20(device)) {
      side_port_ = std::make_unique<SidePortMcPair>();
      throttle_ = std::make_unique<Tn20Throttle>(CrystalKhz(config, family), config.dpm.activity_percent);
    }
  } else {
    channels_ = std::make_unique<QuessaMcChannels>();
    if (HasSmc(family, device)) smc_ = std::make_unique<Smc>(clock, config.dpm.activity_percent, faults);
  }
  if (family == Family::kQuessa || !IsTX10(device)) {
    const InternalThermalLayout& layout = family == Family::kQuessa ? InternalThermal::kTX20 : InternalThermal::kTX1x;
    thermal_ = std::make_unique<InternalThermal>(layout, config.thermal, CrystalKhz(config, family) / 10,
                                                 faults.Has(Fault::kFanStopped));
  }
  pads_ = std::make_unique<ChipPads>(VidPadsOf(family, device), PadLevels(config, family, device));
  if (!IsTX10(device)) generic_i2c_ = std::make_unique<GenericI2CEngine>(clock, ddc_, faults);
  if (family == Family::kQuessa || HasVideoDecoder(device)) {
    const uint32_t crystal = CrystalKhz(config, family) / 10;
    const uint32_t multiplier = family == Family::kTalmo && HasDoubledFeedback(device) ? 2 : 1;
    xpll_ = std::make_unique<Xpll>(clock, XpllOf(family, device), crystal, multiplier,
                                   !faults.Has(Fault::kXpllNeverAcknowledges),
                                   config.xpll);
    decoder_ = std::make_unique<VideoDecoder>(config.vxc);
  }
  CheckOffsets(xpll_.get(), config.xpll, "xpll");
  CheckOffsets(decoder_.get(), config.vxc, "vxc");
}

void ChipTalmo::Attach(RegisterFile& registers) {
  Chip::Attach(registers);
  mm_.Attach(registers);
  mm_.SetFrameBuffer(&memory_);
  if (copy_) copy_->Attach(registers);
  if (channels_) channels_->Attach(registers);
  link_.Attach(registers);
  counter_.Attach(registers);
  rlc_.Attach(registers);
  measure_.Attach(registers);
  if (xpll_) xpll_->Attach(registers);
  if (decoder_) decoder_->Attach(registers);
  vip_.Attach(registers);
  if (dpm_) dpm_->Attach(registers);
  if (smc_) smc_->Attach(registers);
  if (thermal_) thermal_->Attach(registers);
  if (pads_) pads_->Attach(registers);
  if (side_port_) side_port_->Attach(registers);
  if (throttle_) throttle_->Attach(registers);
  units_.AttachSettling(registers);
  ddc_.AttachPads(registers);
  dc_i2c_.Attach(registers);
  if (generic_i2c_) generic_i2c_->Attach(registers);
  units_.AttachStatusAndBanks(registers);
}

}  // namespace sim
