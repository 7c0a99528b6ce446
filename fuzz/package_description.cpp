// The package description of -pak: arbitrary text read by the package
// builder and, when it is complete, assembled onto a stand-in program file.
// The ground's directory, the working directory meanwhile, holds one image
// file, "image.bin", for INFILE.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "flash/ui/Package.h"
#include "flash/ui/PackageBuilder.h"
#include "support/FuzzGround.h"
#include "support/FuzzUI.h"
#include "support/InputStream.h"
#include "tools/BiosImageBuilder.h"

namespace {

constexpr size_t kProgramSize = 256;
constexpr size_t kHeaderAt = 64;

std::vector<uint8_t> ProgramFile() {
  std::vector<uint8_t> program(kProgramSize, 0x90);
  flash::PackageHeader header;
  header.marker1 = flash::kPackageMarker1;
  header.marker2 = flash::kPackageMarker2;
  flash::StorePackageHeader(header, program.data() + kHeaderAt);
  return program;
}

bool WriteImageFile() {
  const std::vector<uint8_t> image = tools::BiosImageBuilder().BiosSize(0x400).Build();
  std::ofstream(velmoran_fuzz::FuzzGround::Get().directory() / "image.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                      static_cast<std::streamsize>(image.size()));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = WriteImageFile();
  (void)ready;
  static velmoran_fuzz::FuzzUI ui;
  const velmoran_fuzz::FuzzGround::Inside inside;

  velmoran_fuzz::InputStream input(data, size);
  flash::PackageBuilder builder(ui, nullptr, ui.m_Tokenizer);
  if (!builder.ReadDescription(input.get())) return 0;
  std::vector<uint8_t> program = ProgramFile();
  if (!builder.Assemble(program, kHeaderAt)) return 0;

  // What was assembled must read back as a valid package.
  const flash::PackageHeader header = flash::LoadPackageHeader(program.data() + kHeaderAt);
  if (!flash::PackageDataValid(program, header)) std::abort();
  return 0;
}
