#pragma once
// ROM contents described in a machine file instead of named as a file: a
// synthetic video BIOS made by the image builder of tools/ from the fields
// of a "built_image" object (see docs/machine-file.md). The built-in default
// machine gives its adapters their BIOS this way.

#include <cstdint>
#include <vector>

#include "sim/config/MachineConfig.h"

namespace sim {

// Throws MachineFileError for fields the builder cannot use.
std::vector<uint8_t> BuildRomImage(const BuiltImageConfig& fields);

}  // namespace sim
