#pragma once
// The kinds of ROM part a machine file can put on an adapter, one row per
// kind: the name used in the file and the function that builds the part from
// its entry and the bytes of its image file (empty when none is named).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/rom/RomPart.h"

namespace sim {

class SimMachine;

using RomPartFactory = std::function<std::unique_ptr<RomPart>(const nlohmann::json& entry,
                                                              std::vector<uint8_t> image, SimMachine& machine)>;

const std::map<std::string, RomPartFactory>& RomPartKinds();

}  // namespace sim
