/*
 * Builds a simulated machine from a JSON document and runs the real program entry point on it.
 * MachineWithAdapter adds one adapter to the platform document. The SimRun constructor builds and
 * installs the machine once, and each Run resets the machine and the process-wide PCI access
 * state, then calls VelmoranMain inside the ground's directory.
 */
#include "support/SimRun.h"

#include "hwaccess/PciConfig.h"
#include "flash/ui/VelmoranMain.h"
#include "support/FuzzGround.h"

namespace velmoran_fuzz {

nlohmann::json MachineWithAdapter(const std::string& imageFile) {
  nlohmann::json document = sim::MachineFile::PlatformDocument();
  nlohmann::json adapter = nlohmann::json::parse(R"({
    "kind": "adapter", "address": "01:00.0", "device": "0x5460",
    "subsystem_vendor": "0x1F3C", "subsystem": "0x3000", "straps": "0xC00000",
    "bars": [ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xC0000000" },
              { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" },
              { "index": 4, "kind": "io", "size": "0x100", "address": "0xE000" } ],
    "rom": { "size": "0x20000" },
    "capabilities": [ "pm", "pcie" ],
    "rom_part": { "kind": "seprom_spi", "part": "M25P05" } })");
  // The image path is added to the adapter's rom_part after parsing, so the fixed JSON names no
  // file.
  adapter["rom_part"]["image"] = imageFile;
  document["pci"].push_back(adapter);
  return document;
}

SimRun::SimRun(const nlohmann::json& document)
    : file_(std::make_unique<sim::MachineFile>(document, FuzzGround::Get().directory().string())) {
  // Console echo is turned off before ScopedMachine installs the machine, so no run writes the
  // simulated console to standard output.
  std::unique_ptr<sim::SimMachine> machine = file_->TakeMachine();
  machine->console().SetEcho(false);
  installed_ = std::make_unique<platform::ScopedMachine>(std::move(machine));
}

SimRun::~SimRun() = default;

int SimRun::Run(const std::vector<std::string>& words) {
  file_->Reset();
  // PCI configuration state is process-wide, so it is cleared here so that each run detects the
  // mechanism and ECAM base again on the freshly reset machine.
  PciCfgReset();

  std::vector<std::string> copies = words;
  std::vector<char*> argv;
  // argv needs mutable char pointers, so it points into copies of the words. It ends with a null
  // that argc does not count.
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The working directory changes only while VelmoranMain runs and is restored when inside is
  // destroyed.
  const FuzzGround::Inside inside;
  return flash::VelmoranMain(static_cast<int>(copies.size()), argv.data());
}

}  // namespace velmoran_fuzz
