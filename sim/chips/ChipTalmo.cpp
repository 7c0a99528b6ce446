/*
 * Builds the Talmo or Quessa model. The family picks the counter's default crystal and which
 * memory-controller model exists. Attach claims the family's own registers and every sub-model's
 * range, then gives the MM pair the board memory for MM_INDEX bit 31.
 */
#include "sim/chips/ChipTalmo.h"

namespace sim {

ChipTalmo::ChipTalmo(const Clock& clock, const DevlibChipConfig& config, Family family)
    : Chip(std::span<const RegisterRow>()),
      memory_(uint64_t{config.frame_buffer_mb} << 20),
      counter_(clock,
               config.reference_clock_khz.value_or(family == Family::kTalmo ? kTalmoCrystalKhz : kQuessaCrystalKhz),
               config.gpu_clock_stopped),
      vip_(clock, config.vip) {
  if (family == Family::kTalmo) {
    copy_ = std::make_unique<TalmoCopyEngine>(memory_);
  } else {
    channels_ = std::make_unique<QuessaMcChannels>();
  }
  for (const auto& [index, value] : config.pcie) pcie_.SetValue(index, value);
  for (const SettlingConfig& settling : config.settling) {
    settling_.push_back(std::make_unique<SettlingRegister>(clock, settling));
  }
}

void ChipTalmo::Attach(RegisterFile& registers) {
  Chip::Attach(registers);
  mm_.Attach(registers);
  // memory_ is a member, so the pointer stays valid as long as the chip does.
  mm_.SetFrameBuffer(&memory_);
  // Exactly one of copy_ and channels_ was created in the constructor, so only that one claims
  // registers.
  if (copy_) copy_->Attach(registers);
  if (channels_) channels_->Attach(registers);
  pcie_.Attach(registers);
  pciePort_.Attach(registers);
  counter_.Attach(registers);
  vip_.Attach(registers);
  for (auto& settling : settling_) settling->Attach(registers);
}

}  // namespace sim
