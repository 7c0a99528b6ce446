#pragma once
// The kinds of PCI device a machine file can name, one row per kind: the
// name used in the file and the function that builds the device from its
// entry.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/pci/PciFunction.h"

namespace sim {

class SimMachine;

struct DeviceContext {
  SimMachine& machine;
  const std::string& directory;  // where the machine file's own files live
};

using DeviceFactory = std::function<std::unique_ptr<PciFunction>(const nlohmann::json& entry, DeviceContext& context)>;

const std::map<std::string, DeviceFactory>& DeviceKinds();

// The parts every kind shares: IDs, class, BARs, expansion ROM, capabilities.
void ApplyCommonFields(PciFunction& function, const nlohmann::json& entry);

}  // namespace sim
