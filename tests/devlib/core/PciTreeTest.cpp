// The PCI device tree on sim topologies: what the scan finds and skips, the
// tree through the bridges, multi-function chains, the ISA bridge's legacy
// I/O base, the dump, BAR sizing, the bridge registers and the setters that
// leave pending status alone.

#include "devlib/core/CPCIDeviceManager.h"

#include <gtest/gtest.h>

#include "PciTreeSupport.h"
#include "devlib/core/CPlatformService.h"
#include "devlib/core/HexField.h"
#include "support/SimMachines.h"

using pci_tree_support::LogCapture;
using pci_tree_support::Topology;
using testing_support::InstalledMachine;
using testing_support::ListOf;
using testing_support::PlatformText;
using testing_support::PlatformWith;
using testing_support::WithEntryChanged;

namespace {

// Formats a device as bus:device.function in upper-case hex, so bus 1, device 0, function 1 gives
// "01:00.1". A null device gives "none", so a device the scan did not find shows up in the failure
// message instead of being dereferenced.
std::string Address(const devlib::CPCIDevice* device) {
  if (device == nullptr) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%02X:%02X.%X", device->GetBus(), device->GetDevice(), device->GetFunction());
  return text;
}

// Lists the children's addresses in the order GetChildren holds them. The static_cast relies on
// every child node in these trees being a CPCIDevice.
std::vector<std::string> Children(const devlib::CPCIDevice* device) {
  std::vector<std::string> children;
  for (const devlib::CPCIDeviceNode* child : device->GetChildren()) {
    children.push_back(Address(static_cast<const devlib::CPCIDevice*>(child)));
  }
  return children;
}

// Members are built in the order they are declared. So log_ is installed before the machine and
// the manager, and the scan in the constructor body writes its trace into it;
// TracesTheScanAndTheBridgesItRefuses reads that trace afterwards.
class PciTree : public testing::Test {
 protected:
  PciTree() : machine_(Topology()) { manager_.DetectDevices(); }
  devlib::CPCIDevice* Find(uint8_t bus, uint8_t device, uint8_t function) {
    return manager_.FindDevice(bus, device, function);
  }

