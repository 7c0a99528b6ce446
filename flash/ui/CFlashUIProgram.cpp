// The program commands: -p programs one adapter's ROM with an image (or an
// SiI1930 controller with Intel-HEX firmware), -pa every adapter that
// passes the -pa filters. Both drive the command object's state machine and
// tell the user what each state means.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "flash/ui/AdapterArgument.h"
#include "flash/ui/BiosImage.h"
#include "flash/ui/CFlashUI.h"
#include "flash/ui/IsrBlock.h"
#include "flash/ui/ProgramPath.h"
#include "platform/Platform.h"

namespace flash {
namespace {

// The FileBuffer size this file relies on: LoadProgramImage reads at most this many bytes and cuts
// a package image to it.
constexpr uint32_t kFileBufferSize = 1024 * 1024;
// A -pa filter field holding 0xFFFF is off; AnyAdapterFilter and the compare in
// PassesAdapterFilters test for it.
constexpr uint16_t kNoFilter = 0xFFFF;
// Standard PCI configuration offsets of the subsystem vendor ID and the subsystem ID.
constexpr uint16_t kSubsystemVendorReg = 0x2C;
constexpr uint16_t kSubsystemReg = 0x2E;
// Firmware goes to the controller in 1 KB chunks; the last one holds whatever remains.
constexpr uint32_t kFirmwareChunk = 0x400;
// The remaining time shown while the percent is still 0.
constexpr uint32_t kUnknownRemaining = 999;
// A wildcard part-number filter must have exactly this many fields.
constexpr uint32_t kPartNumberFields = 3;

// Splits a part number at '-' into its non-empty fields.
std::vector<std::string> PartNumberFields(std::string_view text) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < text.size()) {
    // find returns npos after the last dash; min turns that into the end of the text, so the last
    // field runs to the end.
    const size_t end = std::min(text.find('-', at), text.size());
    if (end > at) fields.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// Equal lengths first, then a case-blind compare; tolower gets unsigned char values, as the C
// library needs.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The -pavbpn filter against an adapter's part number: equal as a whole, or
// three fields each "*" or equal to the adapter's field in that place.
bool PartNumberMatches(std::string_view filter, std::string_view partNumber) {
  // "113-*-C02" against "113-B123-c02" is not equal as a whole, but field 0 is equal, field 1 is a
  // wildcard and field 2 is equal ignoring case, so it matches. An adapter number with only two
  // fields fails at the third; fields past the third are ignored.
  if (SameText(filter, partNumber)) return true;
  const std::vector<std::string> wanted = PartNumberFields(filter);
  // A filter of any other field count matches only as a whole text.
  if (wanted.size() != kPartNumberFields) return false;
  const std::vector<std::string> have = PartNumberFields(partNumber);
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (i >= have.size()) return false;
    if (wanted[i] != "*" && !SameText(wanted[i], have[i])) return false;
  }
  return true;
}

// Where the memory-training table of an image lies, when the image is a
// Qupa BIOS whose header, data-table list, table and CRC are all inside it.
struct TrainingTable {
  // Offset of the ROM header in the image.
  uint32_t header = 0;
  // Offset of the master data table.
  uint32_t master = 0;
  // Offset of the memory-training table; 0 makes the table unusable.
  uint32_t offset = 0;
  // The word at the table's offset.
  uint32_t size = 0;
  bool usable = false;
};

// All offsets are read even when the image is not usable, so the caller can print them. Each bound
// is checked against the smaller of the image's BIOS size and its length, and each pointer check
// covers its two bytes: header + kMasterDataTablePointerOffset + 2 must not pass the end.
TrainingTable FindTrainingTable(bios_image::Image image) {
  TrainingTable table;
  table.header = bios_image::RomHeaderOffset(image);
  table.master = bios_image::MasterDataTableOffset(image);
  table.offset = bios_image::MemoryTrainingTableOffset(image);
  table.size = bios_image::Word(image, table.offset);
  const uint64_t bios = std::min<uint64_t>(bios_image::ImageBiosSize(image), image.size());
  // 64-bit sums, so an offset plus a length cannot wrap past the bound.
  const auto inside = [bios](uint64_t offset, uint64_t length) { return offset + length <= bios; };
  table.usable = bios_image::IsValidImage(image) && bios_image::IsQupaImage(image) &&
                 inside(table.header, bios_image::kMasterDataTablePointerOffset + 2) &&
                 inside(table.master, bios_image::kMemoryTrainingPointerOffset + 2) && table.offset != 0 &&
                 table.size >= 2 && inside(table.offset, table.size) &&
                 inside(bios_image::QupaCrcOffset(image), 4);
  return table;
}

}  // namespace

