#include "sim/chips/ChipTalmo.h"

namespace sim {

ChipTalmo::ChipTalmo(const Clock& clock, const DevlibChipConfig& config, uint32_t default_crystal_khz)
    : Chip(std::span<const RegisterRow>()),
      counter_(clock, config.reference_clock_khz.value_or(default_crystal_khz), config.gpu_clock_stopped),
      vip_(clock, config.vip) {
  for (const auto& [index, value] : config.pcie) pcie_.SetValue(index, value);
  for (const SettlingConfig& settling : config.settling) {
    settling_.push_back(std::make_unique<SettlingRegister>(clock, settling));
  }
}

void ChipTalmo::Attach(RegisterFile& registers) {
  Chip::Attach(registers);
  mm_.Attach(registers);
  pcie_.Attach(registers);
  pciePort_.Attach(registers);
  counter_.Attach(registers);
  vip_.Attach(registers);
  for (auto& settling : settling_) settling->Attach(registers);
}

}  // namespace sim
