// Argument vectors through option parsing and command dispatch: the input
// is the command line, one word a line, run by the program entry on a
// simulated PC with one adapter. The working directory holds a BIOS image
// ("new.rom"), a key file ("keys.txt"), Intel-HEX firmware ("fw.hex") and a
// package description ("pak.txt") for the commands that read files; after
// the run, what a command wrote there is removed and the files it changed
// are put back, so every input starts from the same files. A word that could
// name a file outside it (a '/' anywhere but at the start of the first word,
// or "..") ends the input unrun, since commands write files by the names
// they are given.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/FuzzGround.h"
#include "support/SimRun.h"
#include "tools/BiosImageBuilder.h"
#include "tools/IntelHexBuilder.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxWords = 40;

// A file of the directory as it was before any run.
struct KeptFile {
  fs::path path;
  std::string bytes;
  fs::file_time_type written;
};

KeptFile Keep(const std::string& name, std::string_view bytes) {
  KeptFile file{velmoran_fuzz::FuzzGround::Get().directory() / name, std::string(bytes), {}};
  std::ofstream(file.path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.written = fs::last_write_time(file.path);
  return file;
}

KeptFile Keep(const std::string& name, const std::vector<uint8_t>& bytes) {
  return Keep(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<KeptFile> Prepare() {
  tools::BiosImageBuilder builder(tools::ImageLayout::Qupa);
  builder.BiosSize(0x8000).ImageSize(0x10000).DeviceId(0x5460);
  std::vector<KeptFile> files;
  files.push_back(Keep("bios.rom", builder.Build()));
  files.push_back(Keep("new.rom", builder.PartNumber("113-B1234-002").Version("010.062.000.002").Build()));
  files.push_back(Keep("keys.txt", "ssid = 715B\nsvid = 7C5E\nbiospn = \"113-xxxxxx-xx\"\nbootmsg = \"Qel graphic board\"\n"));
  files.push_back(Keep("fw.hex", tools::IntelHexBuilder().Data(0, tools::SiI1930Firmware(0x0102)).EndOfFile().Build()));
  files.push_back(Keep("pak.txt", "outfile upd.exe\nbanner Update\ninfile new.rom\ncommand -p 0 infile\n"));
  return files;
}

bool Unchanged(const KeptFile& file) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(file.path, error)) && fs::file_size(file.path, error) == file.bytes.size() &&
         fs::last_write_time(file.path, error) == file.written;
}

// Removes what the run added and puts back what it changed.
void Restore(std::vector<KeptFile>& kept) {
  std::error_code error;
  std::vector<fs::path> added;
  for (const auto& entry : fs::directory_iterator(velmoran_fuzz::FuzzGround::Get().directory())) {
    const bool known = std::any_of(kept.begin(), kept.end(), [&](const KeptFile& file) { return file.path == entry.path(); });
    if (!known) added.push_back(entry.path());
  }
  for (const fs::path& path : added) fs::remove_all(path, error);
  for (KeptFile& file : kept) {
    if (Unchanged(file)) continue;
    fs::remove_all(file.path, error);
    file = Keep(file.path.filename().string(), file.bytes);
  }
}

// Whether the word cannot name a file outside the directory. The program
// takes "/p" for "-p", but only as the command word; a file argument "/p"
// would be a file in the root directory. So a leading '/' is allowed in the
// first word alone, which is the command word or an option, never a file.
bool Confined(std::string_view word, bool first) {
  return word.find('/', first ? 1 : 0) == std::string_view::npos && word.find("..") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<KeptFile> kept = Prepare();
  static velmoran_fuzz::SimRun run(velmoran_fuzz::MachineWithAdapter("bios.rom"));

  std::vector<std::string> words = {"velmoran"};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start < text.size() && words.size() <= kMaxWords;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    if (!Confined(word, words.size() == 1)) return 0;
    words.emplace_back(word);
    start = end + 1;
  }
  run.Run(words);
  Restore(kept);
  return 0;
}