// Both the adapter and the image name are needed; with fewer arguments the adapter reads as
// absent.
FlashStatus CFlashUI::ProgramROM(int argc, char** argv) {
  const auto adapter = argc >= 2 ? AdapterArgument(argv[0]) : std::nullopt;
  if (!adapter) return FLASH_USAGE;
  return ProgramOneAdapter(*adapter, argv[1]);
}

// A package image is copied from m_pInFile and cut to the buffer size. A file is read up to 1 MB,
// and one more byte is probed to tell a file of exactly 1 MB from a larger one.
FlashStatus CFlashUI::LoadProgramImage(const char* name) {
  if (m_nInFileSize != 0) {
    m_nFileSize = std::min(m_nInFileSize, static_cast<uint32_t>(kFileBufferSize));
    std::memcpy(FileBuffer(), m_pInFile, m_nFileSize);
    return FLASH_OK;
  }
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    Print(m_pLogFile, "File %s not found\n", name);
    return FLASH_FILE_ERROR;
  }
  m_nFileSize = static_cast<uint32_t>(std::fread(FileBuffer(), 1, kFileBufferSize, file));
  // errno is taken right after ferror, before fgetc or fclose can change it.
  const int readError = std::ferror(file) != 0 ? errno : 0;
  const bool longer = readError == 0 && std::fgetc(file) != EOF;
  std::fclose(file);
  if (readError != 0) {
    Print(m_pLogFile, "File %s cannot be read: %s\n", name, std::strerror(readError));
    return FLASH_FILE_ERROR;
  }
  if (longer) {
    // Programming the first megabyte of a larger file would leave a torn BIOS.
    Print(m_pLogFile, "File %s is larger than 1 MB\n", name);
    return FLASH_FILE_ERROR;
  }
  if (m_nFileSize == 0) {
    Print(m_pLogFile, "File %s is empty\n", name);
    return FLASH_FILE_ERROR;
  }
  return FLASH_OK;
}

// Order: load the image, copy the on-board training table when asked, then carry over the on-board
// ISR block, then program. A failed load or table copy stops before the ROM is written.
FlashStatus CFlashUI::ProgramOneAdapter(uint32_t adapter, const char* name) {
  if (const FlashStatus loaded = LoadProgramImage(name); loaded != FLASH_OK) return loaded;
  if (m_pCmd->m_bExclMemTrainTable == 1) {
    if (const FlashStatus copied = CopyMemoryTrainingTable(adapter); copied != FLASH_OK) return copied;
  }
  KeepIsrBlock(adapter);
  return RunProgramSteps(adapter, name);
}

FlashStatus CFlashUI::CopyMemoryTrainingTable(uint32_t adapter) {
  CFlashCmd& cmd = *m_pCmd;
  // The on-board ROM is read for as many bytes as the new image holds.
  if (const FlashStatus read = cmd.ReadROM(adapter, m_nFileSize); read != FLASH_OK) {
    ReportError(read);
    return read;
  }
  const bios_image::Image onboard = cmd.ImageBytes(cmd.m_nImageSize);
  const bios_image::MutableImage fresh(FileBuffer(), m_nFileSize);
  const TrainingTable from = FindTrainingTable(onboard);
  const TrainingTable to = FindTrainingTable(fresh);
  Print(m_pLogFile, "ROM header offset (on-board BIOS): %04x\n", from.header);
  Print(m_pLogFile, "Master data table offset (on-board BIOS): %04x\n", from.master);
  Print(m_pLogFile, "MemoryTrainingInfo offset (on-board BIOS): %04x\n", from.offset);
  Print(m_pLogFile, "table size (on-board BIOS): %04x\n", from.size);
  Print(m_pLogFile, "ROM header offset (new BIOS): %04x\n", to.header);
  Print(m_pLogFile, "Master data table offset (new BIOS): %04x\n", to.master);
  Print(m_pLogFile, "MemoryTrainingInfo offset (new BIOS): %04x\n", to.offset);
  Print(m_pLogFile, "table size (new BIOS): %04x\n", to.size);
  // Only one side is named: when both are unusable the message names the on-board BIOS.
  if (!from.usable || !to.usable) {
    Print(m_pLogFile, "Error: %s BIOS has no memory training table that can be copied.  Abort.\n",
          from.usable ? "New" : "Onboard");
    cmd.m_nState = FLASH_FAILED;
    return FLASH_FAILED;
  }
  if (from.size != to.size) {
    Print(m_pLogFile, "Error: Memory training table sizes of onboard BIOS and new BIOS do not match.  Abort.\n");
    cmd.m_nState = FLASH_FAILED;
    return FLASH_FAILED;
  }
  // The table is copied byte by byte, each byte logged after it is written into the new image.
  for (uint32_t i = 0; i < from.size; ++i) {
    fresh[to.offset + i] = onboard[from.offset + i];
    Print(m_pLogFile, "Copying from onboard BIOS to new BIOS: %04x\n", fresh[to.offset + i]);
  }
  const uint32_t biosSize = bios_image::ImageBiosSize(fresh);
  const auto printSums = [&](const char* when) {
    Print(m_pLogFile, "New BIOS data %s flash: size=%04x, checksum=%02x, crc=%08x\n", when, biosSize,
          fresh[bios_image::kChecksumOffset], bios_image::Dword(fresh, bios_image::QupaCrcOffset(fresh)));
  };
  printSums("before");
  // The sums are rewritten over the new image's BIOS size after the copy; the lines before and
  // after show the change.
  bios_image::RewriteImageSums(fresh, biosSize, true);
  printSums("after");
  return FLASH_OK;
}

