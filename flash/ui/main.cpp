// The program on the simulated PC: installs the machine (the file named by
// VELMORAN_MACHINE, or the built-in default machine), runs the program, and
// writes the machine back when it ends. A save that fails fails the run.

#include <csignal>
#include <cstdio>

#include "flash/ui/VelmoranMain.h"
#include "sim/file/MachineSession.h"

int main(int argc, char** argv) {
  // A file size limit makes a write fail (and the save report it) instead of
  // ending the program halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    sim::MachineSession session;
    return flash::VelmoranMain(argc, argv, [&session] {
      try {
        session.Finish();
        return true;
      } catch (const sim::MachineFileError& error) {
        std::fprintf(stderr, "velmoran: %s\n", error.what());
        return false;
      }
    });
  } catch (const sim::MachineFileError& error) {
    std::fprintf(stderr, "velmoran: %s\n", error.what());
    return 1;
  }
}
