#pragma once
// The console front end of the flash utility: the command handlers, the
// option parser, and every road by which the utility talks to its user (the
// console, the log file). Abstract: CQelUI supplies the program's name,
// version, help text and the command runner.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hwaccess/Tokenizer.h"
#include "flash/ui/CFlashCmd.h"
#include "flash/ui/CommandLineOptions.h"
#include "flash/ui/FlashStatus.h"
#include "flash/ui/PackageHeader.h"

namespace flash {

class CFlashUI {
 public:
  CFlashUI();
  virtual ~CFlashUI();
  CFlashUI(const CFlashUI&) = delete;
  CFlashUI& operator=(const CFlashUI&) = delete;

  virtual const char* GetProgramName() const = 0;
  virtual const char* GetVersion() const = 0;
  // The help lines, ended by a null entry.
  virtual const char* const* GetHelpText() const = 0;

  virtual void PrintBanner();
  virtual int GetExitCode(FlashStatus result) const;
  virtual void ReportError(FlashStatus result);
  // Resets the per-command switches, applies and removes every option word
  // of argv (argument 0 untouched) and returns the words left.
  virtual int ParseOptions(int argc, char** argv);
  // Formats a message (at most 255 characters; longer ones are cut), writes
  // it to log when that is open and to the console, flushing both.
  virtual void Print(std::FILE* log, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Reads a key file of -mb into the command object's key fields; 1 when a
  // line was refused, else 0.
  virtual int ReadKeyFile(std::FILE* file);
  // Reads Intel-HEX firmware into the file buffer; the image length, or 0
  // (the stream is closed only when it was empty). When the command has a
  // stored package image the stream stands at that image and reading stops
  // at its end.
  virtual uint16_t LoadHexFile(std::FILE* file);

  // Command handlers: argv holds the argc words after the command word.
  virtual FlashStatus ListAdapters(int argc, char** argv);
  virtual FlashStatus ShowAdapterInfo(int argc, char** argv);
  virtual FlashStatus FileChecksum(int argc, char** argv);
  virtual FlashStatus BIOSChecksum(int argc, char** argv);
  virtual FlashStatus ROMChecksum(int argc, char** argv);
  virtual FlashStatus SaveROM(int argc, char** argv);
  virtual FlashStatus VerifyROM(int argc, char** argv);
  virtual FlashStatus ProgramROM(int argc, char** argv);
  virtual FlashStatus ProgramAdapters(int argc, char** argv);
  virtual FlashStatus TestROM(int argc, char** argv);
  virtual FlashStatus ModifySSID(int argc, char** argv);
  virtual FlashStatus ModifyBIOS(int argc, char** argv);
  virtual FlashStatus ReadStatusReg(int argc, char** argv);
  virtual FlashStatus WriteStatusReg(int argc, char** argv);
  virtual FlashStatus LockHDCP(int argc, char** argv);
  virtual FlashStatus LockROM(int argc, char** argv);
  virtual FlashStatus UnlockROM(int argc, char** argv);
  virtual FlashStatus CheckLock(int argc, char** argv);
  virtual FlashStatus ShowHelp(int argc, char** argv);
  virtual FlashStatus BuildPackage(int argc, char** argv);
  virtual FlashStatus SetISRNumber(int argc, char** argv);

  // Runs the command line (or a package's stored commands) against cmd and
  // returns the process exit code.
  virtual int Run(int argc, char** argv, CFlashCmd* cmd) = 0;

  // Tells which paths name files the machine keeps its state in; commands
  // refuse to write over them. None when not set.
  void SetMachineFileCheck(std::function<bool(const std::string&)> check) { m_machineFileCheck = std::move(check); }

 protected:
  // Opens "velmoran.log" with the given mode, closing an earlier stream.
  void OpenLog(const char* mode);
  // The banner stored in this package, cut at the end of the data read.
  std::string_view PackageBanner() const;
  // The image stored with the package command being run; empty when the
  // command has none (then it reads its files from disk).
  std::span<const uint8_t> PackageImage() const { return {m_pInFile, m_nInFileSize}; }
  // Package detection: this program is unpackaged when header holds the
  // markers; a packaged copy (markers 0) reads its own file and checks it.
  void DetectPackage(const PackageHeader& header);
  // False when the value is negative or does not fit the option's field;
  // the field then keeps what it held.
  bool ApplyOption(Option option, const char* value);
  bool IsMachineFile(const std::string& path) const { return m_machineFileCheck && m_machineFileCheck(path); }

  // Programming: -p, -pa and -isr (CFlashUIProgram.cpp, CFlashUIIsr.cpp).
  // Shows the ISR number in the adapter's ROM.
  FlashStatus ReadISRNumber(uint32_t adapter);
  // The image of a program command into the file buffer: the package's
  // stored image, or the named file.
  FlashStatus LoadProgramImage(const char* name);
  // The -p procedure for one adapter with the image named.
  FlashStatus ProgramOneAdapter(uint32_t adapter, const char* name);
  FlashStatus CopyMemoryTrainingTable(uint32_t adapter);
  // Carries an ISR block read from this adapter's ROM into the loaded image.
  void KeepIsrBlock(uint32_t adapter);
  FlashStatus RunProgramSteps(uint32_t adapter, const char* name);
  void PrintImageChanges(uint32_t adapter);
  void PrintImageRefusal();
  // After a failed erase or write: true when a retry from the erase follows.
  bool RetryAfterFailure();
  void PrintEngineError();
  FlashStatus ProgramSummary();
  FlashStatus ProgramFirmware(uint32_t adapter, const char* name);
  std::FILE* OpenFirmware(const char* name);
  void PrintFirmwareProgress(uint32_t startTicks, uint32_t length);
  FlashStatus FirmwareSummary(uint32_t length);
  void PrintRestartNotice();
  // -pa: whether adapter i passes the filters given, printing what it found.
  bool PassesAdapterFilters(uint32_t adapter);
  bool AnyAdapterFilter() const;

  int16_t m_bResultFile = 0;
  const char* m_pBadOptionWord = nullptr;  // the option word of this command whose value was refused
  int16_t m_bNoWait = 0;
  int16_t m_bReboot = 0;
  int16_t m_bLog = 0;
  int16_t m_bLogAppend = 0;
  int16_t m_bPackage = 0;
  int16_t m_bPackageValid = 0;
  PackageHeader m_PackageHeader;
  std::unique_ptr<std::vector<uint8_t>> m_pPackage;  // the program file, packages only
  uint32_t m_nPackageBytes = 0;
  const uint8_t* m_pInFile = nullptr;
  uint32_t m_nInFileSize = 0;
  CFlashCmd* m_pCmd = nullptr;
  // The buffer for the file a command reads, made when one first does (its
  // bytes are undefined until then written).
  uint8_t* FileBuffer();
  std::unique_ptr<uint8_t[]> m_pFileBuf;
  uint32_t m_nFileSize = 0;
  std::FILE* m_pLogFile = nullptr;
  hwaccess::Tokenizer m_Tokenizer;  // for the key file, the package description and HEX files
  std::function<bool(const std::string&)> m_machineFileCheck;
};

}  // namespace flash