// Without a usable read, or without a block on the ROM, the new image goes out unchanged and
// nothing is printed.
void CFlashUI::KeepIsrBlock(uint32_t adapter) {
  CFlashCmd& cmd = *m_pCmd;
  FlashStatus read = cmd.ReadROM(adapter, 0);
  // A ROM of 64 KB whose BIOS ends early: read on to the end of the block.
  if (read == FLASH_OK && cmd.m_nImageSize < IsrBlock::kEnd && cmd.m_RomSize[adapter] >= IsrBlock::kEnd) {
    // Re-read just far enough to cover the block's end, only when the ROM itself reaches that far.
    read = cmd.ReadROM(adapter, IsrBlock::kEnd);
  }
  // Only bytes just read from this adapter's ROM may carry a block.
  if (read != FLASH_OK || cmd.m_nImageSize < IsrBlock::kEnd) return;
  const bios_image::Image rom = cmd.ImageBytes(cmd.m_nImageSize);
  if (!IsrBlock::Present(rom)) return;
  // Only the block's bytes are copied, to the same offset in the new image.
  std::copy_n(rom.begin() + IsrBlock::kOffset, IsrBlock::kSize, FileBuffer() + IsrBlock::kOffset);
}

// Each state ProgramStep returns is shown to the user and the loop calls it again. It ends on
// success, on a mismatch, a refused image or an unknown state, and on a failure with no retries
// left; the SiI firmware state hands off to ProgramFirmware.
FlashStatus CFlashUI::RunProgramSteps(uint32_t adapter, const char* name) {
  CFlashCmd& cmd = *m_pCmd;
  cmd.m_nState = FLASH_FAILED;
  for (;;) {
    const FlashStatus state = cmd.ProgramStep(adapter, FileBuffer(), m_nFileSize);
    switch (state) {
      case FLASH_OK: return ProgramSummary();
      case FLASH_ERASE: PrintImageChanges(adapter); break;
      // A retry sets m_nState back to FLASH_ERASE, so the next step starts again at the erase.
      case FLASH_NOT_ERASED:
        if (cmd.m_bSuppress != 1) Print(m_pLogFile, "ROM not erased\n");
        if (!RetryAfterFailure()) return state;
        break;
      case FLASH_WRITE: break;
      case FLASH_SII_FIRMWARE: return ProgramFirmware(adapter, name);
      // Old and new values print for a match and a mismatch alike; only the mismatch stops.
      case FLASH_MEM_MISMATCH:
      case FLASH_MEM_OK:
        Print(m_pLogFile, "Old mem setting: %04X\n", cmd.m_wOldMemSetting);
        Print(m_pLogFile, "New mem setting: %04X\n", cmd.m_wNewMemSetting);
        if (state == FLASH_MEM_MISMATCH) {
          Print(m_pLogFile, "Mem setting mismatched\n");
          return state;
        }
        break;
      case FLASH_SSID_MISMATCH:
      case FLASH_SSID_OK:
        Print(m_pLogFile, "Old SSID: %04X\n", cmd.m_wOldSSID);
        Print(m_pLogFile, "New SSID: %04X\n", cmd.m_wNewSSID);
        if (state == FLASH_SSID_MISMATCH) {
          Print(m_pLogFile, "SSID mismatched\n");
          return state;
        }
        break;
      case FLASH_PN_MISMATCH:
      case FLASH_PN_OK:
        Print(m_pLogFile, "Old P/N: %s\n", cmd.m_szOldPN);
        Print(m_pLogFile, "New P/N: %s\n", cmd.m_szNewPN);
        if (state == FLASH_PN_MISMATCH) {
          Print(m_pLogFile, "P/N mismatched\n");
          return state;
        }
        break;
      case FLASH_INVALID_IMAGE:
        PrintImageRefusal();
        return state;
      case FLASH_FAILED:
        if (cmd.m_bSuppress != 1) PrintEngineError();
        // A failure with no retries left still prints the summary, which returns m_nState.
        if (!RetryAfterFailure()) return ProgramSummary();
        break;
      default:
        ReportError(state);
        return state;
    }
  }
}

