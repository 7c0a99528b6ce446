/*
 * Factories that build a chip-family model from an adapter's configuration. Dorvo has its own
 * model, while Talmo and Quessa share ChipTalmo and differ only in the family passed to it.
 */
#include "sim/board/BlockChips.h"

#include "sim/board/ChipDorvo.h"
#include "sim/board/ChipTalmo.h"

namespace sim {

std::unique_ptr<Chip> MakeDorvo(const AdapterConfig& adapter, uint16_t device, const Clock& clock) {
  return std::make_unique<ChipDorvo>(clock, adapter.blocks, adapter.faults, device);
}

std::unique_ptr<Chip> MakeTalmo(const AdapterConfig& adapter, uint16_t device, const Clock& clock) {
  return std::make_unique<ChipTalmo>(clock, adapter.blocks, adapter.faults, ChipTalmo::Family::kTalmo, device);
}

std::unique_ptr<Chip> MakeQuessa(const AdapterConfig& adapter, uint16_t device, const Clock& clock) {
  return std::make_unique<ChipTalmo>(clock, adapter.blocks, adapter.faults, ChipTalmo::Family::kQuessa, device);
}

}  // namespace sim
