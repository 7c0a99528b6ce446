#include "support/RomBench.h"

#include <nlohmann/json.hpp>

#include "support/AdapterMachines.h"

namespace testing_support {
namespace {

nlohmann::json Machine(const nlohmann::json& rom_part, uint16_t device, const nlohmann::json& patch) {
  nlohmann::json entry = AdapterEntry({{"device", device}, {"rom_part", rom_part}, {"boot", true}});
  entry.merge_patch(patch);
  return MachineWith({entry});
}

}  // namespace

RomBench::RomBench(const nlohmann::json& rom_part, uint16_t device, const nlohmann::json& patch)
    : installed_(Machine(rom_part, device, patch)),
      adapter_(dynamic_cast<sim::Adapter*>(installed_->pci().Find(kBus, 0))),
      engine_(flash::CreateFlash(nullptr, 0)) {
  engine_->OpenDevice(kBus, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0);
}

RomBench::RomBench(const nlohmann::json& rom_part, uint16_t device)
    : RomBench(rom_part, device, nlohmann::json::object()) {}

RomBench::~RomBench() { engine_->OpenDevice(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

}  // namespace testing_support
