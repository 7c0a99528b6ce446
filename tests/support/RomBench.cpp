/*
 * Builds a machine whose only adapter is booted and carries the given rom_part, then opens a flash
 * engine on that adapter. The constructor finds the adapter on kBus and opens it, and the
 * destructor closes it again. Members are initialized in declaration order: installed_ comes
 * before adapter_ and engine_, so Find runs against an already installed machine.
 */
#include "support/RomBench.h"

#include <nlohmann/json.hpp>

#include "sim/file/ConfigReader.h"
#include "support/AdapterMachines.h"

namespace testing_support {
namespace {

nlohmann::json Machine(const nlohmann::json& rom_part, uint16_t device, const nlohmann::json& patch) {
  // The patch is merged last, so changes can override the device, the rom_part or the boot flag.
  nlohmann::json entry = AdapterEntry({{"device", device}, {"rom_part", rom_part}, {"boot", true}});
  entry.merge_patch(patch);
  return MachineWith({entry});
}

}  // namespace

RomBench::RomBench(std::string_view rom_part, uint16_t device, std::string_view changes)
    : installed_(Machine(sim::ParseMachineText(rom_part), device, sim::ParseMachineText(changes))),
      adapter_(dynamic_cast<sim::Adapter*>(installed_->pci().Find(kBus, 0))),
      engine_(flash::CreateFlash(nullptr, 0)) {
  engine_->OpenDevice(kBus, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0);
}

// This body runs before any member is destroyed, so OpenDevice is still called while the machine
// exists.
RomBench::~RomBench() { engine_->OpenDevice(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

}  // namespace testing_support
