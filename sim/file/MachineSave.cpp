/*
 * Replaces a machine file and its ROM images as one step. AddImage and SetMachine each stage bytes
 * in a temporary beside the target. Commit then writes a journal pairing each temporary with its
 * target, renames the images, syncs their folders, renames the machine file last and deletes the
 * journal. SetMachine must precede Commit, which reads the staged machine file. Recover replays
 * such a journal after checking every name in it.
 */
#include "sim/file/MachineSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "sim/file/AtomicFile.h"
#include "sim/config/MachineConfig.h"
#include "sim/images/RomImage.h"
#include "sim/file/TestHooks.h"

namespace sim {
namespace {

// Journals above 1 MiB (1048576 bytes) are refused unread; Text checks this against the size fstat
// reports.
constexpr off_t kMaxJournalSize = 1 << 20;

std::string Text(const std::filesystem::path& path, std::error_code& error) {
  std::string text;
  // O_NOFOLLOW makes a journal that is a symbolic link fail to open, and O_NONBLOCK keeps the open
  // from waiting on a FIFO, which fstat then rejects as not regular.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return text;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxJournalSize) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else {
    text.resize(static_cast<size_t>(info.st_size));
    if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      error = std::make_error_code(std::errc::io_error);
    }
  }
  ::close(fd);
  return text;
}

// A temporary named in a journal: a bare name of a temporary of its target.
std::filesystem::path TemporaryOf(const std::filesystem::path& target, const std::string& name) {
  if (!IsTemporaryOf(name, target)) throw MachineFileError("names " + name + ", not a temporary of " + target.string());
  return FolderOf(target) / name;
}

void Apply(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  struct stat info {};
  // A missing temporary was already renamed by a run that stopped midway, so replaying the same
  // journal again does no harm.
  if (::lstat(temporary.c_str(), &info) != 0) return;  // renamed before the run stopped
  if (!S_ISREG(info.st_mode)) throw MachineFileError(temporary.string() + " is not a regular file");
  RenameInto(temporary, target);
}

}  // namespace

MachineSave::MachineSave(std::filesystem::path machine, std::filesystem::path directory)
    : machine_(std::move(machine)), directory_(std::move(directory)) {}

MachineSave::~MachineSave() {
  // Once the journal is written the temporaries belong to it, and deleting them would leave
  // Recover nothing to rename.
  if (committed_) return;
  for (const Rename& image : images_) ::unlink(image.temporary.c_str());
  if (document_) ::unlink(document_->temporary.c_str());
}

std::filesystem::path MachineSave::JournalOf(const std::filesystem::path& machine) {
  return machine.string() + ".journal";
}

void MachineSave::AddImage(const std::filesystem::path& image, std::span<const uint8_t> bytes) {
  images_.push_back({WriteTemporary(image, bytes), image});
  test_hooks::Step("written " + image.filename().string());
}

void MachineSave::SetMachine(std::span<const uint8_t> bytes) {
  document_ = Rename{WriteTemporary(machine_, bytes), machine_};
  test_hooks::Step("written " + machine_.filename().string());
}

void MachineSave::Commit() {
  // Temporaries are recorded as bare file names and images relative to directory_, the form
  // Recover rebuilds and checks.
  nlohmann::json journal = {{"machine", document_->temporary.filename().string()}, {"images", nlohmann::json::array()}};
  for (const Rename& image : images_) {
    journal["images"].push_back({{"file", image.target.lexically_relative(directory_).string()},
                                 {"temporary", image.temporary.filename().string()}});
  }
  const std::string text = journal.dump(2) + '\n';
  ReplaceFile(JournalOf(machine_), {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  // Set before any rename, so a rename that throws leaves the temporaries for the next run's
  // Recover.
  committed_ = true;
  test_hooks::Step("journal");

  std::set<std::filesystem::path> folders;
  for (const Rename& image : images_) {
    RenameInto(image.temporary, image.target);
    folders.insert(FolderOf(image.target));
    test_hooks::Step("renamed " + image.target.filename().string());
  }
  for (const auto& folder : folders) SyncFolder(folder);
  // The machine file is renamed only after every image rename has been synced.
  RenameInto(document_->temporary, machine_);
  SyncFolder(FolderOf(machine_));
  test_hooks::Step("renamed " + machine_.filename().string());
  ::unlink(JournalOf(machine_).c_str());
  SyncFolder(FolderOf(machine_));
}

void MachineSave::Recover(const std::filesystem::path& machine, const std::filesystem::path& directory) {
  const std::filesystem::path journal = JournalOf(machine);
  std::error_code error;
  // symlink_status counts a journal that is a link, even a dangling one, so Text refuses it
  // instead of it being ignored; an error here reads as no journal.
  if (!std::filesystem::exists(std::filesystem::symlink_status(journal, error))) return;
  try {
    const std::string text = Text(journal, error);
    if (error) throw MachineFileError("cannot be read");
    const nlohmann::json document = nlohmann::json::parse(text);
    // Every pair is built and checked before the first rename, so a journal with one bad entry
    // changes nothing.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames;
    for (const auto& image : document.at("images")) {
      const std::filesystem::path target =
          ConfinedPath(directory, image.at("file").get<std::string>(), "ROM image");
      renames.emplace_back(TemporaryOf(target, image.at("temporary").get<std::string>()), target);
    }
    renames.emplace_back(TemporaryOf(machine, document.at("machine").get<std::string>()), machine);
    for (const auto& [temporary, target] : renames) Apply(temporary, target);
  } catch (const nlohmann::json::exception& bad) {
    throw MachineFileError("save journal " + journal.string() + " is damaged: " + bad.what());
  } catch (const MachineFileError& bad) {
    throw MachineFileError("save journal " + journal.string() + ": " + bad.what());
  }
  SyncFolder(directory);
  SyncFolder(FolderOf(machine));
  ::unlink(journal.c_str());
  SyncFolder(FolderOf(machine));
}

// Each failure, from listing a folder to removing an entry, is ignored; links are skipped, since
// is_regular_file alone would follow them.
void MachineSave::RemoveTemporaries(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FolderOf(file), error)) {
      if (IsTemporaryOf(entry.path().filename().string(), file) && entry.is_regular_file(error) &&
          !entry.is_symlink(error)) {
        std::filesystem::remove(entry.path(), error);
      }
    }
  }
}

}  // namespace sim
