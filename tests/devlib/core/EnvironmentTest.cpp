// The environment and factory: one factory, traces before the environment
// exists dropped, the hexadecimal manipulator's sticky settings, and the
// physical-memory copy of the access object releasing its mapping.

#include "devlib/core/CEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "devlib/core/COSDepFactory.h"
#include "devlib/core/HexManipulator.h"
#include "support/SimMachines.h"

using testing_support::InstalledMachine;
using testing_support::PlatformWith;

namespace {

TEST(Environment, OneFactoryAndNoTraceWithoutEnvironment) {
  EXPECT_EQ(devlib::GetOSDepFactory(), devlib::GetOSDepFactory());
  ASSERT_EQ(devlib::GetEnvironment(), nullptr);
  devlib::LogStream() << "dropped " << devlib::HexManipulator << 42 << std::endl;
  devlib::FlushLog();
}

TEST(Environment, HexManipulatorSticksButForTheWidth) {
  std::ostringstream out;
  out << devlib::HexManipulator << 0xAB << " " << 255 << " " << devlib::LogHex4 << 0x1F;
  EXPECT_EQ(out.str(), "000000AB FF 001F");
}

TEST(DeviceAccess, PhysicalMemoryCopyReleasesItsMapping) {
  InstalledMachine m = PlatformWith();
  auto access = devlib::GetOSDepFactory()->CreateDeviceAccess(0, 0, 0);
  uint32_t bytes[4] = {};
  const size_t before = m->dpmi().made();
  // ACPI tables live in RAM at 0x7FFE0000: the RSDT's signature.
  EXPECT_TRUE(access->ReadPhysicalMemory(0x7FFE0000, sizeof bytes, bytes));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "RSDT");
  EXPECT_EQ(m->dpmi().made(), before + 1);
  EXPECT_EQ(m->dpmi().active(), 0u);
  m->dpmi().RefuseAll(true);
  EXPECT_FALSE(access->ReadPhysicalMemory(0x7FFE0000, sizeof bytes, bytes));
  EXPECT_EQ(bytes[0], 0xFFFFFFFFu);
}

TEST(DeviceAccess, PhysicalMemoryCopyMovesDwordsThenTheLastBytes) {
  InstalledMachine m = PlatformWith();
  for (uint8_t i = 0; i < 8; ++i) m->conventional()[0x500 + i] = static_cast<uint8_t>(i + 1);
  auto access = devlib::GetOSDepFactory()->CreateDeviceAccess(0, 0, 0);
  uint8_t bytes[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  const uint64_t before = m->calls().memory;
  EXPECT_TRUE(access->ReadPhysicalMemory(0x500, 7, bytes));
  EXPECT_EQ(m->calls().memory - before, 4u);  // one dword, three bytes
  const uint8_t expected[8] = {1, 2, 3, 4, 5, 6, 7, 0xEE};
  EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), std::begin(expected)));
}

}  // namespace
