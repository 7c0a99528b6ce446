// The machine-file loader: arbitrary bytes as the machine file of a run,
// read and built as the program's entry does, then saved as at the end of a
// run. The only failure allowed when reading is a MachineFileError; anything
// else escaping would end the program. What was read and saved must read and
// build again: a machine file the program accepted never turns into one it
// refuses. The machine's folder holds one ROM image, "bios.rom".

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/file/MachineFile.h"
#include "support/FuzzGround.h"
#include "tools/BiosImageBuilder.h"

namespace {

void WriteFile(const std::string& path, const char* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
}

std::string Prepare() {
  const std::string directory = velmoran_fuzz::FuzzGround::Get().directory().string();
  const std::vector<uint8_t> image = tools::BiosImageBuilder().BiosSize(0x800).Build();
  WriteFile(directory + "/bios.rom", reinterpret_cast<const char*>(image.data()), image.size());
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string directory = Prepare();
  static const std::string path = directory + "/machine.json";
  static const std::string saved = directory + "/saved.json";
  WriteFile(path, reinterpret_cast<const char*>(data), size);
  try {
    sim::MachineFile file(sim::MachineFile::Read(path), directory);
    file.Write(saved);
  } catch (const sim::MachineFileError&) {
    return 0;
  }
  try {
    sim::MachineFile again(sim::MachineFile::Read(saved), directory);
  } catch (const sim::MachineFileError& error) {
    std::fprintf(stderr, "the saved machine file is refused: %s\n", error.what());
    std::abort();
  }
  return 0;
}
