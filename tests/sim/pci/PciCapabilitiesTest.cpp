// Capability blocks behave as on hardware: status halves clear only where
// software writes 1, the power state moves only to supported states, a
// downstream port retrains its link, and broken lists are what they say.

#include <gtest/gtest.h>

#include "sim/file/MachineFile.h"
#include "support/SimMachines.h"

using testing_support::InstalledMachine;

namespace {

// A root port at 00:01.0 with a hot-plug slot, and below it a function with
// power management (D1 only) and PCI Express, pending status everywhere;
// changes (machine-file text of an object) are merged into the function's
// entry.
InstalledMachine Machine(std::string_view changes = "{}") {
  const std::string function = testing_support::MergedText(R"({
    "kind": "function", "address": "01:00.0", "vendor": "0x1F3C", "device": "0x5A10", "class": "0x030000",
    "status": "0x2000",
    "capabilities": [ { "id": "pm", "d1": true, "pme_status": true },
                      { "id": "pcie", "max_speed": 2, "width": 8, "device_status": "0x0015", "link_status": "0x4000" } ] })",
                                                           changes);
  return testing_support::MachineOfText(testing_support::WithEntryChanged(
      testing_support::PlatformText("{}", testing_support::ListOf({function})), "00:01.0", R"({"capabilities": [
    { "id": "pcie", "port": "root_port", "max_speed": 2, "max_width": 16, "speed": 1, "width": 8,
      "slot_capabilities": "0x00080060", "slot_status": "0x0049" } ]})"));
}

constexpr uint8_t kDevice = 0;  // devfn of 01:00.0
constexpr uint8_t kPm = 0x40;
constexpr uint8_t kPcie = 0x48;
constexpr uint8_t kPortPcie = 0x40;
constexpr uint8_t kPort = 0x08;  // devfn of 00:01.0

TEST(PciCapabilities, StatusHalvesClearOnlyWhereOneIsWritten) {
  InstalledMachine m(Machine());
  sim::PciBus& pci = m->pci();
  struct Case {
    uint8_t bus, devfn;
    uint16_t reg;   // the status word
    uint32_t before, clear_one, after;
  } cases[] = {
      {1, kDevice, 0x06, 0x2010, 0x2000, 0x0010},                // header: received master abort
      {1, kDevice, kPcie + 0x0A, 0x0015, 0x0001, 0x0014},        // device status, aux power stays
      {1, kDevice, kPcie + 0x12, 0x4082, 0x4000, 0x0082},        // link status: bandwidth status
      {0, kPort, kPortPcie + 0x1A, 0x0049, 0x0008, 0x0041},      // slot status, presence stays
      {1, kDevice, kPm + 0x04, 0x8008, 0x8000, 0x0008},          // PMCSR PME_Status
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    EXPECT_EQ(pci.ConfigRead(c.bus, c.devfn, c.reg, 2), c.before);
    pci.ConfigWrite(c.bus, c.devfn, c.reg, 0, 2);  // zeros change nothing
    EXPECT_EQ(pci.ConfigRead(c.bus, c.devfn, c.reg, 2), c.before);
    pci.ConfigWrite(c.bus, c.devfn, c.reg, c.clear_one, 2);
    EXPECT_EQ(pci.ConfigRead(c.bus, c.devfn, c.reg, 2), c.after);
  }
}

TEST(PciCapabilities, PowerStateMovesOnlyToSupportedStates) {
  InstalledMachine m(Machine());
  sim::PciBus& pci = m->pci();
  EXPECT_EQ(pci.ConfigRead(1, kDevice, kPm + 2, 2), 0x0203u);  // version 3, D1
  for (auto [write, state] : {std::pair{3u, 3u}, {2u, 3u}, {1u, 1u}, {0u, 0u}}) {
    pci.ConfigWrite(1, kDevice, kPm + 4, write, 2);
    EXPECT_EQ(pci.ConfigRead(1, kDevice, kPm + 4, 2) & 3, state) << write;
  }
}

TEST(PciCapabilities, LinkReportsNegotiatedWidthAndRetrainsToTheTargetSpeed) {
  InstalledMachine m(Machine());
  sim::PciBus& pci = m->pci();
  EXPECT_EQ(pci.ConfigRead(1, kDevice, kPcie + 0x0C, 4) & 0x3FF, 0x102u);  // x16, 5 GT/s
  EXPECT_EQ(pci.ConfigRead(0, kPort, kPortPcie + 0x12, 2) & 0x3FF, 0x81u);  // x8 at 2.5 GT/s
  EXPECT_EQ(pci.ConfigRead(0, kPort, kPortPcie + 0x30, 2), 2u);             // target: the maximum
  pci.ConfigWrite(0, kPort, kPortPcie + 0x10, 0x23, 2);                     // retrain, ASPM L0s and L1
  EXPECT_EQ(pci.ConfigRead(0, kPort, kPortPcie + 0x10, 2), 0x03u);          // retrain reads 0
  EXPECT_EQ(pci.ConfigRead(0, kPort, kPortPcie + 0x12, 2), 0x4082u);        // 5 GT/s, bandwidth status
  // An endpoint has no retrain bit.
  pci.ConfigWrite(1, kDevice, kPcie + 0x10, 0x30, 2);
  EXPECT_EQ(pci.ConfigRead(1, kDevice, kPcie + 0x10, 2), 0u);
}

TEST(PciCapabilities, SlotControlWritesCompleteCommands) {
  InstalledMachine m(Machine());
  sim::PciBus& pci = m->pci();
  pci.ConfigWrite(0, kPort, kPortPcie + 0x1A, 0x1F, 2);
  EXPECT_EQ(pci.ConfigRead(0, kPort, kPortPcie + 0x1A, 2), 0x40u);
  pci.ConfigWrite(0, kPort, kPortPcie + 0x18, 0x0100, 2);
  EXPECT_EQ(pci.ConfigRead(0, kPort, kPortPcie + 0x1A, 2), 0x50u);
}

TEST(PciCapabilities, BrokenListsPointWhereTheyAreTold) {
  for (auto [fault, next] : {std::pair{"self_loop", 0x48u}, {"cycle", 0x40u}, {"into_header", 0x08u}}) {
    InstalledMachine m(Machine(R"({"capability_list_fault": ")" + std::string(fault) + "\"}"));
    EXPECT_EQ(m->pci().ConfigRead(1, kDevice, kPcie + 1, 1), next) << fault;
    EXPECT_EQ(m->pci().ConfigRead(1, kDevice, kPm + 1, 1), 0x48u) << fault;
  }
}

TEST(PciCapabilities, IsaBridgeHoldsItsPowerManagementBase) {
  InstalledMachine m(testing_support::PlatformWith());
  EXPECT_EQ(m->pci().ConfigRead(0, sim::DevFn(0x1F, 0), 0x40, 2), 0x0401u);
  m->pci().ConfigWrite(0, sim::DevFn(0x1F, 0), 0x40, 0x0800, 2);
  EXPECT_EQ(m->pci().ConfigRead(0, sim::DevFn(0x1F, 0), 0x40, 2), 0x0801u);
}

TEST(PciCapabilities, BadSettingsAreRefused) {
  for (const char* patch : {R"({ "id": "pcie", "port": "sideways" })", R"({ "id": "pcie", "max_speed": 1, "speed": 2 })",
                            R"({ "id": "pm", "state": 4 })", R"({ "id": "msi" })"}) {
    EXPECT_THROW(Machine(R"({"capabilities": [)" + std::string(patch) + "]}"), sim::MachineFileError) << patch;
  }
}

}  // namespace
