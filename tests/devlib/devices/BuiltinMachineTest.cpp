// The device library on the program's built-in machine, as its own example
// runs: the boot adapter's chip (0x9402) carries the display controller's
// I2C engine the library drives there, so the thermal and current controls
// probe their sensors and hear no answer, instead of waiting out an engine
// that is not there (0x200000 polls of its status, two virtual seconds, for
// each probe).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "devlib/devices/Tool.h"
#include "support/SimMachines.h"

using testing_support::DefaultMachine;
using testing_support::InstalledMachine;

namespace {

// Runs ToolInitialize in this process and reports a failure on standard
// error; the exit code is 0 when it held.
int InitializeScenario() {
  InstalledMachine m = DefaultMachine();
  const uint64_t start = m->clock().Now();
  char text[256] = "";
  if (ToolInitialize(text) != 1) {
    std::fprintf(stderr, "ToolInitialize failed: %s\n", text);
    return 1;
  }
  const uint64_t spent = m->clock().Now() - start;
  if (spent >= sim::Milliseconds(1000)) {
    std::fprintf(stderr, "ToolInitialize took %llu ns of virtual time\n", static_cast<unsigned long long>(spent));
    return 1;
  }
  DeviceData* adapter = ToolGetNextAdapter();
  if (adapter == nullptr || std::string(adapter->idString).find("DeviceID: 0x9402") == std::string::npos) {
    std::fprintf(stderr, "the first adapter is not the boot adapter\n");
    return 1;
  }
  return 0;
}

TEST(BuiltinMachine, ToolInitializeFindsEveryEngineItDrives) {
  // _Exit: the enumerator stays built in the child, whose machine is gone.
  EXPECT_EXIT(std::_Exit(InitializeScenario()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
