// -ai and -i on a simulated adapter whose ROM holds arbitrary bytes. The
// input's first byte picks the listing (bit 0 clear: -ai, set: -i); the rest
// is the SPI flash's contents (cut at its 64 KB, the rest erased). Either
// listing reads the ROM, runs the read test and takes the BIOS texts apart;
// -ai shows every text, -i the part number and the test's verdict.

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "support/FuzzGround.h"
#include "support/SimRun.h"

namespace {

constexpr size_t kRomSize = 0x10000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto image = velmoran_fuzz::FuzzGround::Get().directory() / "rom.bin";
  if (size == 0) return 0;
  const char* command = (data[0] & 1) == 0 ? "-ai" : "-i";
  std::ofstream(image, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(std::min(size - 1, kRomSize)));

  // Built once the image file is there; every run reads it again.
  static velmoran_fuzz::SimRun run(velmoran_fuzz::MachineWithAdapter("rom.bin"));
  if (run.Run({"velmoran", command}) != 0) std::abort();
  return 0;
}
