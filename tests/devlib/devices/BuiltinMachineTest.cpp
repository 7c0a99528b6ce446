// The device library on the program's built-in machine, as its own example
// runs, and on qel_tx04 chips (the family of those IDs by default) of every
// generation it serves: each chip carries the I2C engines the library drives
// there, so the thermal and current controls probe their sensors and hear no
// answer, instead of waiting out an engine that is not there (on the TX10,
// 0x200000 polls of its status, two virtual seconds, for each probe). The
// built-in boot adapter's video BIOS is the copy the power-on self test left
// at 0xC0000: its own ROM aperture reads all ones while the SPI pads are
// under GPIO control.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devlib/devices/Tool.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using testing_support::AdapterEntryText;
using testing_support::DefaultMachine;
using testing_support::InstalledMachine;
using testing_support::ListOf;
using testing_support::PlatformWith;

namespace {

// A wait for an engine that never answers costs more.
constexpr uint64_t kLongestInitializeNs = sim::Milliseconds(1000);

// Runs ToolInitialize on the machine in this process and reports a failure
// on standard error; the exit code is 0 when it held.
int Initialize(InstalledMachine& m, const std::string& device) {
  const uint64_t start = m->clock().Now();
  char text[256] = "";
  if (ToolInitialize(text) != 1) {
    std::fprintf(stderr, "ToolInitialize failed: %s\n", text);
    return 1;
  }
  const uint64_t spent = m->clock().Now() - start;
  if (spent >= kLongestInitializeNs) {
    std::fprintf(stderr, "ToolInitialize took %llu ns of virtual time\n", static_cast<unsigned long long>(spent));
    return 1;
  }
  DeviceData* adapter = ToolGetNextAdapter();
  if (adapter == nullptr || std::string(adapter->idString).find("DeviceID: " + device) == std::string::npos) {
    std::fprintf(stderr, "the first adapter is not %s\n", device.c_str());
    return 1;
  }
  return 0;
}

// Whether the adapter holds the built-in machine's video BIOS.
bool HasTheBuiltinVideoBios(const DeviceData& adapter) {
  static constexpr char kPartNumber[] = "113-A9402-104";
  const uint8_t* image = adapter.romImage;
  return image != nullptr && image[0] == 0x55 && image[1] == 0xAA &&
         memmem(image, 0x10000, kPartNumber, sizeof kPartNumber - 1) != nullptr;
}

int OnTheBuiltinMachine() {
  InstalledMachine m = DefaultMachine();
  if (const int failed = Initialize(m, "0x9402")) return failed;
  ToolResetAdapterEnumeration();
  if (!HasTheBuiltinVideoBios(*ToolGetNextAdapter())) {
    std::fprintf(stderr, "the adapter has not its video BIOS\n");
    return 1;
  }
  return 0;
}

int OnATx04Chip(const std::string& device) {
  InstalledMachine m(PlatformWith("{}", ListOf({AdapterEntryText(R"({"device": ")" + device + R"("})")})));
  return Initialize(m, device);
}

// _Exit: the enumerator stays built in the child, whose machine is gone.
TEST(BuiltinMachine, ToolInitializeFindsEveryEngineItDrives) {
  EXPECT_EXIT(std::_Exit(OnTheBuiltinMachine()), ::testing::ExitedWithCode(0), "");
}

TEST(BuiltinMachine, EveryGenerationTheLibraryServesOnATx04ChipToo) {
  // The first and last IDs of the library's Talmo, Quessa and Dorvo ranges.
  for (const char* device : {"0x9400", "0x941F", "0x9420", "0x943F", "0x9440", "0x947F", "0x9480", "0x94BF", "0x94C0",
                             "0x94FF", "0x9500", "0x950F", "0x953F", "0x9540", "0x955F", "0x9580", "0x9591",
                             "0x95BF", "0x95C0", "0x95FF", "0x7140", "0x72FF"}) {
    SCOPED_TRACE(device);
    EXPECT_EXIT(std::_Exit(OnATx04Chip(device)), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
