/*
 * Resolves ROM image file names inside the machine file's folder and reads their bytes on demand.
 * ConfinedPath checks a name lexically and then checks each step on disk for symbolic links. The
 * file constructor opens the result and keeps the descriptor and the size; the bytes constructor
 * just holds a vector. Read checks the size against the part's capacity and returns either the
 * held bytes or the file's contents read with pread.
 */
#include "sim/images/RomImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sim/config/MachineConfig.h"

namespace sim {

std::filesystem::path ConfinedPath(const std::filesystem::path& directory, const std::string& name,
                                   const std::string& what) {
  const std::filesystem::path relative = std::filesystem::path(name).lexically_normal();
  // Normalizing first folds "a/../../b" to "../b", so a name that climbs out anywhere shows up as
  // a leading ".."; name.empty() is tested first because an empty path has no first element to
  // read.
  if (name.empty() || relative.is_absolute() || relative.has_root_name() || *relative.begin() == "..") {
    throw MachineFileError(what + " \"" + name + "\" is not a file name inside the machine file's folder");
  }
  std::filesystem::path path = directory;
  for (const auto& part : relative) {
    path /= part;
    std::error_code error;
    // A status that cannot be read, as for a part that does not exist yet, is not a link, so names
    // of files still to be made pass.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
      throw MachineFileError(what + " " + path.string() + " is a symbolic link");
    }
  }
  return path;
}

RomImage::RomImage(std::vector<uint8_t> bytes) : size_(bytes.size()), bytes_(std::move(bytes)) {}

RomImage::RomImage(const std::filesystem::path& directory, const std::string& name) {
  path_ = ConfinedPath(directory, name, "ROM image").string();
  // Not blocking: a FIFO is refused below instead of waiting for a writer.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw MachineFileError("ROM image " + path_ + " cannot be read");
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw MachineFileError("ROM image " + path_ + " is not a regular file");
  }
  size_ = static_cast<uint64_t>(info.st_size);
}

RomImage::~RomImage() {
  if (fd_ >= 0) ::close(fd_);
}

RomImage::RomImage(RomImage&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      bytes_(std::move(other.bytes_)) {}

RomImage& RomImage::operator=(RomImage&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

std::vector<uint8_t> RomImage::Read(uint64_t capacity, const std::string& holder) const {
  const auto refuse = [&](uint64_t size) {
    return MachineFileError("image of " + Hex(size) + " bytes is larger than the " + holder + " (" + Hex(capacity) +
                            " bytes)");
  };
  if (size_ > capacity) throw refuse(size_);
  // An in-memory image has no file to read again; its size was fixed at construction.
  if (fd_ < 0) return bytes_;
  // The file may have grown since it was opened: read one byte past the
  // capacity at most.
  std::vector<uint8_t> bytes(size_ + 1);
  size_t used = 0;
  while (used <= capacity) {
    // The buffer doubles but never grows past capacity + 1. With a 0x20000 capacity and a
    // 0x10000-byte file that grew, the buffer goes from 0x10001 to 0x20001 bytes, and filling it
    // ends the loop with used > capacity.
    if (used == bytes.size()) bytes.resize(std::min<uint64_t>(capacity + 1, 2 * bytes.size()));
    const ssize_t got = ::pread(fd_, bytes.data() + used, bytes.size() - used, static_cast<off_t>(used));
    // pread takes an explicit offset and uses no shared file position, so a read cut short by a
    // signal is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw MachineFileError("ROM image " + path_ + " cannot be read");
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  if (used > capacity) throw refuse(used);
  bytes.resize(used);
  return bytes;
}

}  // namespace sim
