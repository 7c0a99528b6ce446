/*
 * Runs either the words typed on the command line or each command stored in a package, dispatching
 * each through the command table and recording a pass or error id. In package mode Run walks the
 * records with NextStoredCommand, which builds an argument list pointing into the package and sets
 * m_pInFile to that record's image; the loop stops at the first command that is neither OK nor
 * already programmed. RunCommand parses options, writes the log header, then calls the handler and
 * passes its outcome to WriteResultFile, which only keeps the text in m_resultLine; SaveResultFile
 * later writes it to errorid.tmp. RemoveStaleResultFile deletes an old result file in advance when
 * any command carries -ps.
 */
#include "flash/ui/CQelUI.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "flash/ui/CommandTable.h"
#include "flash/ui/Console.h"
#include "flash/ui/HelpText.h"
#include "platform/Platform.h"

namespace flash {
namespace {

constexpr int kMaxWords = 32;          // argument 0 and the 31 words after it
constexpr int kMaxStoredArguments = 31;
constexpr uint8_t kLightRed = 0x0C;
constexpr uint32_t kRebootTicks = 545;  // the wait ends after more than this
// Each stored command begins with three little-endian 32-bit words, followed by its NUL-terminated
// arguments.
constexpr uint32_t kRecordHeader = 12;  // argument count, image offset, image size
constexpr const char* kResultFileName = "errorid.tmp";
constexpr const char* kDashLine =
    "-----------------------------------------------------------------------------\n";

// Little-endian: bytes 01 02 00 00 give 0x201.
uint32_t Word32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The local date and time as "Www Mmm dd hh:mm:ss yyyy\n".
std::string DateLine(const platform::TimeOfDay& now) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::chrono::year_month_day date{std::chrono::year(now.year),
                                         std::chrono::month(static_cast<unsigned>(now.month)),
                                         std::chrono::day(static_cast<unsigned>(now.day))};
  const unsigned weekday = std::chrono::weekday(std::chrono::sys_days(date)).c_encoding();
  // A month outside 1..12 falls back to index 0, so kMonths is never read out of range; the
  // weekday index is likewise taken modulo 7.
  const int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
  char line[64];
  // "%3d" pads the day to three columns, so the fifth of January gives "Jan  5".
  std::snprintf(line, sizeof line, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[weekday % 7],
                kMonths[month], now.day, now.hour, now.minute, now.second, now.year);
  return line;
}

}  // namespace

const char* const* CQelUI::GetHelpText() const { return HelpText.data(); }

int CQelUI::Run(int argc, char** argv, CFlashCmd* cmd) {
  // Words beyond kMaxWords are dropped so they fit the fixed words array below.
  if (argc > kMaxWords) argc = kMaxWords;
  m_pCmd = cmd;

  FlashStatus result = FLASH_FAILED;
  if (m_bPackage == 1) {
    if (m_bPackageValid == 0) {
      Print(m_pLogFile, "Invalid package.\n");
      return FLASH_FAILED;
    }
    Print(m_pLogFile, "%.*s\n", static_cast<int>(PackageBanner().size()), PackageBanner().data());
    uint32_t record = m_PackageHeader.commandOffset;
    for (uint32_t n = 0; n < m_PackageHeader.commandCount; ++n) {
      std::vector<char*> words;
      if (!NextStoredCommand(record, words, argv[0])) {
        Print(m_pLogFile, "Package internal command parameter error.\n");
        result = FLASH_FAILED;
        break;
      }
      Print(m_pLogFile, "\n\n");
      // RunCommand returns false for any result other than OK or already programmed, which ends
      // the package with that status in result.
      if (!RunCommand(static_cast<int>(words.size()), words.data(), result)) break;
    }
    return GetExitCode(result);
  }

  char* words[kMaxWords] = {};
  std::copy(argv, argv + argc, words);
  RunCommand(argc, words, result);
  return GetExitCode(result);
}