// Printed at the erase state, before the part is erased.
void CFlashUI::PrintImageChanges(uint32_t adapter) {
  const CFlashCmd& cmd = *m_pCmd;
  Print(m_pLogFile, "Old DeviceID: %X\n", cmd.m_DeviceID[adapter]);
  Print(m_pLogFile, "New DeviceID: %X\n", cmd.m_NewDeviceID);
  Print(m_pLogFile, "Old Product Name: %s\n", cmd.m_szProductName[adapter]);
  Print(m_pLogFile, "New Product Name: %s\n", cmd.m_szNewProductName);
  Print(m_pLogFile, "Old BIOS Version: %s\n", cmd.m_szVersion[adapter]);
  Print(m_pLogFile, "New BIOS Version: %s\n", cmd.m_szNewVersion);
  Print(m_pLogFile, "Flash type: %s\n", cmd.m_szFlashName[adapter]);
  if (cmd.m_bMerged == 1) Print(m_pLogFile, "Preserve ROM settings\n");
}

void CFlashUI::PrintImageRefusal() {
  const CFlashCmd& cmd = *m_pCmd;
  // Only LargerThanRom has its own message; any other refusal reads as an invalid image.
  switch (cmd.m_ImageRefusal) {
    case CFlashCmd::ImageRefusal::LargerThanRom:
      Print(m_pLogFile, "Image of %Xh bytes does not fit the ROM of %Xh bytes\n", m_nFileSize, cmd.m_nPartSize);
      break;
    default:
      Print(m_pLogFile, "Invalid PC BIOS image\n");
      break;
  }
}

// With 2 retries, two failures restart with 1 and then 0 remaining; the third failure returns
// false.
bool CFlashUI::RetryAfterFailure() {
  CFlashCmd& cmd = *m_pCmd;
  if (cmd.m_nRetries == 0) return false;
  --cmd.m_nRetries;
  if (cmd.m_bSuppress != 1) {
    Print(m_pLogFile, "Auto retry after failure (%d retries remaining)...\n", cmd.m_nRetries);
  }
  cmd.m_nState = FLASH_ERASE;
  return true;
}

void CFlashUI::PrintEngineError() {
  const CFlash& engine = m_pCmd->Engine();
  const uint32_t where = engine.last_error_address;
  switch (engine.last_error) {
    case FLASH_ERR_WREN_ENGINE_BUSY: Print(m_pLogFile, "ASIC not idle after write enable\n"); break;
    case FLASH_ERR_WREN_ROM_BUSY: Print(m_pLogFile, "ROM not idle after write enable\n"); break;
    case FLASH_ERR_WREN_NOT_SET: Print(m_pLogFile, "Write enable not set\n"); break;
    case FLASH_ERR_WRDI_ENGINE_BUSY: Print(m_pLogFile, "ASIC not idle after write disable\n"); break;
    case FLASH_ERR_WRDI_ROM_BUSY: Print(m_pLogFile, "ROM not idle after write disable\n"); break;
    case FLASH_ERR_WREN_NOT_RESET: Print(m_pLogFile, "Write enable not reset\n"); break;
    case FLASH_ERR_WRITE_ENGINE_BUSY: Print(m_pLogFile, "ASIC not idle after write at %05X\n", where); break;
    case FLASH_ERR_WRITE_ROM_BUSY: Print(m_pLogFile, "ROM not idle after write at %05X\n", where); break;
    case FLASH_ERR_VERIFY: Print(m_pLogFile, "Write fail at %05X\n", where); break;
    // A status timeout is printed as an erase failure, with the recorded address shown as the
    // sector.
    case FLASH_ERR_STATUS_TIMEOUT: Print(m_pLogFile, "ROM erase failed on sector %X\n", where); break;
    default: Print(m_pLogFile, "\nWrite fail\n"); break;
  }
}

