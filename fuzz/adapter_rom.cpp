// -ai and -i on a simulated adapter whose ROM holds arbitrary bytes: the
// input is the SPI flash's contents (cut at its 64 KB, the rest erased);
// the listing reads the ROM, runs the read test and takes the BIOS texts
// apart.

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "support/FuzzGround.h"
#include "support/SimRun.h"

namespace {

constexpr size_t kRomSize = 0x10000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const nlohmann::json document = velmoran_fuzz::MachineWithAdapter("rom.bin");
  const auto image = velmoran_fuzz::FuzzGround::Get().directory() / "rom.bin";
  std::ofstream(image, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(std::min(size, kRomSize)));

  for (const char* command : {"-ai", "-i"}) {
    const int code = velmoran_fuzz::RunVelmoran(document, {"velmoran", command});
    if (code != 0) std::abort();
  }
  return 0;
}
