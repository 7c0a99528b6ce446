/*
 * Reads and replaces small files using raw descriptors that a Descriptor closes on scope exit.
 * Reading refuses anything that is not a regular file within the bound and reads one extra byte to
 * catch growth. Replacing writes a temporary built by TemporaryPattern, gives it the mode from
 * ReplacementMode, syncs it and renames it over the path.
 */
#include "power/core/KT_SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kt {
namespace {

// Closes a descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // The field is set to -1 first so the destructor does not close the descriptor a second time;
  // the result reports close errors such as delayed write failures.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The permissions a replacement gets: the old file's, or those a new file
// gets under the process's creation mask.
mode_t ReplacementMode(const std::string& path) {
  struct stat old {};
  // lstat keeps a link at the path from lending its target's mode; only a regular file passes on
  // its permission bits.
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 0777;
  // umask can only be read by setting it, so it is set and then restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022 this gives 0644.
  return 0666 & ~mask;
}

bool WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    // A zero-byte write is treated as failure so the loop cannot spin forever.
    if (wrote <= 0) return false;
    text.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

std::string TemporaryPattern(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  // "/d/ktreg.dat" becomes "/d/.ktreg.dat.XXXXXX", and a bare "ktreg.dat" becomes
  // ".ktreg.dat.XXXXXX".
  return path.substr(0, name) + "." + path.substr(name) + ".XXXXXX";
}

}  // namespace

SmallFileRead ReadSmallFile(const std::string& path, size_t maxBytes, std::string* text) {
  text->clear();
  // Not blocking: a FIFO is refused below instead of waiting for a writer.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return errno == ENOENT ? SmallFileRead::Missing : SmallFileRead::Unreadable;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return SmallFileRead::Unreadable;
  if (!S_ISREG(info.st_mode)) return SmallFileRead::NotRegular;
  // st_size is signed, so it is widened before being compared with the bound.
  if (static_cast<uint64_t>(info.st_size) > maxBytes) return SmallFileRead::TooLarge;
  // One byte more than the bound shows a file that grew since fstat.
  text->resize(maxBytes + 1);
  size_t used = 0;
  while (used < text->size()) {
    const ssize_t got = ::read(file.get(), text->data() + used, text->size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      text->clear();
      return SmallFileRead::Unreadable;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  text->resize(used);
  if (used > maxBytes) {
    text->clear();
    return SmallFileRead::TooLarge;
  }
  return SmallFileRead::Read;
}

bool ReplaceSmallFile(const std::string& path, std::string_view text) {
  std::string temporary = TemporaryPattern(path);
  const mode_t mode = ReplacementMode(path);
  // mkostemp rewrites the XXXXXX in place, so the path string must be writable.
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return false;
  // The write, the mode change and fsync all come before the rename, so the name only ever shows
  // the whole new text.
  const bool written = WriteWhole(file.get(), text) && ::fchmod(file.get(), mode) == 0 && ::fsync(file.get()) == 0;
  // Close is checked as well, since a failed close can mean unwritten data; on any failure the
  // temporary is removed and the old file is left untouched.
  if (!file.Close() || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace kt
