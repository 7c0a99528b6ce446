// The key file of -mb: arbitrary text read into a fresh command object's
// key fields; the texts it accepts must be terminated inside their fields.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "flash/ui/CFlashCmd.h"
#include "support/FuzzGround.h"
#include "support/FuzzUI.h"
#include "support/InputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmoran_fuzz::FuzzGround::Get();
  static flash::CFlashCmd cmd(nullptr, 0);
  static velmoran_fuzz::FuzzUI ui;
  ui.Attach(cmd);
  cmd.m_bKeySSID = cmd.m_bKeySVID = cmd.m_bKeyPartNumber = cmd.m_bKeyBootMsg = 0;
  std::memset(cmd.m_szKeyPartNumber, 0, sizeof cmd.m_szKeyPartNumber);
  std::memset(cmd.m_szKeyBootMsg, 0, sizeof cmd.m_szKeyBootMsg);

  velmoran_fuzz::InputStream input(data, size);
  const int result = ui.ReadKeyFile(input.get());
  if (result != 0 && result != 1) std::abort();
  if (std::memchr(cmd.m_szKeyPartNumber, 0, sizeof cmd.m_szKeyPartNumber) == nullptr) std::abort();
  if (std::memchr(cmd.m_szKeyBootMsg, 0, sizeof cmd.m_szKeyBootMsg) == nullptr) std::abort();
  return 0;
}
