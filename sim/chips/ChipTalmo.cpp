#include "sim/chips/ChipTalmo.h"

namespace sim {

ChipTalmo::ChipTalmo(const Clock& clock, const DevlibChipConfig& config, Family family, uint16_t device)
    : Chip(std::span<const RegisterRow>()),
      memory_(uint64_t{config.frame_buffer_mb} << 20),
      counter_(clock,
               config.reference_clock_khz.value_or(family == Family::kTalmo ? kTalmoCrystalKhz : kQuessaCrystalKhz),
               config.gpu_clock_stopped),
      ddc_(clock, config.ddc),
      dc_i2c_(clock, ddc_) {
  if (family == Family::kTalmo) {
    copy_ = std::make_unique<TalmoCopyEngine>(memory_);
  } else {
    channels_ = std::make_unique<QuessaMcChannels>();
  }
  if (device < kTx10First || device > kTx10Last) generic_i2c_ = std::make_unique<GenericI2CEngine>(clock, ddc_);
  for (const auto& [index, value] : config.pcie) pcie_.SetValue(index, value);
  for (const SettlingConfig& settling : config.settling) {
    settling_.push_back(std::make_unique<SettlingRegister>(clock, settling));
  }
  for (const TriggeredStatusConfig& unit : config.triggered) {
    triggered_.push_back(std::make_unique<TriggeredStatus>(clock, unit));
  }
  for (const IndexedBankLayout& pair : config.index_pairs) {
    indexPairs_.push_back(std::make_unique<IndexedRegisters>(pair));
  }
}

void ChipTalmo::Attach(RegisterFile& registers) {
  Chip::Attach(registers);
  mm_.Attach(registers);
  mm_.SetFrameBuffer(&memory_);
  if (copy_) copy_->Attach(registers);
  if (channels_) channels_->Attach(registers);
  pcie_.Attach(registers);
  pciePort_.Attach(registers);
  counter_.Attach(registers);
  for (auto& settling : settling_) settling->Attach(registers);
  ddc_.AttachPads(registers);
  dc_i2c_.Attach(registers);
  if (generic_i2c_) generic_i2c_->Attach(registers);
  for (auto& unit : triggered_) unit->Attach(registers);
  for (auto& pair : indexPairs_) pair->Attach(registers);
}

}  // namespace sim
