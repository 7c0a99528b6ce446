// The status-register operations of the command object: read and write the
// register of an adapter's serial ROM, set and clear its write protection,
// and test whether the protection holds. Each operation opens the adapter's
// ROM access and closes it again.

#include <cstdio>

#include "flash/ui/CFlashCmd.h"
#include "flash/ui/Console.h"

namespace flash {
namespace {

constexpr uint8_t kHdcpLock = 0x84;  // write-disable bit and the lowest block-protect bit
constexpr uint8_t kRomLock = 0xFC;   // write-disable bit and every block-protect bit
constexpr uint8_t kUnlocked = 0x00;
constexpr uint8_t kLockBits = 0x8C;  // the bits the lock test looks at
constexpr uint8_t kNoStatusRegister = 0xFF;

bool HoldsHdcpLock(uint8_t sr) { return (sr & kLockBits) == kHdcpLock; }

}  // namespace

FlashStatus CFlashCmd::ReadStatusRegister(uint32_t adapter, uint8_t* sr) {
  if (SelectAdapter(adapter, kScanAllBuses) != 1) return FLASH_NO_ADAPTER;
  if (m_pFlash->rom_size == 0) return CloseWith(FLASH_NOT_DETECTED);
  *sr = static_cast<uint8_t>(m_pFlash->ReadStatusRegister());
  m_pFlash->CloseAccess();
  return *sr == kNoStatusRegister ? FLASH_READ_FAILED : FLASH_OK;
}

FlashStatus CFlashCmd::WriteStatusRegister(uint32_t adapter, uint8_t value) {
  if (SelectAdapter(adapter, kScanAllBuses) != 1) return FLASH_NO_ADAPTER;
  if (m_pFlash->rom_size == 0) return CloseWith(FLASH_NOT_DETECTED);
  const int written = m_pFlash->WriteStatusRegister(value);
  m_pFlash->CloseAccess();
  return written == 0 ? FLASH_READ_FAILED : FLASH_OK;
}

FlashStatus CFlashCmd::LockHDCP(uint32_t adapter) { return WriteStatusRegister(adapter, kHdcpLock); }

FlashStatus CFlashCmd::LockRom(uint32_t adapter) {
  const FlashStatus result = WriteStatusRegister(adapter, kRomLock);
  uint8_t sr = kNoStatusRegister;  // shown when the register cannot be read back
  ReadStatusRegister(adapter, &sr);
  char line[32];
  std::snprintf(line, sizeof line, "LockRom: SR = 0x%2x\n", sr);
  ConsoleText(line);
  return result;
}

FlashStatus CFlashCmd::UnlockRom(uint32_t adapter) { return WriteStatusRegister(adapter, kUnlocked); }

FlashStatus CFlashCmd::CheckLock(uint32_t adapter, uint8_t* sr) {
  *sr = 0;
  if (const FlashStatus result = ReadStatusRegister(adapter, sr); result != FLASH_OK) return result;
  if (!HoldsHdcpLock(*sr)) return FLASH_SW_PROTECT_FAIL;
  // Try to clear the register: only the part's write-protect input can stop
  // that write. Then put the lock back.
  const uint8_t saved = *sr;
  WriteStatusRegister(adapter, kUnlocked);
  ReadStatusRegister(adapter, sr);
  if (WriteStatusRegister(adapter, saved) != FLASH_OK) {
    *sr = saved;
    return FLASH_FAILED;
  }
  return HoldsHdcpLock(*sr) ? FLASH_OK : FLASH_HW_PROTECT_FAIL;
}

}  // namespace flash