  LogCapture log_;
  InstalledMachine machine_;
  devlib::CPCIDeviceManagerFerrun manager_;
};

// The expected list is ordered by bus, then device, then function. The maker's 00:08.0 is missing
// from it. 82:00.0 on bus 130 is also missing, even though its bridge 00:05.0 is listed.
TEST_F(PciTree, ScanSkipsTheBridgeLinkAndBusesPast127) {
  std::vector<std::string> listed;
  for (const auto& device : manager_.GetDevices()) listed.push_back(Address(device.get()));
  EXPECT_EQ(listed, (std::vector<std::string>{"00:00.0", "00:01.0", "00:02.0", "00:02.2", "00:02.5", "00:03.0",
                                              "00:04.0", "00:05.0", "00:1F.0", "01:00.0", "01:00.1", "01:01.0",
                                              "02:00.0"}));
  EXPECT_EQ(Find(0, 8, 0), nullptr);
  EXPECT_EQ(Find(0x82, 0, 0), nullptr);
  // GetDevices()[0] is the host bridge 00:00.0, which reports the type 0 name. The root port is a
  // type 1 device, and so is the bridge at 00:03.0, which the dynamic_cast checks.
  EXPECT_EQ(manager_.GetDevices()[0]->GetTypeName(), "PCI_DEVICE_TYPE_0");
  EXPECT_EQ(Find(0, 1, 0)->GetTypeName(), "PCI_DEVICE_TYPE_1");
  EXPECT_NE(dynamic_cast<devlib::CPCIDeviceType1*>(Find(0, 3, 0)), nullptr);
}

// The root is the host bridge. Three bridges end up with no children: 00:04.0 (secondary bus 0),
// 00:05.0 (bus 0x82, which the scan skips) and 01:01.0 (whose secondary bus is its own bus 1).
TEST_F(PciTree, TreeFollowsTheSecondaryBuses) {
  EXPECT_EQ(manager_.GetRoot(), Find(0, 0, 0));
  EXPECT_EQ(Children(Find(0, 0, 0)), (std::vector<std::string>{"00:01.0", "00:02.0", "00:02.2", "00:02.5",
                                                                "00:03.0", "00:04.0", "00:05.0", "00:1F.0"}));
  EXPECT_EQ(Children(Find(0, 1, 0)), (std::vector<std::string>{"01:00.0", "01:00.1", "01:01.0"}));
  EXPECT_EQ(Children(Find(0, 3, 0)), (std::vector<std::string>{"02:00.0"}));
  for (auto [bus, device] : {std::pair{0, 4}, {0, 5}, {1, 1}}) {
    EXPECT_TRUE(Find(bus, device, 0)->GetChildren().empty()) << bus << ":" << device;
  }
  // A function's parent is the bridge whose secondary bus it sits on. The host bridge at the top
  // has no parent.
  EXPECT_EQ(Find(1, 0, 1)->GetParent(), Find(0, 1, 0));
  EXPECT_EQ(Find(0, 1, 0)->GetParent(), Find(0, 0, 0));
  EXPECT_EQ(Find(0, 0, 0)->GetParent(), nullptr);
}

// Functions of one device are linked in ascending order and absent numbers are skipped, so 00:02
// runs 0 → 2 → 5. The last function in a chain, and a single-function device such as the root
// port, give null.
TEST_F(PciTree, MultiFunctionDevicesAreChainedInOrder) {
  EXPECT_EQ(Address(Find(0, 2, 0)->GetNextFunction()), "00:02.2");
  EXPECT_EQ(Address(Find(0, 2, 2)->GetNextFunction()), "00:02.5");
  EXPECT_EQ(Find(0, 2, 5)->GetNextFunction(), nullptr);
  EXPECT_EQ(Address(Find(1, 0, 0)->GetNextFunction()), "01:00.1");
  EXPECT_EQ(Find(0, 1, 0)->GetNextFunction(), nullptr);
}

// The topology gives the ISA bridge at 00:1F.0 a pm_base of 0x800. That same value comes back as
// the legacy I/O base.
TEST_F(PciTree, IsaBridgeGivesTheLegacyIoBase) {
  EXPECT_EQ(Address(manager_.GetIsaBridge()), "00:1F.0");
  EXPECT_EQ(manager_.GetLegacyIoBase(), 0x800u);
}

// Each patch replaces 00:1f.0 on a fresh machine. The first keeps an isa_bridge with a null
// pm_base; the second puts a plain function there. Both leave the base at 0xFFFF.
TEST(PciTreeIsaBridge, BaseWithoutItsEnableBitOrWithoutBridgeStaysUnknown) {
  LogCapture log;
  for (const char* patch : {R"({ "kind": "isa_bridge", "address": "00:1f.0", "pm_base": null })",
                            R"({ "kind": "function", "address": "00:1f.0", "vendor": "0x8086", "device": "0x2918" })"}) {
    InstalledMachine m(testing_support::MachineOfText(testing_support::WithEntryReplaced(PlatformText(), "00:1f.0", patch)));
    devlib::CPCIDeviceManagerFerrun manager;
    manager.DetectDevices();
    EXPECT_EQ(manager.GetLegacyIoBase(), 0xFFFFu) << patch;
  }
}

// Each line only has to appear somewhere in the scan's trace. Order is not checked, so other trace
// lines may come between them.
TEST_F(PciTree, TracesTheScanAndTheBridgesItRefuses) {
  const std::string trace = log_.Take();
  for (const char* line : {
           "CPCIDeviceManager::DetectDevices\n",
           "CPCIDeviceManager::VALID PCI DEVICE = 0x9400, ven = 0x1F3C, bn = 0x01, dn = 0x00, fn = 0x00, class = "
           "0x03, Type = 0x00\n",
           "CPCIDeviceManager::BuildDeviceTree() - invalid secondary busnumber in Type 1 device at "
           "(0x00,0x04,0x00)\n",
           "CPCIDeviceManager::BuildDeviceTree() - secondary bus 0x01 of (0x01,0x01,0x00) is upstream, ignoring\n",
           "Adding Child: BN = 2, DN = 0, FN = 0, VENDOR_ID = 0x1F3C, DEVICE_ID = 0x9401\n",
           "CPCIDeviceManager::BuildDeviceTree - build subtree for node BN(0x00), DN(0x03), FN(0x00)\n",
           "CPCIDeviceManager::GetMultiFunctionLink - add sibling BN(0x00), DN(0x02), FN(0x02) to BN(0x00), "
           "DN(0x02), FN(0x00)\n",
           "== Current Device Tree Dump Completed ==\n",
       }) {
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  }
}

// The first Take drops the scan's trace, so only the dump is compared. A node with children prints
// as BRIDGE NODE, followed by its subtree indented four more dots. A bridge without children, such
// as 00:04.0, prints as CHILD NODE. In the root port's LINK_CAP, 0x01000D02, port number 1 sits in
// bits 31:24, width 16 in bits 9:4 (0x100) and speed 2 in bits 3:0.
TEST_F(PciTree, DumpListsEveryNodeWithItsLink) {
  log_.Take();
  manager_.DumpDeviceTree(manager_.GetRoot());
  EXPECT_EQ(log_.Take(),
            "BRIDGE NODE(1): BN = 0x00, DN = 0x00, FN = 0x00, VENDOR = 0x8086, DEVICE = 0x29C0\n"
            "....BRIDGE NODE(2): BN = 0x00, DN = 0x01, FN = 0x00, VENDOR = 0x8086, DEVICE = 0x29C1\n"
            "....*** PCIE CAPS exist, LINK_CAP = 0x01000D02\n"
            "........CHILD NODE(2): BN = 0x01, DN = 0x00, FN = 0x00, VENDOR = 0x1F3C, DEVICE = 0x9400\n"
            "........*** PCIE CAPS exist, LINK_CAP = 0x00000D02\n"
            "........CHILD NODE(2): BN = 0x01, DN = 0x00, FN = 0x01, VENDOR = 0x1F3C, DEVICE = 0xAA30\n"
            "........CHILD NODE(2): BN = 0x01, DN = 0x01, FN = 0x00, VENDOR = 0x8086, DEVICE = 0x1111\n"
            "....CHILD NODE(1): BN = 0x00, DN = 0x02, FN = 0x00, VENDOR = 0x8086, DEVICE = 0x2930\n"
            "....CHILD NODE(1): BN = 0x00, DN = 0x02, FN = 0x02, VENDOR = 0x8086, DEVICE = 0x2932\n"
            "....CHILD NODE(1): BN = 0x00, DN = 0x02, FN = 0x05, VENDOR = 0x8086, DEVICE = 0x2935\n"
            "....BRIDGE NODE(2): BN = 0x00, DN = 0x03, FN = 0x00, VENDOR = 0x10B5, DEVICE = 0x8111\n"
            "........CHILD NODE(2): BN = 0x02, DN = 0x00, FN = 0x00, VENDOR = 0x1F3C, DEVICE = 0x9401\n"
            "....CHILD NODE(1): BN = 0x00, DN = 0x04, FN = 0x00, VENDOR = 0x8086, DEVICE = 0x2222\n"
            "....CHILD NODE(1): BN = 0x00, DN = 0x05, FN = 0x00, VENDOR = 0x8086, DEVICE = 0x3333\n"
            "....CHILD NODE(1): BN = 0x00, DN = 0x1F, FN = 0x00, VENDOR = 0x8086, DEVICE = 0x2918\n");
}

// A bridge that leads back to its own bus or an ancestor's gets no children;
// the rest of the tree is built.
TEST(PciTreeLoops, BridgesBackUpstreamGetNoChildren) {
  // For each secondary value, 03:01.0 points back to an upstream bus: 1 (two levels up), 2 (its
  // parent's bus) or 3 (its own bus). It must get no children, while 01:00.0 and 02:00.0 keep
  // their subtrees. The root port's subordinate bus is raised to 3 so that buses 2 and 3 lie below
  // it.
  LogCapture log;
  for (const char* secondary : {"1", "3", "2"}) {
    const std::vector<std::string> entries{
             R"({ "kind": "bridge", "address": "01:00.0", "primary": 1, "secondary": 2, "subordinate": 3 })",
             R"({ "kind": "bridge", "address": "02:00.0", "primary": 2, "secondary": 3 })",
             R"({ "kind": "function", "address": "03:00.0", "vendor": "0x1F3C", "device": "0x9400" })",
             std::string(R"({ "kind": "bridge", "address": "03:01.0", "primary": 3, "secondary": )") + secondary +
                 " }",
    };
    InstalledMachine m(testing_support::MachineOfText(
        WithEntryChanged(PlatformText("{}", ListOf(entries)), "00:01.0", R"({ "subordinate": 3 })")));
    devlib::CPCIDeviceManagerFerrun manager;
    // ASSERT stops a case whose scan fails, before the lookups below dereference anything.
    ASSERT_TRUE(manager.DetectDevices());
    devlib::CPCIDevice* loop = manager.FindDevice(3, 1, 0);
    ASSERT_NE(loop, nullptr) << secondary;
    EXPECT_TRUE(loop->GetChildren().empty()) << secondary;
    EXPECT_EQ(Children(manager.FindDevice(2, 0, 0)), (std::vector<std::string>{"03:00.0", "03:01.0"})) << secondary;
    EXPECT_EQ(Children(manager.FindDevice(1, 0, 0)), std::vector<std::string>{"02:00.0"}) << secondary;
  }
}

// The accessor returns one shared manager. The first ClearDevices drops whatever an earlier test
// left behind, so the lookup here sees the first machine.
TEST(PciTreeManager, SingletonScansOnceUntilCleared) {
  LogCapture log;
  InstalledMachine first(Topology());
  devlib::CPCIDeviceManager* manager = devlib::GetPCIDeviceManager();
  manager->ClearDevices();
  manager = devlib::GetPCIDeviceManager();
  EXPECT_EQ(devlib::GetPCIDeviceManager(), manager);
  EXPECT_EQ(Address(manager->FindDevice(2, 0, 0)), "02:00.0");
  {
    // Installing another machine does not rescan: the cleared-and-rescanned state from the first
    // machine stays until ClearDevices. After clearing, root and ISA bridge are null. A lookup
    // through the accessor then finds no 02:00.0, which the second machine lacks, and the base
    // reads 0x400.
    InstalledMachine second(PlatformWith());
    EXPECT_EQ(Address(devlib::GetPCIDeviceManager()->FindDevice(2, 0, 0)), "02:00.0");  // not refreshed
    manager->ClearDevices();
    EXPECT_EQ(manager->GetRoot(), nullptr);
    EXPECT_EQ(manager->GetIsaBridge(), nullptr);
    EXPECT_EQ(devlib::GetPCIDeviceManager()->FindDevice(2, 0, 0), nullptr);
    EXPECT_EQ(manager->GetLegacyIoBase(), 0x400u);
  }
  // Cleared again so that later tests do not inherit devices from the second machine.
  manager->ClearDevices();
}

// BAR sizing on the live function: the n-th BAR of at least the minimum size.
TEST(PciTreeBars, SizesCountOnlyBarsOfTheMinimumSize) {
  LogCapture log;
  // Each case gives the BAR list of function 01:00.0, the index n asked for and the size expected.
  // In the seventh case the 64-bit BAR at index 0 also uses slot 1. That makes index 2 the second
  // BAR, n = 1, sized 0x20000. The last case needs the upper dword, since 0x200000000 does not fit
  // in 32 bits.
  struct Case {
    const char* bars;
    uint32_t n;
    uint64_t size;
  } cases[] = {
      {R"([ { "index": 1, "kind": "mem32", "size": "0x1000", "address": "0xFD000000" } ])", 0, 0x1000},
      {R"([ { "index": 1, "kind": "mem32", "size": "0x1000", "address": "0xFD000000" } ])", 5, 128},
      // The memory probe leaves bits 0-6 clear: a smaller memory BAR sizes as 128.
      {R"([ { "index": 0, "kind": "mem32", "size": "0x40", "address": "0xFD000000" } ])", 0, 128},
      {R"([ { "index": 0, "kind": "io", "size": "0x20", "address": "0xE000" },
            { "index": 1, "kind": "mem32", "size": "0x1000", "address": "0xFD000000" } ])", 0, 0x20},
      {R"([ { "index": 0, "kind": "io", "size": "0x20", "address": "0xE000" },
            { "index": 1, "kind": "mem32", "size": "0x1000", "address": "0xFD000000" } ])", 1, 0x1000},
      {R"([ { "index": 0, "kind": "io", "size": "0x20", "address": "0xE000" } ])", 3, 4},
      {R"([ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xC0000000" },
            { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" } ])", 1, 0x20000},
      {R"([ { "index": 0, "kind": "mem64", "size": "0x200000000", "prefetchable": true, "address": "0x400000000" } ])",
       0, 0x200000000},
  };
  for (const Case& c : cases) {
    InstalledMachine m(PlatformWith(
        "{}", ListOf({R"({ "kind": "function", "address": "01:00.0", "vendor": "0x1F3C", "device": "0x9400",
                           "class": "0x030000", "bars": )" +
                     std::string(c.bars) + " }"})));
    // Snapshot of bytes 0x10 to 0x27, the six BAR registers. Sizing writes probe values into them,
    // and the loop below checks every byte is back as it was.
    const std::vector<uint8_t> before = [&] {
      std::vector<uint8_t> bytes;
      for (uint16_t reg = 0x10; reg < 0x28; ++reg) bytes.push_back(static_cast<uint8_t>(m->pci().ConfigRead(1, 0, reg, 1)));
      return bytes;
    }();
    // The device is built directly at 01:00.0 on the installed machine, not through a manager
    // scan.
    devlib::CPCIDeviceType0 device(1, 0, 0);
    EXPECT_EQ(device.GetBarSize(c.n), c.size) << c.bars << " n=" << c.n;
    for (uint16_t reg = 0x10; reg < 0x28; ++reg) {
      EXPECT_EQ(m->pci().ConfigRead(1, 0, reg, 1), before[reg - 0x10]) << "BAR byte " << reg << " restored";
    }
  }
}