bool CQelUI::NextStoredCommand(uint32_t& record, std::vector<char*>& words, char* programName) {
  const auto fail = [] { return false; };
  uint8_t* data = m_pPackage->data();
  const uint32_t end = m_nPackageBytes;
  // record is checked against end before end - record is taken, so the unsigned subtraction cannot
  // wrap.
  if (record > end || end - record < kRecordHeader) return fail();
  const uint32_t count = Word32(data + record);
  if (count == 0 || count > kMaxStoredArguments) return fail();
  const uint32_t imageOffset = Word32(data + record + 4);
  const uint32_t imageSize = Word32(data + record + 8);

  words.assign(1, programName);
  uint32_t at = record + kRecordHeader;
  for (uint32_t i = 0; i < count; ++i) {
    // Each argument must end with a NUL inside the package, and memchr searches only the remaining
    // bytes; the words point into the package data itself.
    const void* stop = at < end ? std::memchr(data + at, 0, end - at) : nullptr;
    if (stop == nullptr) return fail();
    words.push_back(reinterpret_cast<char*>(data + at));
    at = static_cast<uint32_t>(static_cast<const uint8_t*>(stop) - data) + 1;
  }
  // The next record starts right after the last argument; the image bytes lie elsewhere, at the
  // header's image offset plus this record's offset.
  record = at;

  // The sum is formed in 64 bits, so two large offsets cannot wrap around and pass the bounds
  // check.
  const uint64_t imageStart = uint64_t{m_PackageHeader.imageOffset} + imageOffset;
  if (imageSize != 0 && imageStart + imageSize > end) return fail();
  m_nInFileSize = imageSize;
  m_pInFile = imageSize != 0 ? data + imageStart : nullptr;
  return true;
}

bool CQelUI::RunCommand(int argc, char** argv, FlashStatus& result) {
  argc = ParseOptions(argc, argv);
  // The old result file is removed at most once per run, before the first command records
  // anything.
  if (m_bResultFile == 1 && !m_bResultFileRemoved) {
    std::remove(kResultFileName);
    m_bResultFileRemoved = true;
  }
  WriteLogHeader(argc, argv);
  // The bad option is reported only after the header, so the log still shows the command it
  // belongs to.
  if (m_pBadOptionWord != nullptr) {
    Print(m_pLogFile, "Invalid option value in %s\n", m_pBadOptionWord);
    result = FLASH_USAGE;
    return false;
  }

  // The command word must start with '-' or '/', and that prefix is stripped before lookup, so
  // "/v" and "-v" find the same row.
  const std::string_view word = argc > 1 ? argv[1] : "";
  const FlashCommandEntry* row =
      word.starts_with('-') || word.starts_with('/') ? FindCommand(word.substr(1)) : nullptr;
  if (row == nullptr) {
    // With only the program name and no command word, help is shown and counts as a success.
    if (argc == 1) {
      result = ShowHelp(0, argv + 1);
      return true;
    }
    Print(m_pLogFile, "Invalid Command.\n");
    result = FLASH_USAGE;
    return false;
  }

  // The handler receives only the words after the command, so its argv[0] is the first argument.
  result = (this->*row->handler)(argc - 2, argv + 2);
  // Usage errors show the format and record no result, so they leave m_lastErrorId and the result
  // line unchanged.
  if (result == FLASH_USAGE) {
    Print(m_pLogFile, "Format: %s %s\n", GetProgramName(), row->usage);
  } else if (row->errorId != nullptr) {
    m_lastErrorId = row->errorId;
    const bool passed = result == FLASH_OK || result == FLASH_ALREADY_PROGRAMMED;
    WriteResultFile(passed ? nullptr : row->errorId);
  }
  return result == FLASH_OK || result == FLASH_ALREADY_PROGRAMMED;
}

void CQelUI::WriteResultFile(const char* errorId) {
  // The line is only kept in memory and each call replaces it, so the last command's outcome is
  // what SaveResultFile writes.
  if (m_bResultFile == 1) m_resultLine = std::string(errorId == nullptr ? "PASS" : errorId) + "\n";
  if (errorId == nullptr) return;

  Print(m_pLogFile, "\n   ERROR ");
  WriteColoured(errorId, kLightRed);
  // Unless no-wait is set, the run blocks here until '1' is pressed.
  if (m_bNoWait != 1) {
    Print(m_pLogFile, " : press '1' to continue\n");
    WaitForKey('1');
  }
}

