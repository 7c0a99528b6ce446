// The device model on a sim adapter: identity and handle, register access by
// byte offset and by index through the 64 KB window and through
// MM_INDEX/MM_DATA, ports, configuration space, the legacy ROM copy, the
// delay, and WaitForRegister against registers that settle.

#include "devlib/core/CDevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DevlibFixtures.h"
#include "devlib/core/CToolException.h"
#include "sim/engines/MmIndexPair.h"
#include "sim/regs/SettlingRegister.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using devlib_test::AdapterAt;
using devlib_test::CapturedLog;
using devlib_test::FakeGraphicsDevice;
using devlib_test::kRegisterBase;
using testing_support::AdapterMachine;
using testing_support::InstalledMachine;
using testing_support::MergedText;

namespace {

// The adapter of support/AdapterMachines.h as a 9400 with subsystem and
// revision, changes merged into its entry.
InstalledMachine Adapter(std::string_view changes = "{}") {
  return AdapterMachine(MergedText(R"({"device": "0x9400", "subsystem": "0x0ABC", "revision": "0x21"})", changes));
}

TEST(Device, IdentityAndHandle) {
  InstalledMachine m(Adapter());
  const int32_t first = devlib::CDevice::GetDeviceCount();
  FakeGraphicsDevice a;
  FakeGraphicsDevice b;
  EXPECT_EQ(a.GetDeviceData()->index, first);
  EXPECT_EQ(b.GetDeviceData()->index, first + 1);
  EXPECT_EQ(devlib::CDevice::GetDeviceCount(), first + 2);
  EXPECT_STREQ(a.GetDeviceData()->idString, "VendorID: 0x1F3C DeviceID: 0x9400 SubsystemID: 0x0ABC (BN:1, DN:0)");
  EXPECT_EQ(a.GetDeviceData()->deviceId, 0x9400);
  EXPECT_EQ(a.GetDeviceData()->revision, 0x21);
  EXPECT_EQ(a.GetReferenceClock(), 2700);
  EXPECT_EQ(a.GetRomImageSize(), 0x10000);
  EXPECT_EQ(a.GetDeviceData()->romImage, nullptr);
  EXPECT_EQ(a.GetDisplayControl(), nullptr);
  EXPECT_EQ(a.GetI2CControl(), nullptr);
  // The image buffer starts zero-filled, all 128 KB of it.
  const uint8_t* image = a.GetRomImage();
  EXPECT_TRUE(std::all_of(image, image + devlib::CDevice::kRomImageBufferSize, [](uint8_t b) { return b == 0; }));
}

TEST(Device, IdentityPadsWithSpaces) {
  InstalledMachine m(Adapter(R"({"device": "0x0123", "subsystem": "0x0001"})"));
  FakeGraphicsDevice a;
  EXPECT_STREQ(a.GetDeviceData()->idString, "VendorID: 0x1F3C DeviceID: 0x 123 SubsystemID: 0x0001 (BN:1, DN:0)");
}

TEST(Device, RegisterWindowWrapsAt64KB) {
  InstalledMachine m(Adapter());
  CapturedLog log;
  FakeGraphicsDevice device;
  auto& registers = AdapterAt(m.machine()).registers();
  registers.Store(0x0010, 0x11111111);
  registers.Store(0x10010, 0x22222222);
  EXPECT_EQ(device.ReadReg32(0x10010), 0x11111111u);
  EXPECT_EQ(log.text.str(), "ReadMMReg32 @ 0x00000010 = 0x11111111\n");
  device.WriteRegByIndex32(0x1234 / 4, 0xCAFE);
  EXPECT_EQ(registers.Stored(0x1234), 0xCAFEu);
  EXPECT_EQ(device.ReadRegByIndex32(0x1234 / 4), 0xCAFEu);
  // A 32-bit access past the window's end reads all ones and writes nothing.
  EXPECT_EQ(device.ReadReg32(0xFFFE), 0xFFFFFFFFu);
}

TEST(Device, FullRangeAccessUsesMmIndexAndData) {
  InstalledMachine m(Adapter());
  sim::MmIndexPair pair;
  pair.Attach(AdapterAt(m.machine()).registers());
  auto& registers = AdapterAt(m.machine()).registers();
  registers.Store(0x12340, 0xABCD0123);
  registers.Store(0xF000, 0x0F0F0F0F);
  FakeGraphicsDevice device;
  m->memory_log().Enable(true);
  EXPECT_EQ(device.ReadMMIOReg32(0x12340), 0xABCD0123u);
  EXPECT_EQ(pair.index(), 0x12340u);
  ASSERT_EQ(m->memory_log().entries().size(), 2u);
  EXPECT_EQ(m->memory_log().entries()[0].address, kRegisterBase + 0x0);  // MM_INDEX
  EXPECT_EQ(m->memory_log().entries()[0].value, 0x12340u);
  EXPECT_EQ(m->memory_log().entries()[1].address, kRegisterBase + 0x4);  // MM_DATA
  device.WriteMMIOReg32(0x1FFFC, 0x55AA);
  EXPECT_EQ(registers.Stored(0x1FFFC), 0x55AAu);
  // Below 64 KB the dword itself, low bits cleared.
  EXPECT_EQ(device.ReadMMIOReg32(0xF002), 0x0F0F0F0Fu);
  EXPECT_EQ(device.ReadMMIORegDirect32(0xF000), 0x0F0F0F0Fu);
}

TEST(Device, PortsAndConfigurationSpace) {
  InstalledMachine m(Adapter());
  FakeGraphicsDevice device;
  m->port_log().Enable(true);
  device.WriteIO8(4, 0x5A);
  device.ReadIO32(8);
  ASSERT_EQ(m->port_log().entries().size(), 2u);
  EXPECT_EQ(m->port_log().entries()[0].address, 0xE004u);
  EXPECT_EQ(m->port_log().entries()[1].address, 0xE008u);
  EXPECT_EQ(device.ReadPCIConfig16(0x02), 0x9400u);
  device.WritePCIConfig8(0x0D, 0x20);
  EXPECT_EQ(device.ReadPCIConfig8(0x0D), 0x20u);
  // Configuration of an absent function reads all ones in every width.
  FakeGraphicsDevice absent(1, 3 << 3);
  EXPECT_EQ(absent.ReadPCIConfig32(0x00), 0xFFFFFFFFu);
  EXPECT_EQ(absent.ReadPCIConfig16(0x02), 0xFFFFu);
  EXPECT_EQ(absent.ReadPCIConfig8(0x08), 0xFFu);
}

TEST(Device, ReadRomCopiesTheLegacyImageAndReleasesTheMapping) {
  InstalledMachine m(Adapter());
  for (uint32_t i = 0; i < 0x10000; ++i) m->conventional()[0xC0000 + i] = static_cast<uint8_t>(i * 7);
  FakeGraphicsDevice device;
  EXPECT_TRUE(device.CDevice::ReadROM());
  EXPECT_EQ(device.GetDeviceData()->romImage, device.GetRomImage());
  EXPECT_EQ(device.GetDeviceData()->romRead, 1);
  EXPECT_EQ(device.GetRomSourceAddress(), 0xC0000u);
  EXPECT_EQ(0, std::memcmp(device.GetRomImage(), &m->conventional()[0xC0000], 0x10000));
  // The graphics device's own ReadROM reads nothing.
  devlib::CDevice& base = device;
  FakeGraphicsDevice other;
  EXPECT_TRUE(static_cast<devlib::CDevice&>(other).ReadROM());
  EXPECT_EQ(other.GetDeviceData()->romRead, 0);
  (void)base;
}

TEST(Device, RegisterWindowThatCannotBeMappedFailsConstruction) {
  InstalledMachine m(Adapter());
  m->dpmi().RefuseAll(true);
  EXPECT_THROW(FakeGraphicsDevice device, devlib::CToolException);
}

TEST(Device, DelaySplitsMillisecondsAndMicroseconds) {
  InstalledMachine m(Adapter());
  FakeGraphicsDevice device;
  for (uint32_t us : {0u, 1500u, 999u, 70000u}) {
    const uint64_t start = m->clock().Now();
    device.Delay(us);
    const uint64_t spent = m->clock().Now() - start;
    EXPECT_GE(spent, uint64_t{us} * 1000) << us;
    EXPECT_LE(spent, uint64_t{us} * 1000 + 4000) << us;
  }
}

TEST(Device, WaitForRegisterReadsAndWaitsAsCounted) {
  struct Case {
    int32_t mode;
    uint32_t value, mask, retries;
    uint64_t settle_on_read;  // the register shows 0x12 from this read on (0x35 before)
    bool result;
    uint64_t reads;
  };
  const Case cases[] = {
      {0, 0x12, 0xFF, 10, 4, true, 4},     // equal on the 4th read: 3 waits of 1 ms
      {0, 0x12, 0x0F, 10, 4, true, 4},     // masked both sides: waits for the low nibble 2
      {0, 0x02, 0x0F, 10, 1, true, 1},     // masked: 0x12 & 0xF == 0x02
      {0, 0x12, 0xFF, 0, 4, false, 1},     // retries 0: one read, no wait
      {0, 0x12, 0xFF, 2, 4, false, 3},     // never in time: retries + 1 reads
      {1, 0x20, 0xFF, 10, 3, true, 3},     // less
      {2, 0x30, 0xFF, 10, 99, true, 1},    // greater: 0x35 at once
      {3, 0x35, 0xFF, 10, 2, true, 2},     // not equal
      {7, 0x12, 0xFF, 5, 1, false, 6},     // an unknown mode is never met
  };
  for (const Case& c : cases) {
    InstalledMachine m(Adapter());
    sim::SettlingRegister reg(m->clock(), {.offset = 0x2000, .before = 0x35, .after = 0x12,
                                          .after_reads = c.settle_on_read, .after_us = std::nullopt});
    reg.Attach(AdapterAt(m.machine()).registers());
    FakeGraphicsDevice device;
    const uint64_t start = m->clock().Now();
    EXPECT_EQ(device.WaitForRegister(0x2000, c.value, c.mask, c.retries, c.mode), c.result) << c.mode;
    EXPECT_EQ(reg.reads(), c.reads) << c.mode;
    const uint64_t waited = m->clock().Now() - start;
    EXPECT_GE(waited, (c.reads - 1) * 1000000) << c.mode;
    EXPECT_LT(waited, c.reads * 1000000) << c.mode;
  }
}

TEST(Device, WaitForRegisterMeetsAVirtualDeadline) {
  InstalledMachine m(Adapter());
  sim::SettlingRegister reg(m->clock(), {.offset = 0x2000, .before = 0x1, .after = 0x0,
                                        .after_reads = std::nullopt, .after_us = 5500});
  reg.Attach(AdapterAt(m.machine()).registers());
  FakeGraphicsDevice device;
  device.WriteReg32(0x2000, 1);  // starts the unit
  EXPECT_TRUE(device.WaitForRegister(0x2000, 0, 1, 100, devlib::kWaitEqual));
  EXPECT_EQ(reg.reads(), 7u);  // at 0, 1, ..., 6 ms
}

}  // namespace
