/*
 * Shared workings of the console front end. The constructor sets the tokenizer's delimiters and
 * detects whether the running program is a package. ParseOptions must run before a command reads
 * its switches: it resets them on both the command object and its engine, then applies each option
 * word through ApplyOption and removes it from argv. Print sends every message to the console and
 * to the log file that OpenLog opened, if any. GetExitCode and ReportError turn a command's
 * FlashStatus into a process exit code and a console line.
 */
#include "flash/ui/CFlashUI.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "flash/ui/Console.h"
#include "flash/ui/NumberArgument.h"
#include "flash/ui/Package.h"

namespace flash {
namespace {

// One megabyte, allocated on the first FileBuffer call and reused after that.
constexpr size_t kFileBufferSize = 1024 * 1024;
constexpr size_t kMessageBuffer = 256;  // a message holds at most 255 characters
constexpr const char* kLogFileName = "velmoran.log";
// ParseOptions puts this value into the adapter filter fields (device ID, SSID, SVID) on every
// call.
constexpr uint16_t kNoFilter = 0xFFFF;
// -tx03+ leaves only the TX03 and later families.
constexpr uint32_t kTx03PlusExcluded[] = {qel_vantapro, qel_vanta128, qel_tx01, qel_tx02};
// The snprintf limit of kPartNumberFilter + 1 keeps at most 16 characters plus the terminator, so
// m_szPAPartNumber must hold at least 17 bytes.
constexpr int kPartNumberFilter = 16;  // characters kept of -pavbpn

constexpr uint32_t kMax16 = 0xFFFF;

// An option value of 16 bits into field; false, leaving field, when it does
// not fit.
template <typename Field>
bool SetNumber16(Field& field, const char* text, int base) {
  // When NumberArgument gives no value, the field keeps what it held and false is returned;
  // ParseOptions then records the option word as bad.
  const std::optional<uint32_t> value = NumberArgument(text, base, kMax16);
  if (value) field = static_cast<Field>(*value);
  return value.has_value();
}

void ExcludeOnly(CFlash::ExcludedFamilies& list, std::span<const uint32_t> families) {
  // This replaces the whole list, so list.codes must have room for every entry of families (four
  // for -tx03+).
  list.count = static_cast<uint32_t>(families.size());
  std::ranges::copy(families, list.codes.begin());
}

void Include(CFlash::ExcludedFamilies& list, uint32_t family) {
  const auto end = list.codes.begin() + std::min(list.count, CFlash::kMaxExcludedFamilies);
  // Every copy of family among the first count entries is removed and the rest close up. For
  // example, {A, ddc, B} with count 3 becomes {A, B} with count 2. A count above
  // kMaxExcludedFamilies is cut to that maximum.
  list.count = static_cast<uint32_t>(std::remove(list.codes.begin(), end, family) - list.codes.begin());
}

}  // namespace

// Every command fills the file buffer before it reads it (the HEX reader
// clears it first), so it starts unset.
CFlashUI::CFlashUI() {
  m_Tokenizer.SetDelimiters("(),");
  // Detection runs here so that m_bPackage is set before PrintBanner or ShowHelp reads it.
  DetectPackage(RunningPackageHeader());
}

CFlashUI::~CFlashUI() {
  if (m_pLogFile != nullptr) std::fclose(m_pLogFile);
}

uint8_t* CFlashUI::FileBuffer() {
  // The bytes are left uninitialised; callers must write before they read.
  if (!m_pFileBuf) m_pFileBuf = std::make_unique_for_overwrite<uint8_t[]>(kFileBufferSize);
  return m_pFileBuf.get();
}

void CFlashUI::Print(std::FILE* log, const char* format, ...) {
  char message[kMessageBuffer];
  va_list args;
  va_start(args, format);
  // When the text is too long, vsnprintf cuts it to 255 characters. A negative result, an encoding
  // error, prints nothing, not even to the console.
  const int length = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (length < 0) return;
  if (log != nullptr) {
    std::fputs(message, log);
    // Flushing after each message means every line reaches the file as soon as it is printed.
    std::fflush(log);
  }
  ConsoleText(message);
}

void CFlashUI::ReportError(FlashStatus result) {
  // Only these four statuses get a line here; every other status prints nothing.
  switch (result) {
    case FLASH_NO_ADAPTER: Print(m_pLogFile, "Adapter not found\n"); break;
    case FLASH_NOT_DETECTED: Print(m_pLogFile, "Flash not detected\n"); break;
    case FLASH_ALREADY_PROGRAMMED: Print(m_pLogFile, "Flash already programmed\n"); break;
    case FLASH_READ_FAILED: Print(m_pLogFile, "Failed to read ROM\n"); break;
    default: break;
  }
}

void CFlashUI::PrintBanner() {
  if (m_bPackage == 1) {
    ConsoleText(std::string(PackageBanner()) + "\n");
    return;
  }
  ConsoleText(std::string("--- ") + GetProgramName() + " v" + GetVersion() + " ---\n");
}

int CFlashUI::GetExitCode(FlashStatus result) const {
  switch (result) {
    case FLASH_OK: return 0;
    // Exit code 0 means success, 2 means already programmed, 3 means no flash detected, and 1
    // covers every other status.
    case FLASH_ALREADY_PROGRAMMED: return 2;
    case FLASH_NOT_DETECTED: return 3;
    default: return 1;
  }
}

void CFlashUI::OpenLog(const char* mode) {
  if (m_pLogFile != nullptr) std::fclose(m_pLogFile);
  // When fopen fails, m_pLogFile stays null and Print writes to the console only. If -log and
  // -loga both appear, the mode of the later one wins.
  m_pLogFile = std::fopen(kLogFileName, mode);
}

std::string_view CFlashUI::PackageBanner() const {
  if (!m_pPackage || m_PackageHeader.dataOffset >= m_nPackageBytes) return {};
  const char* start = reinterpret_cast<const char*>(m_pPackage->data()) + m_PackageHeader.dataOffset;
  const size_t room = m_nPackageBytes - m_PackageHeader.dataOffset;
  // strnlen stops at the end of the bytes read, so an unterminated banner is cut there and does
  // not run past it.
  return std::string_view(start, strnlen(start, room));
}

int CFlashUI::ParseOptions(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  CFlash& engine = cmd.Engine();

  m_bResultFile = m_bNoWait = m_bReboot = m_bLog = m_bLogAppend = 0;
  m_pBadOptionWord = nullptr;

  cmd.m_bExclMemTrainTable = cmd.m_bDebug = cmd.m_bForce = 0;
  cmd.m_bForceSST = cmd.m_bForceST = cmd.m_bForceAtmel = 0;
  cmd.m_bNewBIOS = cmd.m_bSuppress = 0;
  // The four image checks default to on; they are only ever switched off by their No… options.
  cmd.m_bCheckSame = cmd.m_bCheckMemSetting = cmd.m_bCheckSSID = cmd.m_bCheckPartNumber = 1;
  cmd.m_wPADeviceID = cmd.m_wPASSID = cmd.m_wPASVID = kNoFilter;
  cmd.m_nRetries = 0;

  engine.m_bScanOverride = 0;
  engine.m_bNoPCI = engine.m_bPCIOnly = engine.m_bAGP = engine.m_bNoAGP = 0;
  engine.m_bPCIE = engine.m_bNoPCIE = engine.m_bPCI = 0;
  engine.m_bSoftSPI = engine.m_bNoAperture = engine.m_bAlignReg = engine.m_bVaskVendor = 0;
  // Remapping is the one engine switch that defaults to on; NoRemap clears it.
  engine.m_bRemap = 1;

  int i = 1;
  // i advances only past words that are not options. A matched word is removed, so argv[i] then
  // holds the next word and is tried in its turn.
  while (i < argc) {
    const OptionWord* option = MatchOption(argv[i]);
    if (option == nullptr) {
      ++i;
      continue;
    }
    // The word after the option, or null at the end of argv, is offered to OptionValue.
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    // If several values are refused, the last refused option word is the one kept.
    if (!ApplyOption(option->option, OptionValue(*option, argv[i], next))) m_pBadOptionWord = argv[i];
    // The option word is removed by shifting the rest left. For example, {prog, X, Y}, with X an
    // option, becomes {prog, Y} and argc drops from 3 to 2.
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
  }
  // The count returned includes argv[0].
  return argc;
}

bool CFlashUI::ApplyOption(Option option, const char* value) {
  CFlashCmd& cmd = *m_pCmd;
  CFlash& engine = cmd.Engine();
  switch (option) {
    // GPIO numbers and the retry count are read as decimal; the adapter filters at 658–660 are
    // read as hexadecimal.
    case Option::SiIReset: return SetNumber16(engine.m_nSiIResetGpio, value, 10);
    case Option::SiIUprog: return SetNumber16(engine.m_nSiIUprogGpio, value, 10);
    case Option::PADeviceID: return SetNumber16(cmd.m_wPADeviceID, value, 16);
    case Option::PASSID: return SetNumber16(cmd.m_wPASSID, value, 16);
    case Option::PASVID: return SetNumber16(cmd.m_wPASVID, value, 16);
    case Option::Retries: return SetNumber16(cmd.m_nRetries, value, 10);
    case Option::ResultFile: m_bResultFile = 1; break;
    case Option::NoWait: m_bNoWait = 1; break;
    case Option::Reboot: m_bReboot = 1; break;
    case Option::Debug: cmd.m_bDebug = 1; break;
    case Option::Force: cmd.m_bForce = 1; break;
    // ForceSST and ForceAtmel also set the engine's scan override; ForceST does not.
    case Option::ForceSST: cmd.m_bForceSST = 1; engine.m_bScanOverride = 1; break;
    case Option::ForceST: cmd.m_bForceST = 1; break;
    case Option::ForceAtmel: cmd.m_bForceAtmel = 1; engine.m_bScanOverride = 1; break;
    case Option::NewBIOS: cmd.m_bNewBIOS = 1; break;
    case Option::NoPCI: engine.m_bNoPCI = 1; break;
    case Option::PCIOnly: engine.m_bPCIOnly = 1; break;
    case Option::AGP: engine.m_bAGP = 1; break;
    case Option::NoAGP: engine.m_bNoAGP = 1; break;
    case Option::PCIE: engine.m_bPCIE = 1; break;
    case Option::NoPCIE: engine.m_bNoPCIE = 1; break;
    case Option::PCI: engine.m_bPCI = 1; break;
    case Option::NoRemap: engine.m_bRemap = 0; break;
    // The exclusion list is overwritten, not extended, with the four families of
    // kTx03PlusExcluded.
    case Option::TX03Plus: ExcludeOnly(engine.m_ExcludedFamilies, kTx03PlusExcluded); break;
    case Option::SerialI2C: engine.m_bSerialI2C = 1; break;
    case Option::ScanSiI: engine.m_bScanOverride = 1; break;
    // Each Log word reopens the file: "w" empties it, while "a" at 683 adds to it.
    case Option::Log: m_bLog = 1; OpenLog("w"); break;
    case Option::LogAppend: m_bLogAppend = 1; OpenLog("a"); break;
    // This takes qel_ddc off the exclusion list, so DDC adapters are no longer excluded.
    case Option::DDC: Include(engine.m_ExcludedFamilies, qel_ddc); break;
    case Option::SoftSPI: engine.m_bSoftSPI = 1; break;
    case Option::NoAperture: engine.m_bNoAperture = 1; break;
    case Option::AlignReg: engine.m_bAlignReg = 1; break;
    case Option::NoCheckSame: cmd.m_bCheckSame = 0; break;
    case Option::NoCheckMemSetting: cmd.m_bCheckMemSetting = 0; break;
    case Option::NoCheckSSID: cmd.m_bCheckSSID = 0; break;
    case Option::NoCheckPartNumber: cmd.m_bCheckPartNumber = 0; break;
    case Option::ExclMemTrainTable: cmd.m_bExclMemTrainTable = 1; break;
    case Option::PAPartNumber:
      std::snprintf(cmd.m_szPAPartNumber, kPartNumberFilter + 1, "%s", value);
      break;
    case Option::Suppress: cmd.m_bSuppress = 1; break;
    case Option::Vask: engine.m_bVaskVendor = 1; break;
  }
  // Options without a value cannot be refused; they always report success.
  return true;
}

FlashStatus CFlashUI::ShowHelp(int /*argc*/, char** /*argv*/) {
  const char* const* lines = GetHelpText();
  PrintBanner();
  // A packaged program shows only its banner, not the help text.
  if (m_bPackage == 1) return FLASH_OK;
  for (; *lines != nullptr; ++lines) {
    const std::string_view line = *lines;
    // The marker line "programname" is replaced by the program's name, and "nextpage" waits for a
    // key; every other line is printed as it stands.
    if (line == "programname") {
      ConsoleText(GetProgramName());
    } else if (line == "nextpage") {
      ConsoleText("press any key to continue");
      WaitForKey();
      ConsoleText("\n");
    } else {
      ConsoleText(line);
    }
  }
  return FLASH_OK;
}

}  // namespace flash
