/*
 * Runs one program against the machine named by the environment. The constructor resolves a
 * symbolic link to the file a save replaces, locks a file beside it, completes a journaled save,
 * loads the machine, checks it can be saved, clears leftover temporaries and installs it, keeping
 * the machine installed before. Locking precedes recovery and loading, so no two runs repair or
 * read the files at once. Finish saves only while the locked file is still in place, and the
 * destructor reinstalls the previous machine before releasing the lock.
 */
#include "sim/file/MachineSession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Platform.h"
#include "sim/file/MachineSave.h"
#include "sim/file/TestHooks.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

std::string SaveTarget(const std::string& path) {
  std::error_code error;
  // A path that is not a link, or cannot be examined, is its own target; otherwise the link is
  // followed to the file it names.
  if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
  const fs::path target = fs::weakly_canonical(fs::absolute(path), error);
  if (error) throw MachineFileError("cannot be resolved: " + error.message());
  return target.string();
}

// Named after the target, so runs reaching one machine through different links lock the same file.
std::string LockOf(const std::string& target) { return target + ".lock"; }

// The same file, or where it would be: compared as absolute paths with the
// links of the folders on the way resolved.
std::string Resolved(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  const fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
  return (folder / absolute.filename()).string();
}

}  // namespace

MachineSession::MachineSession() {
  const char* named = std::getenv(kEnvironmentVariable);
  path_ = named ? named : "";
  std::string directory = ".";
  if (!path_.empty()) {
    try {
      target_ = SaveTarget(path_);
    } catch (const MachineFileError& error) {
      throw MachineFileError(Named() + ": " + error.what());
    }
    // Images are found beside the path as named, not beside the file a link names.
    directory = fs::absolute(path_).parent_path().string();
    test_hooks::Step("open");
    Lock();
    test_hooks::Step("lock");
  }
  try {
    if (!path_.empty()) MachineSave::Recover(target_, directory);
    std::error_code error;
    // A target that does not exist yet loads the default machine, which Finish later writes there.
    const bool exists = !path_.empty() && fs::exists(fs::symlink_status(target_, error));
    file_ = MachineFile::Load(exists ? path_ : std::string(), directory);
    test_hooks::Step("read");
    if (!path_.empty()) {
      file_->CheckSavable(target_);
      std::vector<fs::path> files;
      for (const std::string& file : Files()) files.emplace_back(file);
      MachineSave::RemoveTemporaries(files);
    }
  } catch (const MachineFileError& error) {
    // No destructor runs for a constructor that throws, so the lock is released here.
    if (lock_ >= 0) ::close(lock_);
    throw MachineFileError(Named() + ": " + error.what());
  }
  // The platform now owns the machine; the platform's previous machine is kept for the destructor.
  previous_ = platform::Install(test_hooks::Watch(file_->TakeMachine()));
}

MachineSession::~MachineSession() {
  platform::Install(std::move(previous_));
  if (lock_ >= 0) ::close(lock_);
}

std::string MachineSession::Named() const {
  return path_.empty() ? std::string("built-in machine") : "machine file " + path_;
}

void MachineSession::Lock() {
  const std::string lock = LockOf(target_);
  lock_ = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  const MachineFileError irregular(Named() + ": lock file " + lock + " is not a regular file");
  if (lock_ < 0 && (errno == ELOOP || errno == EISDIR)) throw irregular;
  // The run goes on unlocked; Finish later refuses to save, since CheckLockHeld requires an open
  // lock_.
  if (lock_ < 0) return;  // a folder that is missing or cannot be written: the check of the save names it
  struct stat info {};
  if (::fstat(lock_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(lock_);
    lock_ = -1;
    throw irregular;
  }
  // LOCK_NB makes a second run fail at once instead of waiting.
  if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_);
    lock_ = -1;
    throw MachineFileError("machine " + path_ + " is in use");
  }
}

void MachineSession::CheckLockHeld() const {
  struct stat held {};
  struct stat now {};
  const std::string lock = LockOf(target_);
  if (lock_ < 0 || ::fstat(lock_, &held) != 0 || ::lstat(lock.c_str(), &now) != 0 || held.st_dev != now.st_dev ||
      held.st_ino != now.st_ino) {
    throw MachineFileError("lock file " + lock + " was removed or replaced while the machine was in use; not saved");
  }
}

std::vector<std::string> MachineSession::Files() const {
  std::vector<std::string> files = file_->ImageFiles(target_);
  files.push_back(target_);
  files.push_back(MachineSave::JournalOf(target_).string());
  return files;
}

void MachineSession::Finish() {
  if (path_.empty()) return;
  try {
    CheckLockHeld();
    test_hooks::Step("save");
    file_->Write(target_);
    test_hooks::Step("saved");
  } catch (const MachineFileError& error) {
    throw MachineFileError("machine file " + path_ + ": " + error.what());
  }
}

bool MachineSession::UsesFile(const std::string& path) const {
  if (path_.empty()) return false;
  std::vector<std::string> files;
  try {
    files = Files();
  } catch (const MachineFileError&) {
    return true;  // the folder changed under the run: write nothing there
  }
  // The link as named and the lock file count too, though Files leaves them out.
  files.push_back(path_);
  files.push_back(LockOf(target_));
  const std::string resolved = Resolved(path);
  for (const std::string& file : files) {
    if (Resolved(file) == resolved) return true;
  }
  return false;
}

}  // namespace sim
