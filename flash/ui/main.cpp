// The program on the simulated PC: installs the machine (the file named by
// VELMORAN_MACHINE, or the built-in default machine), runs the program, and
// writes the machine back when it ends.

#include <cstdio>

#include "flash/ui/VelmoranMain.h"
#include "sim/machine/MachineSession.h"

int main(int argc, char** argv) {
  try {
    sim::MachineSession session;
    const int code = flash::VelmoranMain(argc, argv);
    session.Finish();
    return code;
  } catch (const sim::MachineFileError& error) {
    std::fprintf(stderr, "velmoran: %s\n", error.what());
    return 1;
  }
}
