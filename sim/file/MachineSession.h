#pragma once
// One run of a program on the simulated PC: installs the machine named by the
// environment variable VELMORAN_MACHINE (or the built-in default machine when
// it is unset) as the process's machine, and writes the machine back to its
// file when the run ends. A named file that does not exist yet starts as the
// default machine and is created at the end.
//
// The run holds an exclusive lock from before it reads the machine until the
// session ends, after the last save. The lock is on a file beside the
// machine file ("NAME.lock") that saves never replace, so every run of one
// machine locks the same file; a second run stops at once. A save made once
// the lock file was removed or replaced (the lock no longer guards it) is
// refused. Before anything runs, the session completes a save that a killed
// run left half done, removes the temporary files such a run left, and
// checks that the machine can be saved. A machine file that is a symbolic
// link stays one: the file it names is replaced.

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
  // Whether path names a file the machine keeps its state in (the machine
  // file, its lock and journal, the ROM images); false without a file.
  bool UsesFile(const std::string& path) const;

 private:
  void Lock();
  // Throws unless the lock file is still the one this run locked.
  void CheckLockHeld() const;
  std::string Named() const;
  std::vector<std::string> Files() const;

  std::string path_;    // as named
  std::string target_;  // the file a save replaces: path_, or the file a link at path_ names
  int lock_ = -1;
  std::unique_ptr<MachineFile> file_;
  std::unique_ptr<platform::Machine> previous_;
};

}  // namespace sim