void CFlashUI::PrintRestartNotice() {
  // m_bReboot of 1 suppresses the notice.
  if (m_bReboot != 1) Print(m_pLogFile, "\nRestart System To Complete VBIOS Update.\n");
}

// The verified line needs every byte programmed; m_nState is returned either way.
FlashStatus CFlashUI::ProgramSummary() {
  const CFlashCmd& cmd = *m_pCmd;
  Print(m_pLogFile, "%X/%Xh bytes programmed\n", cmd.m_nDone, cmd.m_nImageSize);
  if (cmd.m_nDone != cmd.m_nImageSize) return cmd.m_nState;
  Print(m_pLogFile, "%X/%Xh bytes verified\n", cmd.m_nVerified, cmd.m_nImageSize);
  // Only a verified update asks for the restart, right after its verified line.
  if (cmd.m_nState == FLASH_OK) PrintRestartNotice();
  return cmd.m_nState;
}

// A separate file is opened by name. In a package the program file is reopened and placed at
// m_pInFile's offset within m_pPackage, which holds that same file's bytes; a failed seek closes
// it without a message.
std::FILE* CFlashUI::OpenFirmware(const char* name) {
  if (m_nInFileSize == 0) {
    Print(m_pLogFile, "Reading Firmware Data File.\n");
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) Print(m_pLogFile, "File %s not found\n", name);
    return file;
  }
  // A package: the firmware text is the command's image in the program file.
  std::FILE* file = std::fopen(ProgramPath(), "rb");
  if (file == nullptr) {
    Print(m_pLogFile, "File %s not found\n", ProgramPath());
    return nullptr;
  }
  // m_pInFile must point into m_pPackage's data for this offset to be right.
  const long offset = static_cast<long>(m_pInFile - m_pPackage->data());
  if (std::fseek(file, offset, SEEK_SET) != 0) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

FlashStatus CFlashUI::ProgramFirmware(uint32_t adapter, const char* name) {
  CFlashCmd& cmd = *m_pCmd;
  CFlash& engine = cmd.Engine();
  std::FILE* file = OpenFirmware(name);
  if (file == nullptr) {
    engine.CloseAccess();
    return FLASH_FILE_ERROR;
  }
  // LoadHexFile returns 16 bits, so the firmware holds at most 0xFFFF bytes.
  const uint32_t length = LoadHexFile(file);
  // LoadHexFile closes the stream itself when it finds a size of 0, and then m_nFileSize is 0.
  if (m_nFileSize != 0) std::fclose(file);  // an empty stream was closed by the reader
  if (length == 0) {
    Print(m_pLogFile, "Fail To Parse Frameware File %s.\n", name);
    engine.CloseAccess();
    cmd.m_nState = FLASH_FAILED;
    return FLASH_FAILED;
  }
  // -1 means no GPIO for that pin; a line prints only for the pins that have one.
  const int32_t reset = engine.m_nSiIResetGpio;
  const int32_t program = engine.m_nSiIUprogGpio;
  if (reset != -1 && program != -1) {
    Print(m_pLogFile, "Using GPIO %d For SiI Reset Pin & GPIO %d For SiI Microcontroller Program Pin\n", reset,
          program);
  } else if (reset != -1) {
    Print(m_pLogFile, "Using GPIO %d For SiI Reset Pin\n", reset);
  } else if (program != -1) {
    Print(m_pLogFile, "Using GPIO %d For SiI Microcontroller Program Pin\n", program);
  }
  Print(m_pLogFile, "Firmware Update In Process.\n");
  // Both CRCs start at 0; FirmwareSummary compares them after the transfer.
  cmd.m_nChecksum = cmd.m_nChecksum2 = 0;
  const uint32_t startTicks = platform::ClockTicks();
  for (;;) {
    PrintFirmwareProgress(startTicks, length);
    // Length 0xA10 with 0x800 done sends 0x210; once everything is sent the size is 0.
    m_nFileSize = std::min(length - cmd.m_nDone, kFirmwareChunk);
    // Chunks go out while bytes remain; after that, an SiI flag of 1 finishes directly, otherwise
    // the CRC check runs.
    if (cmd.m_nDone < length) {
      cmd.m_nState = FLASH_SII_CHUNK;
    } else if (engine.GetSiIFlag() == 1) {
      cmd.m_nState = FLASH_SII_DONE;
    } else {
      // 1.8 s per KB sent plus one, rounded down: 0x800 bytes gives 18 * 3 / 10 = 5 s.
      const uint32_t seconds = 18 * (cmd.m_nDone / 1024 + 1) / 10;  // 1.8 s a kilobyte
      Print(m_pLogFile, "\nPreforming Firmware CRC Check. This Will Take Approximately %d Seconds.\n", seconds);
      cmd.m_nState = FLASH_SII_CRC;
    }
    const FlashStatus state = cmd.ProgramStep(adapter, FileBuffer(), m_nFileSize);
    // Only FLASH_SII_CHUNK goes on; any other state ends with the summary.
    if (state == FLASH_SII_CHUNK) continue;
    if (state == FLASH_FAILED && cmd.m_bSuppress != 1) PrintEngineError();
    return FirmwareSummary(length);
  }
}

