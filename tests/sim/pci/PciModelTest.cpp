// The PCI model behaves like the hardware: BAR sizing, decode through the
// bridge windows, routing of configuration cycles by bus number.

#include <gtest/gtest.h>

#include "sim/file/MachineFile.h"
#include "support/SimMachines.h"

using testing_support::InstalledMachine;
using testing_support::PlatformWith;

namespace {

class CountingFunction : public sim::PciFunction {
 public:
  using PciFunction::PciFunction;
  uint32_t BarRead(int bar, uint64_t offset, int) override { return static_cast<uint32_t>(bar << 24 | offset); }
};

InstalledMachine MachineWithAdapter() {
  return PlatformWith("{}", R"([{
    "kind": "function", "address": "01:00.0", "vendor": "0x1F3C", "device": "0x5A10", "class": "0x030000",
    "bars": [ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xC0000000" },
              { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" } ],
    "rom": { "size": "0x20000" } }])");
}

TEST(PciModel, BarSizingAndSixtyFourBitUpperHalf) {
  InstalledMachine m = MachineWithAdapter();
  sim::PciBus& pci = m->pci();
  pci.ConfigWrite(1, 0, 0x10, 0xFFFFFFFF, 4);
  pci.ConfigWrite(1, 0, 0x14, 0xFFFFFFFF, 4);
  EXPECT_EQ(pci.ConfigRead(1, 0, 0x10, 4), 0xF000000Cu);  // 256 MB, 64-bit, prefetchable
  EXPECT_EQ(pci.ConfigRead(1, 0, 0x14, 4), 0xFFFFFFFFu);
  pci.ConfigWrite(1, 0, 0x30, 0xFFFFFFFF, 4);
  EXPECT_EQ(pci.ConfigRead(1, 0, 0x30, 4), 0xFFFE0001u);  // 128 KB ROM, decode enable writable
  // Identity registers do not change.
  pci.ConfigWrite(1, 0, 0x00, 0, 4);
  EXPECT_EQ(pci.ConfigRead(1, 0, 0x00, 4), 0x5A101F3Cu);
}

TEST(PciModel, MemoryReachesABarOnlyInsideTheBridgeWindows) {
  InstalledMachine m = MachineWithAdapter();
  sim::PciBus& pci = m->pci();
  auto adapter = std::make_unique<CountingFunction>(0x1F3C, 0x5A11, 0x030000, 0);
  adapter->DefineBar(2, {sim::BarKind::Memory32, 0x20000, false, 0xFD400000});
  adapter->DefineRom(0x20000, 0);
  adapter->SetRaw(0x04, 0x2, 2);
  pci.Add(1, sim::DevFn(1, 0), std::move(adapter));

  EXPECT_EQ(m->MemoryRead(0xFD400010, 4), 0x02000010u);
  // Moved below the bridge's memory window: nothing answers.
  pci.ConfigWrite(1, sim::DevFn(1, 0), 0x18, 0xF0000000, 4);
  EXPECT_EQ(m->MemoryRead(0xF0000010, 4), 0xFFFFFFFFu);
  // The ROM decodes only with its enable bit, inside a window.
  pci.ConfigWrite(1, sim::DevFn(1, 0), 0x30, 0xFD100000, 4);
  EXPECT_EQ(m->MemoryRead(0xFD100000, 1), 0xFFu);
  pci.ConfigWrite(1, sim::DevFn(1, 0), 0x30, 0xFD100001, 4);
  EXPECT_EQ(m->MemoryRead(0xFD100004, 1), 0x04u);  // BAR 6 is the ROM: low byte of the offset
  // Memory decode off in the command register: nothing answers.
  pci.ConfigWrite(1, sim::DevFn(1, 0), 0x04, 0, 2);
  EXPECT_EQ(m->MemoryRead(0xFD100004, 1), 0xFFu);
}

// The decode is worked out ahead of the accesses: every change of a BAR, a
// window or a command register shows in the very next access.
TEST(PciModel, DecodeFollowsEveryChangeBetweenTwoAccesses) {
  InstalledMachine m = MachineWithAdapter();
  sim::PciBus& pci = m->pci();
  for (uint8_t device : {1, 2}) {
    auto function = std::make_unique<CountingFunction>(0x1F3C, 0x5A20, 0x030000, 0);
    function->DefineBar(device, {sim::BarKind::Memory32, 0x1000, false, 0xFD600000});
    function->DefineBar(4, {sim::BarKind::Io, 0x10, false, 0xE100u + device * 0x10u});
    function->SetRaw(0x04, 0x3, 2);
    pci.Add(1, sim::DevFn(device, 0), std::move(function));
  }
  // Two functions on one range: the first by bus and devfn decodes it.
  EXPECT_EQ(m->MemoryRead(0xFD600008, 4), 0x01000008u);
  pci.ConfigWrite(1, sim::DevFn(1, 0), 0x04, 0x1, 2);
  EXPECT_EQ(m->MemoryRead(0xFD600008, 4), 0x02000008u);
  EXPECT_EQ(m->PortIn(0xE113, 1), 0x03u);
  // I/O follows its BAR and the bridge's I/O window.
  pci.ConfigWrite(1, sim::DevFn(1, 0), 0x20, 0xE200, 4);
  EXPECT_EQ(m->PortIn(0xE113, 1), 0xFFu);
  EXPECT_EQ(m->PortIn(0xE204, 1), 0x04u);  // BAR 4, offset 4
  pci.ConfigWrite(0, sim::DevFn(1, 0), 0x1C, 0x00F0, 2);  // I/O window closed
  EXPECT_EQ(m->PortIn(0xE204, 1), 0xFFu);
  // The memory window narrowed below the BAR, then opened again.
  pci.ConfigWrite(0, sim::DevFn(1, 0), 0x20, 0xFD50FD00, 4);
  EXPECT_EQ(m->MemoryRead(0xFD600008, 4), 0xFFFFFFFFu);
  pci.ConfigWrite(0, sim::DevFn(1, 0), 0x20, 0xFEB0FD00, 4);
  EXPECT_EQ(m->MemoryRead(0xFD600008, 4), 0x02000008u);
}

// ECAM and the fixed regions decode before the BARs, an access that leaves a
// fixed region goes on to the BARs, and moving either shows in the next access.
TEST(PciModel, EcamAndFixedRegionsDecodeBeforeTheBars) {
  InstalledMachine m(MachineWithAdapter());
  sim::PciBus& pci = m->pci();
  auto function = std::make_unique<CountingFunction>(0x1F3C, 0x5A11, 0x030000, 0);
  function->DefineBar(2, {sim::BarKind::Memory32, 0x20000, false, 0xFD400000});
  function->SetRaw(0x04, 0x2, 2);
  pci.Add(1, sim::DevFn(1, 0), std::move(function));
  EXPECT_EQ(m->MemoryRead(0xFD400004, 2), 0x0004u);

  m->memory().Map(0xFD400000, 0x10, {[](uint64_t offset, int) { return static_cast<uint32_t>(0xAB00u | offset); }, nullptr});
  EXPECT_EQ(m->MemoryRead(0xFD400004, 2), 0xAB04u);
  EXPECT_EQ(m->MemoryRead(0xFD400010, 4), 0x02000010u);  // same page, past the region
  EXPECT_EQ(m->MemoryRead(0xFD40000E, 4), 0x0200000Eu);  // leaves the region: the BAR decodes it whole

  m->SetEcamBase(0xFD400000);
  EXPECT_EQ(m->MemoryRead(0xFD400000, 4), pci.ConfigRead(0, 0, 0x00, 4));
  EXPECT_EQ(m->MemoryRead(0xFD408010, 4), pci.ConfigRead(0, sim::DevFn(1, 0), 0x10, 4));
  m->SetEcamBase(std::nullopt);
  EXPECT_EQ(m->MemoryRead(0xFD408010, 4), 0x02008010u);
  EXPECT_EQ(m->MemoryRead(0xFD400004, 2), 0xAB04u);
}

// A port that the port bus serves goes to its range first and to the BAR
// only when the range reads all ones; writes reach both.
TEST(PciModel, PortBusAndIoBarsShareAPort) {
  InstalledMachine m(MachineWithAdapter());
  auto function = std::make_unique<CountingFunction>(0x1F3C, 0x5A11, 0x030000, 0);
  function->DefineBar(4, {sim::BarKind::Io, 0x10, false, 0xE100});
  function->SetRaw(0x04, 0x1, 2);
  m->pci().Add(1, sim::DevFn(1, 0), std::move(function));
  EXPECT_EQ(m->PortIn(0xE104, 1), 0x04u);
  uint32_t bus_value = 0xFF;
  uint32_t written = 0;
  m->ports().Map(0xE104, 1, {[&bus_value](uint64_t, int) { return bus_value; },
                             [&written](uint64_t, uint32_t value, int) { written = value; }});
  EXPECT_EQ(m->PortIn(0xE104, 1), 0x04u);  // the range reads all ones
  bus_value = 0x5A;
  EXPECT_EQ(m->PortIn(0xE104, 1), 0x5Au);
  m->PortOut(0xE104, 0x1234, 1);
  EXPECT_EQ(written, 0x34u);
}

TEST(PciModel, ConfigurationCyclesFollowTheBusNumbers) {
  InstalledMachine m = MachineWithAdapter();
  sim::PciBus& pci = m->pci();
  EXPECT_EQ(pci.ConfigRead(1, 0, 0, 2), 0x1F3Cu);
  // A bus no bridge routes is unreachable, even when a function sits there.
  pci.ConfigWrite(0, sim::DevFn(1, 0), 0x19, 0x02, 1);
  pci.ConfigWrite(0, sim::DevFn(1, 0), 0x1A, 0x02, 1);
  EXPECT_EQ(pci.ConfigRead(1, 0, 0, 2), 0xFFFFu);
}

TEST(PciModel, SecondFunctionMakesTheDeviceMultiFunction) {
  InstalledMachine m = MachineWithAdapter();
  sim::PciBus& pci = m->pci();
  EXPECT_EQ(pci.ConfigRead(1, 0, 0x0E, 1) & 0x80, 0u);
  pci.Add(1, sim::DevFn(0, 1), std::make_unique<sim::PciFunction>(0x1F3C, 0xAA10, 0x040300, 0));
  EXPECT_EQ(pci.ConfigRead(1, 0, 0x0E, 1) & 0x80, 0x80u);
}

TEST(PciModel, ConventionalFunctionsEndAt256Bytes) {
  InstalledMachine m = MachineWithAdapter();
  EXPECT_EQ(m->pci().ConfigRead(1, 0, 0x100, 4), 0xFFFFFFFFu);
  // The root port has a PCI Express capability and so 4 KB of space.
  EXPECT_EQ(m->pci().ConfigRead(0, sim::DevFn(1, 0), 0x100, 4), 0u);
}

}  // namespace
