// The program on the simulated PC: installs the machine (the file named by
// VELMORAN_MACHINE, or the built-in default machine), runs the program, and
// writes the machine back when it ends. A save that fails fails the run.

#include <csignal>
#include <cstdio>
#include <memory>

#include "flash/ui/VelmoranMain.h"
#include "sim/file/MachineSession.h"

namespace {

bool Report(const sim::MachineFileError& error) {
  std::fprintf(stderr, "velmoran: %s\n", error.what());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit makes a write fail (and the save report it) instead of
  // ending the program halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  std::unique_ptr<sim::MachineSession> session;
  flash::MachineHooks machine;
  machine.install = [&session] {
    try {
      session = std::make_unique<sim::MachineSession>();
      return true;
    } catch (const sim::MachineFileError& error) {
      return Report(error);
    }
  };
  machine.save = [&session] {
    try {
      session->Finish();
      return true;
    } catch (const sim::MachineFileError& error) {
      return Report(error);
    }
  };
  machine.uses_file = [&session](const std::string& path) { return session->UsesFile(path); };
  return flash::VelmoranMain(argc, argv, machine);
}
