#include "support/SimMachines.h"

#include <nlohmann/json.hpp>

#include "hwaccess/PciConfig.h"
#include "sim/machine/ConfigReader.h"
#include "sim/machine/MachineFile.h"

namespace testing_support {
namespace {

std::unique_ptr<sim::SimMachine> Build(const nlohmann::json& document, const std::string& directory,
                                       sim::SimMachine*& raw) {
  sim::MachineFile file(document, directory);
  auto machine = file.TakeMachine();
  raw = machine.get();
  machine->console().SetEcho(false);
  PciCfgReset();
  return machine;
}

}  // namespace

InstalledMachine::InstalledMachine(const nlohmann::json& document, const std::string& directory)
    : machine_(nullptr), scope_(Build(document, directory, machine_)) {}

nlohmann::json DefaultWith(const nlohmann::json& patch) {
  nlohmann::json document = sim::MachineFile::PlatformDocument();
  if (patch.is_object()) document.merge_patch(patch);
  return document;
}

InstalledMachine PlatformWith(std::string_view changes, std::string_view entries) {
  nlohmann::json document = DefaultWith(sim::ParseMachineText(changes));
  for (const auto& entry : sim::ParseMachineText(entries)) document["pci"].push_back(entry);
  return InstalledMachine(document);
}

InstalledMachine MachineOfFile(const std::filesystem::path& file) {
  return InstalledMachine(sim::MachineFile::Read(file.string()), file.parent_path().string());
}

}  // namespace testing_support
