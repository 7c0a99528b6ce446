/*
 * Replaces a file in steps that are also exposed one by one. WriteTemporary creates a uniquely
 * named hidden file in the target's folder, writes it, gives it the target's mode and flushes it.
 * RenameInto then moves it onto the target's name, and SyncFolder flushes the folder entry.
 * ReplaceFile runs these three in that order and removes the temporary if the rename fails.
 * ReplaceProblem checks the folder and the target in advance, and IsTemporaryOf recognizes names
 * made by the temporary pattern.
 */
#include "sim/file/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "sim/config/MachineConfig.h"
#include "sim/file/TestHooks.h"

namespace sim {
namespace {

constexpr size_t kUniqueCharacters = 6;  // the XXXXXX of mkostemp

// The mode a new file gets: the old file's, or what the creation mask leaves
// of read and write for everyone.
mode_t ModeFor(const std::filesystem::path& path) {
  struct stat info {};
  // lstat does not follow a link, so a link at the path gets the default mode rather than its
  // target's.
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  // The creation mask can only be read by setting it, so it is set to 0 and then put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  if (test_hooks::DiskFullNow()) {
    errno = ENOSPC;
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; any other failure or a zero-byte write gives false.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

MachineFileError WriteError(const std::filesystem::path& path, int error) {
  return MachineFileError(path.string() + " cannot be written: " + std::strerror(error));
}

// The hidden name ".<file>." that starts every temporary of a file.
std::string TemporaryPrefix(const std::filesystem::path& target) {
  std::string prefix(1, '.');
  prefix.append(target.filename().string());
  prefix.push_back('.');
  return prefix;
}

}  // namespace

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

bool IsTemporaryOf(const std::string& name, const std::filesystem::path& target) {
  const std::string prefix = TemporaryPrefix(target);
  // For target "rom.bin" the prefix is ".rom.bin.", so a match is 15 characters long and its last
  // 6 are letters or digits.
  if (name.size() != prefix.size() + kUniqueCharacters || !name.starts_with(prefix)) return false;
  for (size_t at = prefix.size(); at < name.size(); ++at) {
    if (std::isalnum(static_cast<unsigned char>(name[at])) == 0) return false;
  }
  return true;
}

std::filesystem::path WriteTemporary(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::string temporary = (FolderOf(path) / (TemporaryPrefix(path) + "XXXXXX")).string();
  const mode_t mode = ModeFor(path);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw WriteError(path, errno);
  const bool written = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // errno is saved before close can overwrite it. A failed write, chmod or fsync reports its own
  // cause, and a failed close after a good write reports close's.
  const int error = errno;
  if (::close(fd) != 0 || !written) {
    const int reported = written ? errno : error;
    ::unlink(temporary.c_str());
    throw WriteError(path, reported);
  }
  return temporary;
}

void RenameInto(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  if (::rename(temporary.c_str(), path.c_str()) != 0) throw WriteError(path, errno);
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void ReplaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  const std::filesystem::path temporary = WriteTemporary(path, bytes);
  // RenameInto leaves the temporary behind when it fails, so ReplaceFile removes it here before
  // rethrowing.
  try {
    RenameInto(temporary, path);
  } catch (const MachineFileError&) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The folder is flushed only after a successful rename, and SyncFolder returns quietly if it
  // cannot open the folder.
  SyncFolder(FolderOf(path));
}

std::optional<std::string> ReplaceProblem(const std::filesystem::path& path) {
  const std::filesystem::path folder = FolderOf(path);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return "folder " + folder.string() + " does not exist";
  }
  // Creating the temporary and renaming it need both write and search permission on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "folder " + folder.string() + " cannot be written";
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return path.string() + " is not a regular file";
  return std::nullopt;
}

}  // namespace sim
