#pragma once
// One save of a machine: its changed ROM images and its machine file
// replaced all at once. Every new file is first written to a temporary file
// beside the old one and flushed (a failure here, a full disk say, removes
// the temporaries and leaves the old files whole). Then a journal beside the
// machine file ("NAME.journal") lists the renames to come; once it is on
// disk the save counts as made, the temporaries take their files' names
// (the machine file last) and the journal goes.
//
// A run killed in between leaves either no journal (the old files stand,
// with temporaries that the next run removes) or a journal, which the next
// run completes before it reads the machine (Recover): all old or all new.
//
// Files are named for the journal relative to the machine file's folder
// (where images live); the machine file itself may live elsewhere when the
// named file is a symbolic link.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class MachineSave {
 public:
  // machine: the file the save replaces; directory: the machine file's
  // folder, which holds the images.
  MachineSave(std::filesystem::path machine, std::filesystem::path directory);
  // Removes the temporaries of a save that was not committed.
  ~MachineSave();
  MachineSave(const MachineSave&) = delete;
  MachineSave& operator=(const MachineSave&) = delete;

  // Each writes its temporary at once; throw MachineFileError.
  void AddImage(const std::filesystem::path& image, std::span<const uint8_t> bytes);
  void SetMachine(std::span<const uint8_t> bytes);
  // Writes the journal, then renames; throws MachineFileError (before the
  // journal is on disk nothing has changed; after, the next run completes
  // the save).
  void Commit();

  static std::filesystem::path JournalOf(const std::filesystem::path& machine);
  // Completes the save that a journal beside `machine` describes, if there
  // is one; throws MachineFileError for a journal it cannot trust.
  static void Recover(const std::filesystem::path& machine, const std::filesystem::path& directory);
  // Removes the temporary files that saves of these files left behind.
  static void RemoveTemporaries(const std::vector<std::filesystem::path>& files);

 private:
  struct Rename {
    std::filesystem::path temporary;
    std::filesystem::path target;
  };

  std::filesystem::path machine_;
  std::filesystem::path directory_;
  std::vector<Rename> images_;
  std::optional<Rename> document_;
  bool committed_ = false;
};

}  // namespace sim
