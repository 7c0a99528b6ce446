/*
 * Builds simulated machines from machine-file JSON and installs them for a test's lifetime. Also
 * provides text helpers that edit machine-file text by JSON merge patch. Text inputs pass through
 * sim::ParseMachineText, and the results are dumped back to text, so callers that only hold text
 * never touch the JSON library.
 */
#include "support/SimMachines.h"

#include <nlohmann/json.hpp>

#include "hwaccess/PciConfig.h"
#include "sim/file/ConfigReader.h"
#include "sim/file/MachineFile.h"

namespace testing_support {
namespace {

// Called from the member initializer: it sets machine_ through raw before scope_ takes ownership.
// Echo is turned off, and PCI access state from an earlier machine is reset.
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

// machine_ is declared before scope_, so it starts as nullptr and is then filled by Build while
// scope_ is constructed.
InstalledMachine::InstalledMachine(const nlohmann::json& document, const std::string& directory)
    : machine_(nullptr), scope_(Build(document, directory, machine_)) {}

nlohmann::json DefaultWith(const nlohmann::json& patch) {
  nlohmann::json document = sim::MachineFile::PlatformDocument();
  // A patch that is not an object, such as null, leaves the platform document unchanged.
  if (patch.is_object()) document.merge_patch(patch);
  return document;
}

namespace {

nlohmann::json PlatformDocument(std::string_view changes, std::string_view entries) {
  nlohmann::json document = DefaultWith(sim::ParseMachineText(changes));
  // Parsed entries go after the platform's own PCI entries, in their given order.
  for (const auto& entry : sim::ParseMachineText(entries)) document["pci"].push_back(entry);
  return document;
}

}  // namespace

InstalledMachine PlatformWith(std::string_view changes, std::string_view entries, const std::string& directory) {
  return InstalledMachine(PlatformDocument(changes, entries), directory);
}

std::string PlatformText(std::string_view changes, std::string_view entries) {
  return PlatformDocument(changes, entries).dump(2);
}

std::string MergedText(std::string_view text, std::string_view changes) {
  nlohmann::json merged = sim::ParseMachineText(text);
  merged.merge_patch(sim::ParseMachineText(changes));
  return merged.dump();
}

std::string ListOf(const std::vector<std::string>& items) {
  std::string list = "[";
  // The separator goes before every item but the first: {"1","2"} gives "[1, 2]", and no items
  // give "[]".
  for (const auto& item : items) list += (list.size() > 1 ? ", " : "") + item;
  return list + "]";
}

InstalledMachine DefaultMachine() { return InstalledMachine(sim::MachineFile::DefaultDocument()); }

InstalledMachine MachineOfText(std::string_view document, const std::string& directory) {
  return InstalledMachine(sim::ParseMachineText(document), directory);
}

std::string WithEntryChanged(std::string_view document, std::string_view address, std::string_view changes) {
  nlohmann::json changed = sim::ParseMachineText(document);
  for (auto& entry : changed["pci"]) {
    // Every entry with a matching address is patched; if none matches, the contents stay as they
    // were.
    if (entry["address"] == address) entry.merge_patch(sim::ParseMachineText(changes));
  }
  return changed.dump();
}

std::string WithEntryReplaced(std::string_view document, std::string_view address, std::string_view entry) {
  nlohmann::json changed = sim::ParseMachineText(document);
  for (auto& old : changed["pci"]) {
    // Whole assignment, unlike merge patch: a null field in entry stays instead of deleting the
    // key.
    if (old["address"] == address) old = sim::ParseMachineText(entry);
  }
  return changed.dump();
}

InstalledMachine MachineOfFile(const std::filesystem::path& file) {
  // ROM image names resolve against the machine file's own directory.
  return InstalledMachine(sim::MachineFile::Read(file.string()), file.parent_path().string());
}

}  // namespace testing_support