// The recorded index counts valid BARs, not register slots. The offset is 0x10 plus 4 per slot:
// slot 3 gives 0x1C and slot 4 gives 0x20. The mem64 value is 0xC0000000 plus 0xC (bit 3
// prefetchable, bits 2:1 = 2 for 64-bit). The I/O value 0xE001 carries bit 0, the I/O marker.
TEST(PciTreeBars, TypeZeroRecordsItsBars) {
  LogCapture log;
  InstalledMachine m(PlatformWith("{}", R"([{
      "kind": "function", "address": "01:00.0", "vendor": "0x1F3C", "device": "0x9400", "class": "0x030000",
      "bars": [ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xC0000000" },
                { "index": 3, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" },
                { "index": 4, "kind": "io", "size": "0x100", "address": "0xE000" } ] }])"));
  devlib::CPCIDeviceType0 device(1, 0, 0);
  ASSERT_EQ(device.GetBarCount(), 3u);
  EXPECT_EQ(device.GetBarValue(0), 0xC000000Cu);
  EXPECT_EQ(device.GetBarOffset(1), 0x1Cu);
  EXPECT_EQ(device.GetBarValue(2), 0xE001u);
  EXPECT_EQ(log.Take(),
            "VALID_BAR 0 : BAR = 0x00000000C000000C, offset = 0x00000010\n"
            "VALID_BAR 1 : BAR = 0x00000000FD000000, offset = 0x0000001C\n"
            "VALID_BAR 2 : BAR = 0x000000000000E001, offset = 0x00000020\n");
}