void CFlashUI::PrintFirmwareProgress(uint32_t startTicks, uint32_t length) {
  const CFlashCmd& cmd = *m_pCmd;
  // Elapsed time is in whole seconds; 30 s at 25 % gives 3000 / 25 - 30 = 90 s remaining.
  const unsigned long elapsed = (platform::ClockTicks() - startTicks) / platform::kClockTicksPerSecond;
  const uint32_t percent = cmd.m_nDone * 100 / length;
  const unsigned long remaining = percent == 0 ? kUnknownRemaining : elapsed * 100 / percent - elapsed;
  Print(m_pLogFile, "Completed %d%% Transferred %Xh of %Xh Bytes, Time Remaining %lu Seconds   \r",
        static_cast<int>(percent), cmd.m_nDone, length, remaining);
}

FlashStatus CFlashUI::FirmwareSummary(uint32_t length) {
  CFlashCmd& cmd = *m_pCmd;
  // With the SiI flag set, no CRC comparison is shown, only the byte count.
  if (cmd.Engine().GetSiIFlag() == 1) {
    Print(m_pLogFile, "\n%X bytes programmed\n", cmd.m_nDone);
  } else {
    Print(m_pLogFile, "Hardware CRC = %Xh , Software CRC = %Xh.\n", cmd.m_nChecksum, cmd.m_nChecksum2);
    // The verified line needs equal CRCs and every byte sent; the return value is m_nState
    // regardless.
    if (cmd.m_nChecksum == cmd.m_nChecksum2 && cmd.m_nDone == length) {
      Print(m_pLogFile, "%X/%Xh Bytes Verified\n", cmd.m_nDone, length);
    }
  }
  if (cmd.m_nState == FLASH_OK) PrintRestartNotice();
  return cmd.m_nState;
}

