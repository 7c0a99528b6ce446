#pragma once
// The chip models of the families the device library drives, built from an
// adapter entry of the machine file: "dorvo", "talmo" and "quessa", with the
// entry's fields "pll", "mc", "pcie" ({index: value} power-on contents of the
// banks), "reference_clock_khz", "gpu_clock_stopped" and "settling" (see
// docs/machine-file.md).

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/chips/Chip.h"
#include "sim/core/Clock.h"

namespace sim {

// Null for a name that is none of the three. Throws MachineFileError for a
// field it cannot use.
std::unique_ptr<Chip> MakeDevlibChip(const std::string& family, const nlohmann::json& entry, const Clock& clock);

}  // namespace sim
