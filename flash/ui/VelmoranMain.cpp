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

int VelmoranMain(int argc, char** argv, const MachineHooks& machine) {
  SetProgramPath(OwnPath(argc > 0 ? argv[0] : nullptr));

  // A -ps run that stops before its command (a machine in use, say) must
  // not leave the result of an earlier run behind.
  CQelUI ui;
  ui.RemoveStaleResultFile(argc, argv);
  if (machine.install && !machine.install()) return ui.GetExitCode(FLASH_FAILED);
  ui.SetMachineFileCheck(machine.uses_file);

  EnableNearPointers();
  std::FILE* table = std::fopen(kTableFileName, "r");
  CFlashCmd cmd(table, 0);
  if (table != nullptr) std::fclose(table);

  int exitCode = ui.Run(argc, argv, &cmd);
  ui.Reboot();
  if (machine.save && !machine.save()) {
    ui.ReportFailedSave();
    if (exitCode == ui.GetExitCode(FLASH_OK) || exitCode == ui.GetExitCode(FLASH_ALREADY_PROGRAMMED)) {
      exitCode = ui.GetExitCode(FLASH_FAILED);
    }
  }
  // Only now: "PASS" stands for a result the machine keeps.
  ui.SaveResultFile();
  return exitCode;
}

}  // namespace flash
