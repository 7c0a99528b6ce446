// -isr: shows the ISR number kept at the end of the first 64 KB of an
// adapter's ROM, or writes a new one and programs the ROM with it.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "flash/ui/CFlashUI.h"
#include "flash/ui/IsrBlock.h"
#include "flash/ui/NumberArgument.h"

namespace flash {
namespace {

constexpr int kDecimal = 10;
// The block keeps 32-bit numbers and the number is shown as signed decimal:
// a larger one would read back negative.
constexpr uint32_t kMaxIsrNumber = std::numeric_limits<int32_t>::max();

}  // namespace

FlashStatus CFlashUI::SetISRNumber(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  if (argc != 1 && argc != 3) return FLASH_USAGE;
  const auto adapter = NumberArgument(argv[0], kDecimal, std::numeric_limits<uint32_t>::max());
  if (!adapter) return FLASH_USAGE;
  if (argc == 1) return ReadISRNumber(*adapter);

  const auto buildNumber = NumberArgument(argv[1], kDecimal, kMaxIsrNumber);
  const auto boardNumber = NumberArgument(argv[2], kDecimal, kMaxIsrNumber);
  if (!buildNumber || !boardNumber) return FLASH_USAGE;
  const uint32_t build = *buildNumber;
  const uint32_t board = *boardNumber;
  const IsrBlock::Bytes block = IsrBlock::Build(build, board);
  if (const FlashStatus read = cmd.ReadWholeROM(*adapter); read != FLASH_OK) {
    ReportError(read);
    return read;
  }
  const uint32_t size = cmd.m_nImageSize;
  if (size < IsrBlock::kEnd) {
    // The block would lie past the ROM: nothing would keep the number.
    Print(m_pLogFile, "ROM of %Xh bytes has no room for ISR Data\n", size);
    return FLASH_FAILED;
  }
  std::copy_n(cmd.m_pImage.get(), size, FileBuffer());
  std::copy(block.begin(), block.end(), FileBuffer() + IsrBlock::kOffset);
  m_nFileSize = size;
  cmd.m_bForce = 1;  // the ROM's own image must pass every check

  cmd.m_nState = FLASH_FAILED;
  for (;;) {
    const FlashStatus state = cmd.ProgramStep(*adapter, FileBuffer(), m_nFileSize);
    switch (state) {
      case FLASH_OK: return ProgramSummary();
      case FLASH_ERASE: Print(m_pLogFile, "Setting ISR Number: %05d-%04d\n", build, board); break;
      case FLASH_NOT_ERASED:
        if (cmd.m_bSuppress != 1) Print(m_pLogFile, "ROM not erased\n");
        if (!RetryAfterFailure()) return state;
        break;
      case FLASH_WRITE:
      case FLASH_MEM_OK:
      case FLASH_SSID_OK:
      case FLASH_PN_OK: break;
      case FLASH_MEM_MISMATCH: Print(m_pLogFile, "Mem setting mismatched\n"); return state;
      case FLASH_SSID_MISMATCH: Print(m_pLogFile, "SSID mismatched\n"); return state;
      case FLASH_PN_MISMATCH: Print(m_pLogFile, "P/N mismatched\n"); return state;
      case FLASH_FAILED:
        if (cmd.m_bSuppress != 1) PrintEngineError();
        if (!RetryAfterFailure()) return ProgramSummary();
        break;
      default: ReportError(state); return state;
    }
  }
}

FlashStatus CFlashUI::ReadISRNumber(uint32_t adapter) {
  CFlashCmd& cmd = *m_pCmd;
  if (const FlashStatus read = cmd.ReadWholeROM(adapter); read != FLASH_OK) return read;
  const bios_image::Image rom = cmd.ImageBytes(cmd.m_nImageSize);
  if (!IsrBlock::Present(rom)) {
    Print(m_pLogFile, "ISR Data not found on adapter %d\n", adapter);
    return FLASH_FAILED;
  }
  if (!IsrBlock::Valid(rom)) {
    Print(m_pLogFile, "ISR Data checksum not valid\n");
    return FLASH_FAILED;
  }
  Print(m_pLogFile, "ISR Number: %05d-%04d\n", IsrBlock::BuildNumber(rom), IsrBlock::BoardNumber(rom));
  return FLASH_OK;
}

}  // namespace flash
