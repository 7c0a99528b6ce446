// Package loading: arbitrary bytes as the file of a packaged program. The
// first 36 bytes are the header the program runs with (its markers 0, as in
// every packaged copy; the sum is made to match the data it names, so the
// checks behind it are reached), the whole input is the program file. A
// package that passes detection runs its stored commands through option
// parsing and the command table into handlers that only check what they
// were given. The command object and the front end are made once per
// process: detection starts the package state afresh, option parsing resets
// the switches of every command, the few switches that last from command to
// command are put back as a fresh command object has them, and the handlers
// never touch the command object, so nothing that one input leaves changes
// what the next one reaches; the log a -log option opened is closed and
// removed after each input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "flash/ui/CFlashCmd.h"
#include "flash/ui/Package.h"
#include "flash/ui/ProgramPath.h"
#include "support/FuzzGround.h"
#include "support/FuzzUI.h"

namespace {

using flash::FlashStatus;

// Handlers that check their words and the stored image lie inside the
// package and report success.
class PackageUI : public velmoran_fuzz::FuzzUI {
 public:
  FlashStatus ListAdapters(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus ShowAdapterInfo(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus FileChecksum(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus BIOSChecksum(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus ROMChecksum(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus SaveROM(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus VerifyROM(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus ProgramROM(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus ProgramAdapters(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus TestROM(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus ModifySSID(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus ModifyBIOS(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus ReadStatusReg(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus WriteStatusReg(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus LockHDCP(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus LockROM(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus UnlockROM(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus CheckLock(int argc, char** argv) override { return Check(argc, argv); }
  FlashStatus SetISRNumber(int argc, char** argv) override { return Check(argc, argv); }

 private:
  FlashStatus Check(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) (void)std::strlen(argv[i]);
    const std::span<const uint8_t> image = PackageImage();
    if (!image.empty()) {
      const uint8_t* begin = m_pPackage->data();
      if (image.data() < begin || image.data() + image.size() > begin + m_pPackage->size()) std::abort();
    }
    return flash::FLASH_OK;
  }
};

// The switches that options leave for the commands after them in a package
// (every other switch each command resets).
struct LastingSwitches {
  flash::CFlash::ExcludedFamilies excluded;
  int16_t serialI2C;
  int32_t siiReset;
  int32_t siiUprog;
  std::string paPartNumber;

  explicit LastingSwitches(flash::CFlashCmd& cmd)
      : excluded(cmd.Engine().m_ExcludedFamilies),
        serialI2C(cmd.Engine().m_bSerialI2C),
        siiReset(cmd.Engine().m_nSiIResetGpio),
        siiUprog(cmd.Engine().m_nSiIUprogGpio),
        paPartNumber(cmd.m_szPAPartNumber) {}

  void PutBack(flash::CFlashCmd& cmd) const {
    flash::CFlash& engine = cmd.Engine();
    engine.m_ExcludedFamilies = excluded;
    engine.m_bSerialI2C = serialI2C;
    engine.m_nSiIResetGpio = siiReset;
    engine.m_nSiIUprogGpio = siiUprog;
    std::snprintf(cmd.m_szPAPartNumber, sizeof cmd.m_szPAPartNumber, "%s", paPartNumber.c_str());
  }
};

void WriteProgram(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = (velmoran_fuzz::FuzzGround::Get().directory() / "program.exe").string();
  static flash::CFlashCmd cmd(nullptr, 0);
  static PackageUI ui;
  static const LastingSwitches fresh(cmd);
  fresh.PutBack(cmd);
  flash::SetProgramPath(path);
  WriteProgram(path, data, size);
  const velmoran_fuzz::FuzzGround::Inside inside;

  uint8_t headerBytes[flash::kPackageHeaderSize] = {};
  std::memcpy(headerBytes, data, std::min(size, sizeof headerBytes));
  flash::PackageHeader header = flash::LoadPackageHeader(headerBytes);
  header.marker1 = header.marker2 = 0;
  if (uint64_t{header.dataOffset} + header.dataSize <= size) {
    header.checksum = flash::PackageChecksum(data + header.dataOffset, header.dataSize);
  }

  ui.DetectPackage(header);
  char program[] = "velmoran";
  char* argv[] = {program, nullptr};
  ui.Run(1, argv, &cmd);
  ui.CloseLog();
  std::remove("velmoran.log");
  return 0;
}
