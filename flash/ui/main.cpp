// The program on the simulated PC: installs the machine (the file named by
// VELMORAN_MACHINE, or the built-in default machine), runs the program, and
// writes the machine back when it ends.

#include <cstdio>

#include "flash/PciConfig.h"
#include "sim/MachineSession.h"

namespace {

// Lists what a scan of the PCI buses sees.
int ListPciFunctions() {
  for (int bus = 0; bus < 256; ++bus) {
    for (int devfn = 0; devfn < 256; ++devfn) {
      uint32_t id = 0;
      PciCfgTable.Read32(static_cast<uint8_t>(bus), static_cast<uint8_t>(devfn), 0, PCICFG_AUTO, &id);
      if (id == 0xFFFFFFFFu) continue;
      uint32_t class_code = 0;
      PciCfgTable.Read32(static_cast<uint8_t>(bus), static_cast<uint8_t>(devfn), 8, PCICFG_AUTO, &class_code);
      std::printf("%02X:%02X.%X  %04X:%04X  class %06X\n", bus, devfn >> 3, devfn & 7, id & 0xFFFF, id >> 16,
                  class_code >> 8);
    }
  }
  return 0;
}

}  // namespace

int main() {
  try {
    sim::MachineSession session;
    const int code = ListPciFunctions();
    session.Finish();
    return code;
  } catch (const sim::MachineFileError& error) {
    std::fprintf(stderr, "velmoran: %s\n", error.what());
    return 1;
  }
}