// Status bits 15, 13 and 8 are set directly in the simulated function. The setters then change the
// command word, and the status must still hold those bits afterwards. Status error bits are
// write-one-to-clear, so writing the status back would clear them. The command word 0x0543 has
// bits 0, 1, 6, 8 and 10 set and bus master (bit 2) clear.
TEST_F(PciTree, CommandSettersKeepPendingStatus) {
  sim::PciBus& pci = machine_->pci();
  devlib::CPCIDevice* adapter = Find(1, 0, 0);
  pci.Find(1, 0)->SetRaw(0x06, pci.Find(1, 0)->Raw(0x06, 2) | 0xA100, 2);  // parity, master abort
  adapter->SetBusMasterEnable(false);
  adapter->SetSERREnable(true);
  adapter->SetParityErrorResponse(true);
  adapter->SetInterruptDisable(true);
  EXPECT_FALSE(adapter->GetBusMasterEnable());
  EXPECT_TRUE(adapter->GetSERREnable() && adapter->GetParityErrorResponse() && adapter->GetInterruptDisable());
  EXPECT_EQ(pci.ConfigRead(1, 0, 0x04, 2), 0x0543u);
  EXPECT_EQ(pci.ConfigRead(1, 0, 0x06, 2) & 0xF900, 0xA100u);
}

