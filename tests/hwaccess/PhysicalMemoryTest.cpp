// Physical windows: the first megabyte directly, above it through the DPMI
// host; the process-wide debug helpers.

#include "hwaccess/PhysicalMemory.h"

#include <gtest/gtest.h>

#include "support/SimMachines.h"
#include "support/TempDir.h"

using testing_support::InstalledMachine;
using testing_support::PlatformWith;

namespace {

// The first megabyte needs no mapping. Byte 0xFFFFF, the last one below 1 MB, is read through the
// window as the test stored it in conventional memory.
TEST(PhysicalMemory, FirstMegabyteIsReachedWithoutAMapping) {
  InstalledMachine m = PlatformWith();
  m->conventional()[0xFFFFF] = 0x5A;
  const platform::PhysWindow top = MapPhysicalAddress(0xFFFFF, 1);
  ASSERT_TRUE(top);
  EXPECT_EQ(top.Read8(0), 0x5A);
  // A range that starts below 1 MB and runs past it is still direct.
  const platform::PhysWindow across = MapPhysicalAddress(0xFFFF0, 0x100);
  EXPECT_TRUE(across);
  // made() stays zero even for the window at 0xFFFF0 of 0x100 bytes, which ends at 0x1000F0, 0xF0
  // bytes past 1 MB: only the start address decides whether the DPMI host is involved.
  EXPECT_EQ(m->dpmi().made(), 0u);
  UnmapPhysicalAddress(top);
  UnmapPhysicalAddress(across);
  EXPECT_EQ(m->dpmi().active(), 0u);
}

// 0x100000 is the first address that goes through the host: one mapping is made, and it stays
// active until UnmapPhysicalAddress releases it.
TEST(PhysicalMemory, AboveOneMegabyteGoesThroughTheHost) {
  InstalledMachine m = PlatformWith();
  const platform::PhysWindow window = MapPhysicalAddress(0x100000, 0x1000);
  ASSERT_TRUE(window);
  EXPECT_EQ(m->dpmi().made(), 1u);
  EXPECT_EQ(m->dpmi().active(), 1u);
  UnmapPhysicalAddress(window);
  EXPECT_EQ(m->dpmi().active(), 0u);
}

TEST(PhysicalMemory, RefusedMappingIsInvalid) {
  // The host refuses 0xFD000000 only, so that request yields an invalid window while 0xFE000000
  // still maps.
  InstalledMachine m = PlatformWith(R"({"dpmi": {"refuse": ["0xFD000000"]}})");
  EXPECT_FALSE(MapPhysicalAddress(0xFD000000, 0x20000));
  EXPECT_TRUE(MapPhysicalAddress(0xFE000000, 0x20000));
}

// The window covers offsets 0x00 to 0x0F. An 8-bit access at 0x10 or a 32-bit read at 0x0E (bytes
// 0x0E to 0x11) runs past it: reads give all ones and writes fail without touching memory. A
// 16-bit write at 0x0E fits exactly.
TEST(PhysicalMemory, AccessOutsideTheWindowTouchesNothing) {
  InstalledMachine m = PlatformWith();
  const platform::PhysWindow window = MapPhysicalAddress(0x1000, 0x10);
  m->conventional()[0x1010] = 0x11;
  EXPECT_EQ(window.Read8(0x10), 0xFF);
  EXPECT_EQ(window.Read32(0x0E), 0xFFFFFFFFu);
  EXPECT_FALSE(window.Write8(0x10, 0x22));
  EXPECT_EQ(m->conventional()[0x1010], 0x11);
  uint8_t block[4];
  EXPECT_FALSE(window.ReadBlock(0x0E, block, 4));
  EXPECT_TRUE(window.Write16(0x0E, 0xBEEF));
  // 0xBE, the high byte of 0xBEEF, lands at 0x100F, the window's offset 0x0F, so words are stored
  // low byte first.
  EXPECT_EQ(m->conventional()[0x100F], 0xBE);
}

// The setter returns the previous level: 0, then 3. A message prints only if its level is at most
// the threshold. Each print returns the characters written: "one 1\n" and "three\n" are 6 each,
// and suppressed messages return 0.
TEST(GlobalDebug, ThresholdDecidesWhatPrints) {
  InstalledMachine m = PlatformWith();
  testing_support::TempDir dir;
  const std::string file = (dir / "debug.log").string();
  GlobalSetDebugFile(file.c_str());
  EXPECT_EQ(GlobalSetDebugLevel(3), 0u);
  EXPECT_EQ(GlobalDebugPrint(1, "one %d\n", 1), 6);
  EXPECT_EQ(GlobalDebugPrint(3, "three\n"), 6);
  EXPECT_EQ(GlobalDebugPrint(4, "four\n"), 0);
  EXPECT_EQ(GlobalSetDebugLevel(0), 3u);
  EXPECT_EQ(GlobalDebugPrint(1, "silent\n"), 0);
  GlobalSetDebugFile(nullptr);
  EXPECT_EQ(dir.Read("debug.log"), "one 1\nthree\n");
}

// The clock counts a millionth of a millisecond, so a 250 ms delay must advance it by at least
// 250,000,000.
TEST(GlobalDebug, DelayAdvancesVirtualTime) {
  InstalledMachine m = PlatformWith();
  const uint64_t before = m->clock().Now();
  GlobalDelay(250);
  EXPECT_GE(m->clock().Now() - before, 250000000u);
}

}  // namespace
