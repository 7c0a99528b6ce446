/*
 * Chooses the machine for a run, builds it through MachineFile and installs it as the process's
 * machine, keeping the machine it replaced so the destructor can put that one back. Finish writes
 * the state back to the same file. Each MachineFileError that leaves the class is rethrown with a
 * prefix naming where the machine came from.
 */
#include "sim/machine/MachineSession.h"

#include <cstdlib>
#include <filesystem>

#include "platform/Platform.h"

namespace sim {

MachineSession::MachineSession() {
  const char* named = std::getenv(kEnvironmentVariable);
  path_ = named ? named : "";
  nlohmann::json document;
  std::string directory = ".";
  if (path_.empty() || !std::filesystem::exists(path_)) {
    document = MachineFile::DefaultDocument();
    // A named file that does not exist yet still sets the directory: relative names in the default
    // document resolve beside the file that Finish will create.
    if (!path_.empty()) directory = std::filesystem::absolute(path_).parent_path().string();
  } else {
    directory = std::filesystem::absolute(path_).parent_path().string();
    try {
      document = MachineFile::Read(path_);
    } catch (const MachineFileError& error) {
      throw MachineFileError("machine file " + path_ + ": " + error.what());
    }
  }
  try {
    file_ = std::make_unique<MachineFile>(std::move(document), directory);
  } catch (const MachineFileError& error) {
    throw MachineFileError((path_.empty() ? std::string("built-in machine") : "machine file " + path_) + ": " +
                           error.what());
  }
  // Install hands back the machine it replaces, which is held until the destructor reinstalls it.
  previous_ = platform::Install(file_->TakeMachine());
}

MachineSession::~MachineSession() { platform::Install(std::move(previous_)); }

void MachineSession::Finish() {
  if (path_.empty()) return;
  try {
    file_->Write(path_);
  } catch (const MachineFileError& error) {
    throw MachineFileError("machine file " + path_ + ": " + error.what());
  }
}

}  // namespace sim
