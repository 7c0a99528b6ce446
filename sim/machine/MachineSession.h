#pragma once
// One run of a program on the simulated PC: installs the machine named by the
// environment variable VELMORAN_MACHINE (or the built-in default machine when
// it is unset) as the process's machine, and writes the machine back to its
// file when the run ends. A named file that does not exist yet starts as the
// default machine and is created at the end.

#include <memory>
#include <string>

#include "sim/machine/MachineFile.h"

namespace sim {

class MachineSession {
 public:
  static constexpr const char* kEnvironmentVariable = "VELMORAN_MACHINE";

  // Installs the machine; on a bad machine file throws MachineFileError whose
  // text names the file and the problem, and nothing is installed.
  MachineSession();
  ~MachineSession();
  MachineSession(const MachineSession&) = delete;
  MachineSession& operator=(const MachineSession&) = delete;

  SimMachine& machine() { return file_->machine(); }
  // Writes the machine back to its file (nothing to do for the built-in
  // default machine without a file).
  void Finish();

 private:
  std::string path_;
  std::unique_ptr<MachineFile> file_;
  std::unique_ptr<platform::Machine> previous_;
};

}  // namespace sim
