// The Intel-HEX reader: arbitrary text loaded as SiI1930 firmware. The
// image it reports is never longer than the firmware space allows.

#include <cstdint>
#include <cstdlib>

#include "flash/ui/CFlashCmd.h"
#include "flash/ui/IntelHexReader.h"
#include "support/FuzzGround.h"
#include "support/FuzzUI.h"
#include "support/InputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmoran_fuzz::FuzzGround::Get();
  static flash::CFlashCmd cmd(nullptr, 0);
  static velmoran_fuzz::FuzzUI ui;
  ui.Attach(cmd);

  velmoran_fuzz::InputStream input(data, size);
  const uint16_t length = ui.LoadHexFile(input.get());
  // An empty stream is closed by the loader.
  if (size == 0) input.Release();
  if (length > flash::IntelHexReader::kMaxLength) std::abort();
  return 0;
}
