// The second chip of a dual-chip board, found through the PCI device tree:
// an endpoint of subclass 0x80 behind a bridge of vendor 0x10B5; and the
// flat interface's access to the tree.

#include <gtest/gtest.h>

#include "../core/DevlibFixtures.h"
#include "FamilyMachines.h"
#include "devlib/core/CPCIDeviceManager.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "devlib/devices/Tool.h"
#include "support/SimMachines.h"

using devlib_test::FamilyAdapterText;
using testing_support::InstalledMachine;
using testing_support::ListOf;

namespace {

// A board bridge at 01:00.0 (bus 2) with an adapter at 02:00.0.
InstalledMachine BoardBehindBridge(const std::string& bridgeVendor, const std::string& adapterClass) {
  // The bridge forwards bus 2, so the adapter placed at 02:00.0 lies behind it, and the vendor
  // under test is written into the bridge itself.
  const std::string bridge = R"({"kind": "bridge", "address": "01:00.0", "vendor": ")" + bridgeVendor +
                             R"(", "primary": 1, "secondary": 2, "subordinate": 2,
                                "memory_window": ["0xFD000000", "0xFDFFFFFF"]})";
  // The class code carries the subclass: "0x038000" has subclass 0x80, while "0x030000" has 0x00.
  const std::string adapter =
      FamilyAdapterText("dorvo", 0x950F, 0, R"({"address": "02:00.0", "class": ")" + adapterClass + "\"}");
  // The root port routes bus 2 too.
  return testing_support::MachineOfText(testing_support::WithEntryChanged(
      testing_support::PlatformText("{}", ListOf({bridge, adapter})), "00:01.0", R"({"subordinate": 2})"));
}

// Only the first case makes the device secondary; each of the other two changes one condition,
// either the subclass or the bridge vendor.
TEST(Duvol, SecondaryChipIsTheEndpointOfSubclass80BehindTheBoardsBridge) {
  struct Case {
    const char* bridgeVendor;
    const char* adapterClass;
    bool secondary;
  };
  for (const Case c : {Case{"0x10B5", "0x038000", true}, Case{"0x10B5", "0x030000", false},
                       Case{"0x8086", "0x038000", false}}) {
    InstalledMachine m(BoardBehindBridge(c.bridgeVendor, c.adapterClass));
    // Empties the process-wide manager before each case, so devices from the previous case's
    // machine are not found again.
    devlib::GetPCIDeviceManager()->ClearDevices();
    devlib_test::CapturedLog log;
    // Bus 2 and devfn 0 place the device at 02:00.0, the adapter behind the bridge.
    devlib::CDorvoGraphicsDevice device(2, 0, devlib_test::RegisterBase(0), 0, 0, 0, 0xE000);
    EXPECT_EQ(device.IsDuvolSecondary(), c.secondary) << c.bridgeVendor << " " << c.adapterClass;
    // The constructor logs the decision, so the captured text must carry the same 1 or 0 that
    // IsDuvolSecondary returns.
    EXPECT_NE(log.text.str().find(std::string("duvol secondary = ") + (c.secondary ? "1" : "0")), std::string::npos);
  }
}

TEST(Duvol, DeviceWithoutUpstreamBridgeIsNotSecondary) {
  InstalledMachine m(testing_support::PlatformWith(
      "{}", ListOf({FamilyAdapterText("dorvo", 0x950F, 0, R"({"class": "0x038000", "address": "00:02.0"})")})));
  devlib::GetPCIDeviceManager()->ClearDevices();
  // 2 << 3 is device 2 on bus 0, which has no upstream board bridge.
  devlib::CDorvoGraphicsDevice onBus0(0, 2 << 3, devlib_test::RegisterBase(0), 0, 0, 0, 0xE000);
  EXPECT_FALSE(onBus0.IsDuvolSecondary());
  // Nothing sits on bus 5 in this machine, so the lookup finds no device and the answer is false.
  devlib::CDorvoGraphicsDevice absent(5, 0, devlib_test::RegisterBase(0), 0, 0, 0, 0xE000);
  EXPECT_FALSE(absent.IsDuvolSecondary());
}

TEST(Duvol, FlatInterfaceHandsOutTheTree) {
  InstalledMachine m(BoardBehindBridge("0x10B5", "0x038000"));
  devlib::GetPCIDeviceManager()->ClearDevices();
  // A non-null sentinel shows whether a call wrote the output.
  void* manager = reinterpret_cast<void*>(1);
  // With no handle the call fails and leaves the output untouched.
  EXPECT_EQ(ToolGetPCIDeviceManager(nullptr, &manager), 1);
  EXPECT_EQ(manager, reinterpret_cast<void*>(1));
  DeviceData handle{};
  EXPECT_EQ(ToolGetPCIDeviceManager(&handle, &manager), 1);  // before initialisation
  EXPECT_EQ(manager, nullptr);
  // A list owned by the test becomes the process's device list, so the handle's number is looked
  // up in it.
  devlib::DeviceList list;
  devlib::SetDeviceList(&list);
  EXPECT_EQ(ToolGetPCIDeviceManager(&handle, &manager), 1);  // no device of that number
  EXPECT_EQ(manager, nullptr);
  list.push_back(new devlib::CDorvoGraphicsDevice(5, 0, devlib_test::RegisterBase(0), 0, 0, 0, 0xE000));
  // With a device in the list the call succeeds and hands out the process-wide manager.
  EXPECT_EQ(ToolGetPCIDeviceManager(&handle, &manager), 0);
  EXPECT_EQ(manager, devlib::GetPCIDeviceManager());
  // The handed-out manager finds the adapter at 02:00.0 even though its devices were cleared
  // above.
  EXPECT_NE(devlib::GetPCIDeviceManager()->FindDevice(2, 0, 0), nullptr);
  // Unsets the list so the process does not keep pointing at this stack object after the test
  // returns.
  devlib::SetDeviceList(nullptr);
}

}  // namespace
