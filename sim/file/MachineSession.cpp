#include "sim/file/MachineSession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/Platform.h"

namespace sim {
namespace {

std::string SaveTarget(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
  return std::filesystem::weakly_canonical(std::filesystem::absolute(path)).string();
}

}  // namespace

MachineSession::MachineSession() {
  const char* named = std::getenv(kEnvironmentVariable);
  path_ = named ? named : "";
  std::string directory = ".";
  if (!path_.empty()) {
    target_ = SaveTarget(path_);
    directory = std::filesystem::absolute(path_).parent_path().string();
    Lock();
  }
  try {
    std::error_code error;
    const bool exists = !path_.empty() && std::filesystem::exists(std::filesystem::symlink_status(target_, error));
    file_ = MachineFile::Load(exists ? path_ : std::string(), directory);
    if (!path_.empty()) file_->CheckSavable(target_);
  } catch (const MachineFileError& error) {
    if (lock_ >= 0) ::close(lock_);
    throw MachineFileError((path_.empty() ? std::string("built-in machine") : "machine file " + path_) + ": " +
                           error.what());
  }
  previous_ = platform::Install(file_->TakeMachine());
}

MachineSession::~MachineSession() {
  platform::Install(std::move(previous_));
  if (lock_ >= 0) ::close(lock_);
}

void MachineSession::Lock() {
  lock_ = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (lock_ < 0 && errno == ENOENT) {
    // Not there yet: the folder stands for it until the save creates it.
    const std::filesystem::path folder = std::filesystem::absolute(target_).parent_path();
    lock_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (lock_ < 0) return;  // the read or the check of the save names the problem
  if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_);
    lock_ = -1;
    throw MachineFileError("machine " + path_ + " is in use");
  }
}

void MachineSession::Finish() {
  if (path_.empty()) return;
  try {
    file_->Write(target_);
  } catch (const MachineFileError& error) {
    throw MachineFileError("machine file " + path_ + ": " + error.what());
  }
}

}  // namespace sim
