// The hidden status-register commands: rs, ws, lockhdcp, lockrom, unlockrom
// and checklock.

#include "flash/ui/AdapterArgument.h"
#include "flash/ui/CFlashUI.h"
#include "flash/ui/HexValue.h"

namespace flash {
namespace {

constexpr uint32_t kByteMask = 0xFF;

// The adapter of a command that takes exactly count arguments.
std::optional<uint32_t> AdapterOf(int argc, char** argv, int count) {
  return argc == count ? AdapterArgument(argv[0]) : std::nullopt;
}

// "Ok" on success, "Fail" for 26, the usual text for the other failures.
FlashStatus ReportStatusWrite(CFlashUI& ui, std::FILE* log, FlashStatus result) {
  switch (result) {
    case FLASH_OK: ui.Print(log, "Ok\n"); break;
    case FLASH_FAILED: ui.Print(log, "Fail\n"); break;
    default: ui.ReportError(result); break;
  }
  return result;
}

}  // namespace

FlashStatus CFlashUI::ReadStatusReg(int argc, char** argv) {
  const auto adapter = argc >= 1 ? AdapterArgument(argv[0]) : std::nullopt;
  if (!adapter) return FLASH_USAGE;
  uint8_t sr = 0;
  const FlashStatus result = m_pCmd->ReadStatusRegister(*adapter, &sr);
  switch (result) {
    case FLASH_OK: Print(m_pLogFile, "%02xh\n", sr); break;
    case FLASH_FAILED: Print(m_pLogFile, "Fail\n"); break;
    default: ReportError(result); break;
  }
  return result;
}

FlashStatus CFlashUI::WriteStatusReg(int argc, char** argv) {
  const auto adapter = AdapterOf(argc, argv, 2);
  if (!adapter) return FLASH_USAGE;
  // A mistyped value must not be written as 0, which clears the protection.
  const auto value = ParseHexValue(argv[1]);
  if (!value || *value > kByteMask) return FLASH_USAGE;
  const auto low8 = static_cast<uint8_t>(*value & kByteMask);
  return ReportStatusWrite(*this, m_pLogFile, m_pCmd->WriteStatusRegister(*adapter, low8));
}

FlashStatus CFlashUI::LockHDCP(int argc, char** argv) {
  const auto adapter = AdapterOf(argc, argv, 1);
  if (!adapter) return FLASH_USAGE;
  return ReportStatusWrite(*this, m_pLogFile, m_pCmd->LockHDCP(*adapter));
}

FlashStatus CFlashUI::LockROM(int argc, char** argv) {
  const auto adapter = AdapterOf(argc, argv, 1);
  if (!adapter) return FLASH_USAGE;
  return ReportStatusWrite(*this, m_pLogFile, m_pCmd->LockRom(*adapter));
}

FlashStatus CFlashUI::UnlockROM(int argc, char** argv) {
  const auto adapter = AdapterOf(argc, argv, 1);
  if (!adapter) return FLASH_USAGE;
  return ReportStatusWrite(*this, m_pLogFile, m_pCmd->UnlockRom(*adapter));
}

FlashStatus CFlashUI::CheckLock(int argc, char** argv) {
  const auto adapter = AdapterOf(argc, argv, 1);
  if (!adapter) return FLASH_USAGE;
  uint8_t sr = 0;
  const FlashStatus result = m_pCmd->CheckLock(*adapter, &sr);
  switch (result) {
    case FLASH_OK: Print(m_pLogFile, "Pass (0x%02X)\n", sr); break;
    case FLASH_SW_PROTECT_FAIL: Print(m_pLogFile, "SW protection fail (0x%02X)\n", sr); break;
    case FLASH_HW_PROTECT_FAIL: Print(m_pLogFile, "HW protection fail (0x%02X)\n", sr); break;
    // The trial write of 0 may have left the part unprotected.
    case FLASH_FAILED: Print(m_pLogFile, "Status register not restored (0x%02X)\n", sr); break;
    default: ReportError(result); break;
  }
  return result;
}

}  // namespace flash
