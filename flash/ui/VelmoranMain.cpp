#include "flash/ui/VelmoranMain.h"

#include <cstdio>
#include <string>

#include "hwaccess/PhysicalMemory.h"
#include "flash/ui/CFlashCmd.h"
#include "flash/ui/CQelUI.h"
#include "flash/ui/ProgramPath.h"
#include "platform/Platform.h"

namespace flash {
namespace {

constexpr const char* kTableFileName = "velmoran.rom";

// Argument 0 is not a reliable path of the running program here; the
// platform knows the program's own file.
std::string OwnPath(const char* argument0) {
  std::string path = platform::OwnProgramFile();
  if (path.empty() && argument0 != nullptr) path = argument0;
  return path;
}

}  // namespace

int VelmoranMain(int argc, char** argv, const SaveMachine& save) {
  EnableNearPointers();
  SetProgramPath(OwnPath(argc > 0 ? argv[0] : nullptr));

  std::FILE* table = std::fopen(kTableFileName, "r");
  CFlashCmd cmd(table, 0);
  if (table != nullptr) std::fclose(table);

  CQelUI ui;
  const int exitCode = ui.Run(argc, argv, &cmd);
  ui.Reboot();
  if (save && !save()) {
    ui.ReportFailedSave();
    return exitCode == ui.GetExitCode(FLASH_OK) || exitCode == ui.GetExitCode(FLASH_ALREADY_PROGRAMMED)
               ? ui.GetExitCode(FLASH_FAILED)
               : exitCode;
  }
  return exitCode;
}

}  // namespace flash
