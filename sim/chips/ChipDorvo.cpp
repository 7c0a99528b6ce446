/*
 * Builds the Dorvo model from the device-library part of an adapter entry and claims its registers
 * on Attach. The constructor loads power-on bank contents and creates one settling register,
 * triggered status unit and extra index/data pair per configured entry. Attach then claims the
 * family's own registers and each sub-model's ranges in turn.
 */
#include "sim/chips/ChipDorvo.h"

namespace sim {

namespace {

constexpr PcieLinkKind kDorvoLink{.sixteen_lane_code = 0, .fixed_counters = false};

}  // namespace

// i2c_ is built on ddc_, so ddc_ has to be constructed first, which follows from the members'
// declaration order.
ChipDorvo::ChipDorvo(const Clock& clock, const DevlibChipConfig& config)
    : Chip(std::span<const RegisterRow>()),
      link_(clock, kDorvoLink, config.pcie, config.pcie_link),
      ddc_(clock, config.ddc),
      i2c_(clock, ddc_) {
  // Bank values are loaded here, before Attach, so the first read through the data register
  // already sees them.
  for (const auto& [index, value] : config.pll) pll_.SetValue(index, value);
  for (const auto& [index, value] : config.mc) mc_.SetValue(index, value);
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

void ChipDorvo::Attach(RegisterFile& registers) {
  // The base claims the registers the family itself lists; each sub-model then claims its own
  // ranges.
  Chip::Attach(registers);
  mm_.Attach(registers);
  pll_.Attach(registers);
  link_.Attach(registers);
  mc_.Attach(registers);
  for (auto& settling : settling_) settling->Attach(registers);
  i2c_.Attach(registers);
  for (auto& unit : triggered_) unit->Attach(registers);
  for (auto& pair : indexPairs_) pair->Attach(registers);
}

}  // namespace sim
