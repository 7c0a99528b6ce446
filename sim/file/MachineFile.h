#pragma once
// The machine file: a JSON description of a simulated PC (see
// docs/machine-file.md). Loading reads the document into configuration
// records and builds a SimMachine from them; saving writes back what the
// program changed (ROM contents above all, and the reset record), so
// consecutive runs see one machine. This and its reader are the only code
// that sees JSON.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/machine/SimMachine.h"
#include "sim/config/MachineConfig.h"

namespace sim {

class Adapter;

class MachineFile {
 public:
  // Larger machine files are refused before they are read.
  static constexpr uint64_t kMaxFileSize = 64 << 20;

  // Builds the machine a document describes; directory is where relative
  // file names in it (ROM images) are found. Throws MachineFileError.
  MachineFile(const nlohmann::json& document, std::string directory);
  ~MachineFile();

  // Reads and parses a machine file; throws MachineFileError for a file that
  // is not a regular file, cannot be read, or is not a machine document.
  static nlohmann::json Read(const std::string& path);
  // The machine of the file at path, or the default machine for an empty
  // path; directory as above.
  static std::unique_ptr<MachineFile> Load(const std::string& path, std::string directory);
  // The default machine: the platform and adapters of each ROM path.
  static nlohmann::json DefaultDocument();
  // The platform alone (host bridge, root port, ISA bridge, ACPI, PCI BIOS),
  // on which tests build their own adapters.
  static nlohmann::json PlatformDocument();

  SimMachine& machine() { return *machine_; }
  // Hands the machine over; this object can still reset it (below) as long
  // as the machine lives.
  std::unique_ptr<SimMachine> TakeMachine();
  // Brings the machine back to its power-on state: everything the document
  // built is built again from it in the same SimMachine, as a new
  // MachineFile of the document would build it (ROM image files are read
  // again). Throws MachineFileError as the constructor does. References to
  // the machine's devices and what was added to them outside the document
  // do not survive it.
  void Reset();
  const std::string& directory() const { return directory_; }

  // Throws MachineFileError unless a save could replace the machine file at
  // path and every ROM image a run may change.
  void CheckSavable(const std::string& path) const;
  // The document with the machine's current state written into it, for a
  // save to the machine file at path.
  nlohmann::json Document(const std::string& path) const;
  // Saves the changed ROM images and the document to path, all at once
  // (MachineSave); throws MachineFileError.
  void Write(const std::string& path);
  // The ROM image files a save to the machine file at path may write: the
  // parts' image files, and for a part without one the file it gets beside
  // the machine file when a run changes it ("pc.json.rom_01_00_0.bin").
  std::vector<std::string> ImageFiles(const std::string& path) const;

 private:
  struct SavedAdapter {
    size_t entry;  // index in "pci"
    Adapter* adapter;
    uint8_t status;  // as the file gave it
    std::string address;  // "01_00_0"
  };

  // Where the part's contents are saved for the machine file at path.
  std::string ImageFile(const SavedAdapter& saved, const std::string& path) const;

  void Build(const MachineConfig& config);
  void BuildDevices(const std::vector<DeviceConfig>& devices);

  std::unique_ptr<nlohmann::json> document_;
  MachineConfig config_;
  std::string directory_;
  std::unique_ptr<SimMachine> owned_;
  SimMachine* machine_;
  std::vector<SavedAdapter> adapters_;
};

}  // namespace sim
