#pragma once
// The chip families the device library drives, as rows of the chip-family
// registry (ChipKinds.h): "dorvo", "talmo" and "quessa", built from the
// adapter's BlockChipConfig. A machine file names them in an adapter's
// "chip" field; no device ID defaults to them.

#include <cstdint>
#include <memory>

#include "sim/board/Chip.h"
#include "sim/bus/Clock.h"
#include "sim/config/MachineConfig.h"

namespace sim {

std::unique_ptr<Chip> MakeDorvo(const AdapterConfig& adapter, uint16_t device, const Clock& clock);
std::unique_ptr<Chip> MakeTalmo(const AdapterConfig& adapter, uint16_t device, const Clock& clock);
std::unique_ptr<Chip> MakeQuessa(const AdapterConfig& adapter, uint16_t device, const Clock& clock);

}  // namespace sim