// The memory base keeps only address bits 31:20, so 0xFC123456 reads back as 0xFC100000. The limit
// reads back with its low 20 bits set. Writing the bridge control at 0x3E must leave the interrupt
// line at 0x3C, in the same dword, untouched.
TEST_F(PciTree, BridgeRegisters) {
  auto* bridge = dynamic_cast<devlib::CPCIDeviceType1*>(Find(0, 3, 0));
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(bridge->GetPrimaryBus(), 0);
  EXPECT_EQ(bridge->GetSecondaryBus(), 2);
  EXPECT_EQ(bridge->GetSubordinateBus(), 2);
  EXPECT_EQ(bridge->SetMemoryBase(0xFC123456), 1);
  bridge->SetMemoryLimit(0xFCFFFFFF);
  EXPECT_EQ(bridge->GetMemoryBase(), 0xFC100000u);
  EXPECT_EQ(bridge->GetMemoryLimit(), 0xFCFFFFFFu);
  bridge->SetPrefetchableBase(0xB0000000);
  bridge->SetPrefetchableLimit(0xBFFFFFFF);
  EXPECT_EQ(bridge->GetPrefetchableBase(), 0xB0000000u);
  EXPECT_EQ(bridge->GetPrefetchableLimit(), 0xBFFFFFFFu);
  machine_->pci().ConfigWrite(0, sim::DevFn(3, 0), 0x3C, 0x0B, 1);  // interrupt line
  bridge->SetBridgeControl(0x0008);
  EXPECT_EQ(bridge->GetBridgeControl(), 0x0008);
  EXPECT_EQ(machine_->pci().ConfigRead(0, sim::DevFn(3, 0), 0x3C, 1), 0x0Bu);
  // The clock counts nanoseconds, so 60000000 is 60 ms. Bridge control is 0x0008 again after the
  // reset, so the reset bit does not stay set.
  const uint64_t start = machine_->clock().Now();
  EXPECT_TRUE(bridge->ResetSecondaryBus());
  EXPECT_EQ(bridge->GetBridgeControl(), 0x0008);
  EXPECT_GE(machine_->clock().Now() - start, 60000000u);  // 30 ms asserted, 30 ms to settle
}

