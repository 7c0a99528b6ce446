#pragma once
// Simulated machines for tests, built from machine-file documents, and the
// installation of one as the process's machine for the life of a test. The
// documents are the machine file's JSON values: only the tests that build
// one include the JSON library itself; the others give machine-file text or
// a machine file.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/Platform.h"
#include "sim/machine/SimMachine.h"

namespace testing_support {

// Installs the machine a document describes (and forgets the PCI mechanism
// chosen on an earlier machine); the machine stays reachable for checks.
class InstalledMachine {
 public:
  explicit InstalledMachine(const nlohmann::json& document, const std::string& directory = ".");
  sim::SimMachine& machine() { return *machine_; }
  sim::SimMachine* operator->() { return machine_; }

 private:
  sim::SimMachine* machine_;
  platform::ScopedMachine scope_;
};

// The default machine's document with changes merged in (JSON merge patch).
nlohmann::json DefaultWith(const nlohmann::json& patch);

// The same machine installed, the changes given as machine-file text (an
// object, as R"({"dpmi": {"refuse": ["0xFD000000"]}})") and the PCI entries
// of entries (a list) added after the platform's own; ROM images are looked
// up in directory.
InstalledMachine PlatformWith(std::string_view changes = "{}", std::string_view entries = "[]",
                              const std::string& directory = ".");
// That machine's document as machine-file text, for writing a machine file.
std::string PlatformText(std::string_view changes = "{}", std::string_view entries = "[]");
// Machine-file text of an object with changes (machine-file text of an
// object) merged into it (JSON merge patch).
std::string MergedText(std::string_view text, std::string_view changes);
// Machine-file text of a list whose items are machine-file texts.
std::string ListOf(const std::vector<std::string>& items);
// The program's built-in default machine, adapters included.
InstalledMachine DefaultMachine();
// The machine of machine-file text of a whole document.
InstalledMachine MachineOfText(std::string_view document, const std::string& directory = ".");
// Machine-file text of a document with changes (machine-file text of an
// object) merged into its PCI entry at address ("00:01.0").
std::string WithEntryChanged(std::string_view document, std::string_view address, std::string_view changes);
// The same with the entry at address replaced whole by entry (machine-file
// text of an object, kept as given: a null field stays).
std::string WithEntryReplaced(std::string_view document, std::string_view address, std::string_view entry);
// The machine of a machine file (ROM images beside it).
InstalledMachine MachineOfFile(const std::filesystem::path& file);

}  // namespace testing_support
