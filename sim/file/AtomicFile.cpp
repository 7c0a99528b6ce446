#include "sim/file/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/config/MachineConfig.h"

namespace sim {
namespace {

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// The mode a new file gets: the old file's, or what the creation mask leaves
// of read and write for everyone.
mode_t ModeFor(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void ReplaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  const auto fail = [&](const std::string& reason) {
    return MachineFileError(path.string() + " cannot be written: " + reason);
  };
  std::string name = ".";
  name += path.filename().string();
  name += ".XXXXXX";
  std::string temporary = (FolderOf(path) / name).string();
  const mode_t mode = ModeFor(path);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw fail(std::strerror(errno));
  const bool written = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int error = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    throw fail(std::strerror(written ? errno : error));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    throw fail(std::strerror(renameError));
  }
  SyncFolder(FolderOf(path));
}

std::optional<std::string> ReplaceProblem(const std::filesystem::path& path) {
  const std::filesystem::path folder = FolderOf(path);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return "folder " + folder.string() + " does not exist";
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "folder " + folder.string() + " cannot be written";
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return path.string() + " is not a regular file";
  return std::nullopt;
}

}  // namespace sim
