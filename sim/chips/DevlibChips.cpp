/*
 * The three factories ignore the device ID and build from the adapter's device-library config.
 * talmo and quessa share ChipTalmo and differ only in the Family value passed in.
 */
#include "sim/chips/DevlibChips.h"

#include "sim/chips/ChipDorvo.h"
#include "sim/chips/ChipTalmo.h"

namespace sim {

std::unique_ptr<Chip> MakeDorvo(const AdapterConfig& adapter, uint16_t, const Clock& clock) {
  return std::make_unique<ChipDorvo>(clock, adapter.devlib);
}

std::unique_ptr<Chip> MakeTalmo(const AdapterConfig& adapter, uint16_t, const Clock& clock) {
  return std::make_unique<ChipTalmo>(clock, adapter.devlib, ChipTalmo::Family::kTalmo);
}

std::unique_ptr<Chip> MakeQuessa(const AdapterConfig& adapter, uint16_t, const Clock& clock) {
  return std::make_unique<ChipTalmo>(clock, adapter.devlib, ChipTalmo::Family::kQuessa);
}

}  // namespace sim
