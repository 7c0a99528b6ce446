#pragma once
// The chip families an adapter entry of the machine file can name in its
// "chip" field, and the family a device ID belongs to when the field is
// absent (see docs/machine-file.md).

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/chips/Chip.h"
#include "sim/core/Clock.h"

namespace sim {

// The family name of a device ID ("tx04", "tx03", "tx02", "tx01",
// "vanta128", "vantapro", "kento", "pontil"), or "none" for IDs of no family.
std::string ChipFamilyOf(uint16_t device);

// The chip model of an adapter entry: the family from "chip" or the device
// ID, with the tx04 fields "design" and "fuses" and the fields of the device
// library's families (DevlibChips.h); clock is the machine's, for the models
// that keep time. Null for the families whose registers all come with their
// ROM path (kento, pontil) and for "none". Throws MachineFileError for an
// unknown family or design.
std::unique_ptr<Chip> MakeChip(const nlohmann::json& entry, uint16_t device, const Clock& clock);

}  // namespace sim
