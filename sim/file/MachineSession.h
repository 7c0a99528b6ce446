#pragma once
// One run of a program on the simulated PC: installs the machine named by the
// environment variable VELMORAN_MACHINE (or the built-in default machine when
// it is unset) as the process's machine, and writes the machine back to its
// file when the run ends. A named file that does not exist yet starts as the
// default machine and is created at the end.
//
// The run holds an exclusive lock on the machine file (on its folder while
// the file does not exist yet) from start to end, so a second run on the same
// machine stops at once. Before anything runs, the session checks that the
// machine can be saved. A machine file that is a symbolic link stays one: the
// file it names is replaced.

#include <memory>
#include <string>

#include "sim/file/MachineFile.h"

namespace sim {

class MachineSession {
 public:
  static constexpr const char* kEnvironmentVariable = "VELMORAN_MACHINE";

  // Installs the machine; on a bad machine file, one in use by another run
  // or one that cannot be saved throws MachineFileError whose text names the
  // file and the problem, and nothing is installed.
  MachineSession();
  ~MachineSession();
  MachineSession(const MachineSession&) = delete;
  MachineSession& operator=(const MachineSession&) = delete;

  SimMachine& machine() { return file_->machine(); }
  // Writes the machine back to its file (nothing to do for the built-in
  // default machine without a file); throws MachineFileError when the save
  // fails, leaving the files as they were.
  void Finish();

 private:
  void Lock();

  std::string path_;    // as named
  std::string target_;  // the file a save replaces: path_, or the file a link at path_ names
  int lock_ = -1;
  std::unique_ptr<MachineFile> file_;
  std::unique_ptr<platform::Machine> previous_;
};

}  // namespace sim
