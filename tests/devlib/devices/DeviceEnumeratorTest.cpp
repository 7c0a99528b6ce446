// The enumerator's aperture decoding, checked against the machine file: a
// 32-bit BAR layout (the memory aperture and the register window passed on
// as read, the I/O base from 0x14) and a 64-bit one (both masked to 64 KB,
// the memory aperture's upper half from 0x14, the I/O base from 0x20). The
// enumerator is the process's, so the scenario runs in a process of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "FamilyMachines.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/Tool.h"
#include "support/SimMachines.h"

using devlib_test::FamilyAdapterText;
using testing_support::InstalledMachine;
using testing_support::ListOf;

namespace {

constexpr const char* k32BitLayout = R"({"bars": [
    {"index": 0, "kind": "mem32", "size": "0x1000000", "prefetchable": true, "address": "0xC0000000"},
    {"index": 1, "kind": "io", "size": "0x100", "address": "0xE000"},
    {"index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000"}]})";

constexpr const char* k64BitLayout = R"({"bars": [
    {"index": 0, "kind": "mem64", "size": "0x1000000", "prefetchable": true, "address": "0x1C1000000"},
    {"index": 2, "kind": "mem64", "size": "0x20000", "address": "0xFD100000"},
    {"index": 4, "kind": "io", "size": "0x100", "address": "0xE100"}]})";

struct Expected {
  uint64_t memory;
  uint64_t registers;
  uint16_t io;
};

// The difference on standard error; 0 when everything held.
int ApertureScenario() {
  InstalledMachine m(testing_support::PlatformWith("{}", ListOf({FamilyAdapterText("dorvo", 0x7142, 0, k32BitLayout),
                                                                   FamilyAdapterText("talmo", 0x9400, 1, k64BitLayout)})));
  char text[256] = "";
  if (ToolInitialize(text) != 1) {
    std::fprintf(stderr, "ToolInitialize: %s\n", text);
    return 1;
  }
  const Expected expected[] = {
      // A 32-bit BAR is passed on as read: the prefetchable flag (bit 3)
      // stays in the memory aperture.
      {0xC0000008, 0xFD000000, 0xE000},
      {0x1C1000000, 0xFD100000, 0xE100},
  };
  devlib::DeviceList& list = *devlib::GetDeviceList();
  if (list.size() != 2) {
    std::fprintf(stderr, "%zu devices\n", list.size());
    return 1;
  }
  for (size_t i = 0; i < 2; ++i) {
    const devlib::CGraphicsDevice& device = list[i];
    if (device.GetMemoryBase() != expected[i].memory || device.GetRegisterBase() != expected[i].registers ||
        device.GetIOBase() != expected[i].io) {
      std::fprintf(stderr, "adapter %zu: memory %llX, registers %llX, I/O %X\n", i,
                   static_cast<unsigned long long>(device.GetMemoryBase()),
                   static_cast<unsigned long long>(device.GetRegisterBase()), device.GetIOBase());
      return 1;
    }
  }
  return 0;
}

TEST(DeviceEnumerator, AperturesAreDecodedFrom32BitAnd64BitBars) {
  // _Exit: the enumerator stays built in the child, whose machine is gone.
  EXPECT_EXIT(std::_Exit(ApertureScenario()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
