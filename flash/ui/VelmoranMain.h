#pragma once
// The program's entry: builds the front end, installs the machine, builds
// the command object, runs the command line and restarts the machine when
// asked, then has the machine saved and only then writes the result file.
// Answers the process exit code.

#include <functional>
#include <string>

namespace flash {

// What the entry asks of the machine it runs on; an empty function is not
// called (a machine installed already, nothing to save).
struct MachineHooks {
  // Installs the machine; false when it cannot be used (having said why).
  std::function<bool()> install;
  // Saves what the run changed; false when the save failed (having said
  // why). A failed save fails the run.
  std::function<bool()> save;
  // Whether a path names a file the machine keeps its state in, which no
  // command may write.
  std::function<bool(const std::string&)> uses_file;
};

int VelmoranMain(int argc, char** argv, const MachineHooks& machine = {});

}  // namespace flash
