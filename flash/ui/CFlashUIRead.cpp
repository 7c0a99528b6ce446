// The front end's commands that read a ROM or a file without changing
// anything: -s, -v, -cf, -cb, -cr and -t.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "flash/ui/AdapterArgument.h"
#include "flash/ui/CFlashUI.h"
#include "flash/ui/NumberArgument.h"

namespace flash {
namespace {

constexpr uint32_t kFileBufferSize = 1024 * 1024;

constexpr int kHex = 16;
constexpr uint32_t kMaxLength = 0xFFFFFFFF;
constexpr uint32_t kMaxChecksum = 0xFFFFFFFF;

// A hexadecimal argument up to max, 0 when absent; nothing when it does not
// fit (the command shows its usage).
std::optional<uint32_t> HexArgument(int argc, char** argv, int index, uint32_t max) {
  return index < argc ? NumberArgument(argv[index], kHex, max) : 0;
}

uint32_t Low16(uint32_t value) { return value & 0xFFFF; }

// An expected checksum: any value of 32 bits, of which only the low 16 bits
// count (the sums are compared in 16 bits); 0 when absent, nothing when it
// does not fit 32 bits.
std::optional<uint32_t> ExpectedChecksum(int argc, char** argv, int index) {
  const auto value = HexArgument(argc, argv, index, kMaxChecksum);
  return value ? std::optional<uint32_t>(Low16(*value)) : std::nullopt;
}

}  // namespace

FlashStatus CFlashUI::SaveROM(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  const auto adapter = argc >= 2 ? AdapterArgument(argv[0]) : std::nullopt;
  if (!adapter) return FLASH_USAGE;
  const char* name = argv[1];
  const auto length = HexArgument(argc, argv, 2, kMaxLength);
  if (!length) return FLASH_USAGE;
  // On success ReadROM leaves the image, its size and its checksum in cmd, and the file write and
  // the message below take all three from there.
  const FlashStatus result = cmd.ReadROM(*adapter, *length);
  if (result != FLASH_OK) {
    ReportError(result);
    return result;
  }
  // The file is opened only after the ROM read succeeds, so a failed read never creates or
  // truncates the output file.
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) {
    Print(m_pLogFile, "Failed to open file %s\n", name);
    return FLASH_FILE_ERROR;
  }
  const size_t written = std::fwrite(cmd.m_pImage.get(), 1, cmd.m_nImageSize, file);
  // The close result is checked as well as the byte count, since buffered data can still fail to
  // reach the file on close; either failure gives FLASH_FILE_ERROR.
  const bool closed = std::fclose(file) == 0;
  if (written != cmd.m_nImageSize || !closed) {
    Print(m_pLogFile, "Failed to write file %s\n", name);
    return FLASH_FILE_ERROR;
  }
  Print(m_pLogFile, "0x%X bytes saved, checksum = 0x%04X\n", cmd.m_nImageSize, Low16(cmd.m_nChecksum));
  return FLASH_OK;
}

FlashStatus CFlashUI::VerifyROM(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  const auto adapter = argc >= 2 ? AdapterArgument(argv[0]) : std::nullopt;
  if (!adapter) return FLASH_USAGE;
  // When a package supplies an image, argv[1] is not opened, though argc >= 2 is still required
  // above.
  const std::span<const uint8_t> stored = PackageImage();
  if (!stored.empty()) {
    // A package compares with the image stored with this command.
    m_nFileSize = static_cast<uint32_t>(std::min<size_t>(stored.size(), kFileBufferSize));
    std::memcpy(FileBuffer(), stored.data(), m_nFileSize);
  } else {
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
      Print(m_pLogFile, "File %s not found\n", argv[1]);
      return FLASH_FILE_ERROR;
    }
    // fread returns the bytes actually read, so a file longer than kFileBufferSize is compared
    // only over its first kFileBufferSize bytes, and an empty file gives a size of 0.
    m_nFileSize = static_cast<uint32_t>(std::fread(FileBuffer(), 1, kFileBufferSize, file));
    std::fclose(file);
  }
  const FlashStatus result = cmd.CompareROM(*adapter, FileBuffer(), m_nFileSize);
  // FLASH_FAILED is a mismatch rather than an access error, so the count of matching bytes
  // (m_nVerified) is still shown against the total.
  if (result == FLASH_OK || result == FLASH_FAILED) {
    Print(m_pLogFile, "0x%X/0x%X bytes verified\n", cmd.m_nVerified, m_nFileSize);
  } else {
    ReportError(result);
  }
  return result;
}