// The image is loaded here for the P/N check; ProgramOneAdapter loads it again for each adapter,
// so the training table and ISR block of one adapter never reach the next.
FlashStatus CFlashUI::ProgramAdapters(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  if (argc < 1) return FLASH_USAGE;
  const char* name = argv[0];
  if (const FlashStatus loaded = LoadProgramImage(name); loaded != FLASH_OK) return loaded;
  if (m_nInFileSize == 0) Print(m_pLogFile, "BIOS file: %s\n", name);
  // The image's own P/N is required unless m_bForce is 1.
  if (cmd.m_bCheckPartNumber == 1 && cmd.m_bForce != 1) {
    cmd.GetImageInfo(bios_image::Image(FileBuffer(), m_nFileSize));
    if (cmd.m_szNewPartNumber[0] == '\0') {
      Print(m_pLogFile, "BIOS P/N not found in %s\n", name);
      return FLASH_FAILED;
    }
    // Shows the -pavbpn filter when one is set, else the image's P/N.
    Print(m_pLogFile, "update adapters with BIOS P/N %s\n",
          cmd.m_szPAPartNumber[0] != '\0' ? cmd.m_szPAPartNumber : cmd.m_szNewPartNumber);
  }
  if (cmd.m_wPADeviceID != kNoFilter) Print(m_pLogFile, "update adapters with PCI device ID %04X\n", cmd.m_wPADeviceID);
  if (cmd.m_wPASSID != kNoFilter) Print(m_pLogFile, "update adapters with SSID %04X\n", cmd.m_wPASSID);
  if (cmd.m_wPASVID != kNoFilter) Print(m_pLogFile, "update adapters with SVID %04X\n", cmd.m_wPASVID);

  const uint32_t count = cmd.EnumerateAdapters(CFlashCmd::kScanAllBuses, CFlashCmd::kMaxAdapters, 0, 1);
  // Starts as no adapter, so a run that programs nothing and fails nothing reports that no adapter
  // was found.
  cmd.m_nState = FLASH_NO_ADAPTER;
  int updated = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The P/N check needs some filter: without one the loop stops at the first adapter and nothing
    // is programmed.
    if (cmd.m_bCheckPartNumber == 1 && !AnyAdapterFilter()) {
      Print(m_pLogFile, "\nchecking parameters is missing\n");
      break;
    }
    if (!PassesAdapterFilters(i)) continue;
    const FlashStatus result = ProgramOneAdapter(i, name);
    // An adapter already programmed counts as updated; the first other result stops the loop and
    // becomes the command's result.
    if (result != FLASH_OK && result != FLASH_ALREADY_PROGRAMMED) {
      cmd.m_nState = result;
      break;
    }
    ++updated;
  }
  Print(m_pLogFile, "\n%d adapters updated\n", updated);
  // An error is reported only when nothing was updated; a failure after some updates is returned
  // unreported.
  if (updated == 0) ReportError(cmd.m_nState);
  return cmd.m_nState;
}

bool CFlashUI::AnyAdapterFilter() const {
  const CFlashCmd& cmd = *m_pCmd;
  return cmd.m_wPADeviceID != kNoFilter || cmd.m_wPASSID != kNoFilter || cmd.m_wPASVID != kNoFilter ||
         cmd.m_szPAPartNumber[0] != '\0';
}

// Each enabled filter prints one line saying whether it matched, and all must match. A P/N equal
// to the filter prints a match, a wildcard match passes without a line, and anything else prints
// not matched and fails.
bool CFlashUI::PassesAdapterFilters(uint32_t adapter) {
  CFlashCmd& cmd = *m_pCmd;
  CFlash& engine = cmd.Engine();
  const unsigned bus = cmd.m_Bus[adapter];
  const unsigned devfn = cmd.m_DevFn[adapter];
  const unsigned device = cmd.m_DeviceID[adapter];
  bool pass = true;
  const auto compare = [&](uint16_t filter, uint16_t value, const char* what) {
    if (filter == kNoFilter) return;
    const bool matched = filter == value;
    Print(m_pLogFile, "\nFlashing adapter at BN=%02X DN=%02X ID=%04X (%s %s)...\n", bus, devfn, device, what,
          matched ? "matched" : "not matched");
    pass = pass && matched;
  };
  compare(cmd.m_wPADeviceID, static_cast<uint16_t>(device), "Dev ID");
  // SSID and SVID are read live from the adapter's configuration space, not taken from the scan.
  compare(cmd.m_wPASSID, engine.ReadPCI16(cmd.m_Bus[adapter], cmd.m_DevFn[adapter], kSubsystemReg), "SSID");
  compare(cmd.m_wPASVID, engine.ReadPCI16(cmd.m_Bus[adapter], cmd.m_DevFn[adapter], kSubsystemVendorReg), "SVID");
  if (cmd.m_szPAPartNumber[0] != '\0') {
    const char* partNumber = cmd.m_szPartNumber[adapter];
    if (SameText(cmd.m_szPAPartNumber, partNumber)) {
      Print(m_pLogFile, "\nFlashing adapter at BN=%02X DN=%02X ID=%04X (BIOS P/N matched)...\n", bus, devfn, device);
    } else if (!PartNumberMatches(cmd.m_szPAPartNumber, partNumber)) {
      Print(m_pLogFile, "\nFlashing adapter at BN=%02X DN=%02X BIOS P/N=%s (BIOS P/N not matched)...\n", bus, devfn,
            partNumber);
      pass = false;
    }
  }
  return pass;
}

}  // namespace flash
