/*
 * Builds the settling, triggered-status and index/data units that a chip's configuration lists. It
 * attaches them to a register file in two passes, and the chip claims its own registers between
 * the two passes.
 */
#include "sim/board/AddedRegisterUnits.h"

namespace sim {

// Each unit is held on the heap, so references returned by triggered() and indexPair() stay valid
// when the vectors grow.
AddedRegisterUnits::AddedRegisterUnits(const Clock& clock, const BlockChipConfig& config) {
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

void AddedRegisterUnits::AttachSettling(RegisterFile& registers) {
  for (auto& settling : settling_) settling->Attach(registers);
}

void AddedRegisterUnits::AttachStatusAndBanks(RegisterFile& registers) {
  for (auto& unit : triggered_) unit->Attach(registers);
  for (auto& pair : indexPairs_) pair->Attach(registers);
}

}  // namespace sim