FlashStatus CFlashUI::FileChecksum(int argc, char** argv) {
  if (argc < 1) return FLASH_USAGE;
  // The expected value is parsed before the file is opened, so a value that does not fit gives
  // usage without touching the file.
  const auto expected = ExpectedChecksum(argc, argv, 1);
  if (!expected) return FLASH_USAGE;
  std::FILE* file = std::fopen(argv[0], "rb");
  if (file == nullptr) {
    Print(m_pLogFile, "File %s not found.\n", argv[0]);
    return FLASH_FILE_ERROR;
  }
  uint32_t sum = 0;
  // Every byte is added into 32 bits, and only the low 16 bits are shown and compared; for
  // example, bytes 0xFF and 0x02 sum to 0x101.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) sum += static_cast<uint32_t>(c);
  std::fclose(file);
  Print(m_pLogFile, "File Checksum = 0x%04X\n", Low16(sum));
  // With no expected value the command only reports the sum and succeeds.
  if (argc < 2) return FLASH_OK;
  Print(m_pLogFile, "Expected Checksum = 0x%04X\n", *expected);
  return Low16(sum) == *expected ? FLASH_OK : FLASH_FAILED;
}

FlashStatus CFlashUI::BIOSChecksum(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  const auto adapter = argc >= 1 ? AdapterArgument(argv[0]) : std::nullopt;
  const auto expected = ExpectedChecksum(argc, argv, 1);
  // Both arguments are parsed before either is checked, so a bad adapter or a bad checksum gives
  // the same usage result.
  if (!adapter || !expected) return FLASH_USAGE;
  const FlashStatus result = cmd.BIOSChecksum(*adapter, *expected);
  // FLASH_FAILED falls through to the printout because it means the sum differed from the expected
  // value, not that the adapter could not be read.
  if (result != FLASH_OK && result != FLASH_FAILED) {
    ReportError(result);
    return result;
  }
  Print(m_pLogFile, "BIOS Checksum = 0x%04X\n", Low16(cmd.m_nChecksum));
  // Without an expected argument the comparison was made against 0, so a FLASH_FAILED from it is
  // dropped and FLASH_OK is returned.
  if (argc < 2) return FLASH_OK;
  Print(m_pLogFile, "Expected Checksum = 0x%04X\n", *expected);
  return result;
}

FlashStatus CFlashUI::ROMChecksum(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  const auto adapter = argc >= 1 ? AdapterArgument(argv[0]) : std::nullopt;
  const auto length = HexArgument(argc, argv, 1, kMaxLength);
  const auto expected = ExpectedChecksum(argc, argv, 2);
  if (!adapter || !length || !expected) return FLASH_USAGE;
  const FlashStatus result = cmd.ROMChecksum(*adapter, *length, *expected);
  if (result != FLASH_OK && result != FLASH_FAILED) {
    ReportError(result);
    return result;
  }
  Print(m_pLogFile, "ROM Checksum = 0x%04X\n", Low16(cmd.m_nChecksum));
  // The expected value is the third word here, so only three or more words make the comparison
  // count.
  if (argc < 3) return FLASH_OK;
  Print(m_pLogFile, "Expected Checksum = 0x%04X\n", *expected);
  return result;
}

FlashStatus CFlashUI::TestROM(int argc, char** argv) {
  const auto adapter = argc >= 1 ? AdapterArgument(argv[0]) : std::nullopt;
  if (!adapter) return FLASH_USAGE;
  const FlashStatus result = m_pCmd->TestROMAccess(*adapter);
  switch (result) {
    case FLASH_OK: Print(m_pLogFile, "Pass\n"); break;
    case FLASH_FAILED: Print(m_pLogFile, "Fail\n"); break;
    default: ReportError(result); break;
  }
  return result;
}

}  // namespace flash
