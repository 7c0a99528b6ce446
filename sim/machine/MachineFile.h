#pragma once
// The machine file: a JSON description of a simulated PC (see
// docs/machine-file.md). Loading builds a SimMachine; saving writes back what
// the program changed (ROM contents above all, and the reset record), so
// consecutive runs see one machine.

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/core/SimMachine.h"

namespace sim {

// A machine file that cannot be used; the text names the problem.
class MachineFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a number given as a JSON number or as a string in C notation
// ("0x1F", "42"); throws MachineFileError naming the field otherwise.
uint64_t NumberValue(const nlohmann::json& value, const std::string& what);
uint64_t Number(const nlohmann::json& node, const char* field);
uint64_t NumberOr(const nlohmann::json& node, const char* field, uint64_t fallback);
std::string Hex(uint64_t value);

class MachineFile {
 public:
  // Builds the machine a document describes; directory is where relative
  // file names in it (ROM images) are found. Throws MachineFileError.
  MachineFile(nlohmann::json document, std::string directory);
  ~MachineFile();

  static nlohmann::json Read(const std::string& path);
  // The default machine: the platform and adapters of each ROM path.
  static nlohmann::json DefaultDocument();
  // The platform alone (host bridge, root port, ISA bridge, ACPI, PCI BIOS),
  // on which tests build their own adapters.
  static nlohmann::json PlatformDocument();

  SimMachine& machine() { return *machine_; }
  std::unique_ptr<SimMachine> TakeMachine();
  const std::string& directory() const { return directory_; }
  // The document with the machine's current state written into it.
  nlohmann::json Document();
  void Write(const std::string& path);

 private:
  void Build();
  void BuildDevices();

  nlohmann::json document_;
  std::string directory_;
  std::unique_ptr<SimMachine> owned_;
  SimMachine* machine_;
  std::vector<std::pair<size_t, PciFunction*>> devices_;
};

}  // namespace sim