// A bridge whose memory window is closed reads its base as 0xFFF00000. After the restore, both the
// base and byte 0x0D are back. The qword at 0x00 puts command/status (0x0007) in the upper half
// and device/vendor in the lower half.
TEST_F(PciTree, SaveAndRestoreTheConfigurationSpace) {
  devlib::CPCIDevice* bridge = Find(0, 3, 0);
  auto* type1 = static_cast<devlib::CPCIDeviceType1*>(bridge);
  EXPECT_EQ(type1->GetMemoryBase(), 0xFFF00000u);  // closed window
  bridge->SaveConfigSpace();
  type1->SetMemoryBase(0xF0000000);
  bridge->WriteConfigByte(0x0D, 0x40);
  bridge->RestoreConfigSpace();
  EXPECT_EQ(type1->GetMemoryBase(), 0xFFF00000u);
  EXPECT_EQ(bridge->ReadConfigByte(0x0D), 0u);
  EXPECT_EQ(bridge->ReadConfigQword(0x00), uint64_t{0x00000007} << 32 | 0x811110B5u);
}

// HexField(n) prints n/4 zero-filled upper-case hex digits, but only for the next value. Hex and
// the zero fill stay for later output, which is why 0xAB prints as "AB", and 5 at 8 bits as "05".
TEST(PciTreeHexField, WidthForOneFieldBaseAndFillStay) {
  std::ostringstream out;
  out << devlib::HexField(16) << 0x1A2 << ' ' << 0xAB << ' ' << devlib::HexField(8) << 5 << devlib::HexField(32) << 7;
  EXPECT_EQ(out.str(), "01A2 AB 0500000007");
}

}  // namespace