void CQelUI::ReportFailedSave() {
  // Turns the kept result into the error id of the last command that recorded one, even if that
  // command passed.
  if (m_lastErrorId != nullptr) WriteResultFile(m_lastErrorId);
}

void CQelUI::SaveResultFile() {
  if (m_resultLine.empty()) return;
  // If the file cannot be opened, nothing is written and no message is given.
  if (std::FILE* file = std::fopen(kResultFileName, "w")) {
    std::fputs(m_resultLine.c_str(), file);
    std::fclose(file);
  }
}

bool CQelUI::AsksForResultFile(int argc, char** argv) {
  // Only words after the program name are checked, and only an exact "-ps" counts.
  const auto any = [](int count, char** words) {
    for (int i = 1; i < count; ++i) {
      if (std::strcmp(words[i], "-ps") == 0) return true;
    }
    return false;
  };
  if (m_bPackage == 0) return any(std::min(argc, kMaxWords), argv);
  if (m_bPackageValid == 0) return false;
  uint32_t record = m_PackageHeader.commandOffset;
  bool asks = false;
  std::vector<char*> words;
  for (uint32_t n = 0; n < m_PackageHeader.commandCount && !asks; ++n) {
    if (!NextStoredCommand(record, words, argv[0])) break;
    asks = any(static_cast<int>(words.size()), words.data());
  }
  // NextStoredCommand set the image pointer while scanning, so it is cleared to leave no image
  // selected before Run starts.
  m_nInFileSize = 0;
  m_pInFile = nullptr;
  return asks;
}

void CQelUI::RemoveStaleResultFile(int argc, char** argv) {
  // argv[0] is needed as the program name for the package scan, so an empty argument list is
  // skipped.
  if (argc < 1 || !AsksForResultFile(argc, argv)) return;
  std::remove(kResultFileName);
  m_bResultFileRemoved = true;
}

void CQelUI::Reboot() {
  if (m_bReboot != 1) return;
  // The unsigned difference of tick counts stays correct even if the counter wraps during the
  // wait.
  const uint32_t start = platform::ClockTicks();
  Print(m_pLogFile, "\nReboot System in 5 Seconds\n");
  while (platform::ClockTicks() - start <= kRebootTicks) platform::DelayMilliseconds(1);

  // Point the real-mode vector of int 10h at the processor's reset entry
  // (DPMI function 0201h) and call it.
  platform::Registers vector;
  vector.eax = 0x0201;
  vector.ebx = 0x10;
  vector.ecx = 0xFFFF;
  vector.edx = 0x0000;
  platform::Int86(0x31, vector);
  platform::Registers reset;
  platform::Int86(0x10, reset);

  // Should control come back: pulse the reset line through the keyboard
  // controller.
  platform::Out8(0x64, 0xFE);
}

void CQelUI::WriteLogHeader(int argc, char** argv) {
  if (m_pLogFile == nullptr) return;
  std::fputs(kDashLine, m_pLogFile);
  if (m_bPackage == 1) {
    std::fprintf(m_pLogFile, "%.*s\n", static_cast<int>(PackageBanner().size()), PackageBanner().data());
  } else {
    std::fprintf(m_pLogFile, "        ------------------ %s v%s Log File ------------------\n",
                 GetProgramName(), GetVersion());
  }
  std::fputs(kDashLine, m_pLogFile);
  std::fputs(DateLine(platform::Now()).c_str(), m_pLogFile);
  std::fputs("Command Operation without options:", m_pLogFile);
  // A bare program name is printed as is; otherwise the program name is left out and the words
  // from the command onward are listed.
  for (int i = argc == 1 ? 0 : 1; i < argc; ++i) std::fprintf(m_pLogFile, " %s", argv[i]);
  std::fputs("\n\n", m_pLogFile);
}

}  // namespace flash
