/*
 * Keeps one machine session for the whole process in a function-local static pointer.
 * ToolInstallMachine creates it once and answers 1 again without creating another, and
 * ToolSaveMachine finishes it when one exists and answers 1 when none does. A MachineFileError
 * turns into 0, with its reason copied and cut to 255 characters.
 */
#include "devlib/machine/ToolMachine.h"

#include <cstring>
#include <memory>

#include "sim/file/MachineSession.h"

namespace {

std::unique_ptr<sim::MachineSession>& Session() {
  static std::unique_ptr<sim::MachineSession> session;
  return session;
}

void CopyReason(const char* reason, char* errorText) {
  if (errorText == nullptr) return;
  std::strncpy(errorText, reason, 255);
  errorText[255] = '\0';
}

}  // namespace

extern "C" {

int ToolInstallMachine(char* errorText) {
  if (Session()) return 1;
  try {
    Session() = std::make_unique<sim::MachineSession>();
    return 1;
  } catch (const sim::MachineFileError& error) {
    CopyReason(error.what(), errorText);
    return 0;
  }
}

int ToolSaveMachine(char* errorText) {
  if (!Session()) return 1;
  try {
    Session()->Finish();
    return 1;
  } catch (const sim::MachineFileError& error) {
    CopyReason(error.what(), errorText);
    return 0;
  }
}

}  // extern "C"
