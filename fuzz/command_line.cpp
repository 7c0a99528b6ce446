// Argument vectors through option parsing and command dispatch: the input
// is the command line, one word a line, run by the program entry on a
// simulated PC with one adapter. The working directory holds a BIOS image
// ("new.rom"), a key file ("keys.txt"), Intel-HEX firmware ("fw.hex") and a
// package description ("pak.txt") for the commands that read files; what a
// command writes there is removed after the run. A word that could name a
// file outside it (a '/' after its first character, or "..") ends the input
// unrun, since commands write files by the names they are given.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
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

void Write(const std::string& name, std::string_view bytes) {
  std::ofstream(velmoran_fuzz::FuzzGround::Get().directory() / name, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The files of the directory before any run.
std::set<fs::path> Prepare() {
  tools::BiosImageBuilder builder(tools::ImageLayout::Qupa);
  builder.BiosSize(0x8000).ImageSize(0x10000).DeviceId(0x5460);
  Write("bios.rom", builder.Build());
  Write("new.rom", builder.PartNumber("113-B1234-002").Version("010.062.000.002").Build());
  Write("keys.txt", "ssid = 715B\nsvid = 7C5E\nbiospn = \"113-xxxxxx-xx\"\nbootmsg = \"Qel graphic board\"\n");
  Write("fw.hex", tools::IntelHexBuilder().Data(0, tools::SiI1930Firmware(0x0102)).EndOfFile().Build());
  Write("pak.txt", "outfile upd.exe\nbanner Update\ninfile new.rom\ncommand -p 0 infile\n");
  std::set<fs::path> files;
  for (const auto& entry : fs::directory_iterator(velmoran_fuzz::FuzzGround::Get().directory())) {
    files.insert(entry.path());
  }
  return files;
}

void RemoveNewFiles(const std::set<fs::path>& kept) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(velmoran_fuzz::FuzzGround::Get().directory())) {
    if (!kept.contains(entry.path())) fs::remove_all(entry.path(), error);
  }
}

bool Confined(std::string_view word) {
  return word.find('/', 1) == std::string_view::npos && word.find("..") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::set<fs::path> kept = Prepare();
  static const nlohmann::json document = velmoran_fuzz::MachineWithAdapter("bios.rom");

  std::vector<std::string> words = {"velmoran"};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start < text.size() && words.size() <= kMaxWords;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    if (!Confined(word)) return 0;
    words.emplace_back(word);
    start = end + 1;
  }
  velmoran_fuzz::RunVelmoran(document, words);
  RemoveNewFiles(kept);
  return 0;
}
