#pragma once
// The bytes a ROM part starts with: an image file inside the machine file's
// folder, a synthetic video BIOS, or nothing. A file is opened and checked
// when the machine file is read (relative, inside the folder, no symbolic
// link on the way, a regular file); its bytes are read only once the part
// has said how many it holds, so an image larger than its part is refused
// from its size.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

class RomImage {
 public:
  RomImage() = default;
  explicit RomImage(std::vector<uint8_t> bytes);
  // Opens the file `name` of the machine file's folder `directory`; throws
  // MachineFileError when it is not a regular file there.
  RomImage(const std::filesystem::path& directory, const std::string& name);
  ~RomImage();
  RomImage(RomImage&&) noexcept;
  RomImage& operator=(RomImage&&) noexcept;

  // The file's path; empty for bytes or none.
  const std::string& path() const { return path_; }
  // The image's size in bytes (0 for none).
  uint64_t size() const { return size_; }
  // The bytes; throws MachineFileError, before reading anything, when the
  // image holds more than `capacity` bytes (`holder` names the part in the
  // message).
  std::vector<uint8_t> Read(uint64_t capacity, const std::string& holder) const;

 private:
  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::vector<uint8_t> bytes_;
};

// The path of file `name` in `directory`, refused (MachineFileError naming
// `what`) unless it is relative, stays inside the directory and passes no
// symbolic link; `name` need not exist.
std::filesystem::path ConfinedPath(const std::filesystem::path& directory, const std::string& name,
                                   const std::string& what);

}  // namespace sim
