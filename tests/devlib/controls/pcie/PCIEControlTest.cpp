// The PCI Express link controls of the three families on sim adapters: link
// width set and read back per family, the retrain wait, training and link
// state, event counters, ASPM status from the PCI device tree, and an index
// latch that does not read back.

#include <gtest/gtest.h>

#include <memory>

#include "../../devices/FamilyMachines.h"
#include "../../devices/ToolBoard.h"
#include "devlib/controls/pcie/CPCIEControlFamilies.h"
#include "devlib/core/CPCIDeviceManager.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/Tool.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipDorvo.h"
#include "sim/board/ChipTalmo.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using devlib::CPCIEControl;
using devlib_test::FamilyAdapterText;
using devlib_test::FamilyMachine;
using devlib_test::RegisterBase;
using testing_support::InstalledMachine;
using testing_support::ListOf;
using testing_support::MachineOfText;
using testing_support::PlatformText;
using testing_support::WithEntryChanged;

namespace {

// Tests CPCIEControl for the Dorvo, Talmo and Quessa families against simulated machines. Each
// test installs a machine built from family machine text that carries the register values it
// needs. It then builds the matching graphics device, takes its PCIE control and drives it either
// directly or through the flat Tool functions. Results are checked against the sim link's recorded
// port and core writes, its register values and the sim clock. The ASPM tests also depend on the
// shared PCI device manager, whose list they clear around each machine.
constexpr uint32_t kLinkWidth = 0xA2;

// Any family other than "dorvo" or "talmo" gets a Quessa device, so a misspelt family silently
// becomes Quessa. All three families are built with the same constructor arguments.
std::unique_ptr<devlib::CGraphicsDevice> MakeDevice(const std::string& family) {
  const auto make = [&]() -> std::unique_ptr<devlib::CGraphicsDevice> {
    if (family == "dorvo") return std::make_unique<devlib::CDorvoGraphicsDevice>(1, 0, RegisterBase(0), 0, 0, 0, 0xE000);
    if (family == "talmo") return std::make_unique<devlib::CTalmoGraphicsDevice>(1, 0, RegisterBase(0), 0, 0, 0, 0xE000);
    return std::make_unique<devlib::CQuessaGraphicsDevice>(1, 0, RegisterBase(0), 0, 0, 0, 0xE000);
  };
  return make();
}

// The adapter is looked up on bus 1 at devfn slot << 3, which is function 0 of the given slot; for
// example, slot 1 gives 0x08. A chip that is not a ChipDorvo is cast to ChipTalmo by reference,
// and that cast throws std::bad_cast for any other chip type.
sim::PcieLink& LinkOf(sim::SimMachine& machine, int slot = 0) {
  sim::Chip* chip = dynamic_cast<sim::Adapter&>(*machine.pci().Find(1, static_cast<uint8_t>(slot << 3))).chip();
  if (auto* dorvo = dynamic_cast<sim::ChipDorvo*>(chip)) return dorvo->link();
  return dynamic_cast<sim::ChipTalmo&>(*chip).link();
}

// Each row is one width request for one family, together with the register values the sim should
// see before and after it.
struct WidthCase {
  const char* family;
  uint16_t device;
  int32_t lanes;
  devlib::PCIEInfoType request;
  uint32_t before;    // port register 0xA2 at power-on
  uint32_t written;   // the request SetLinkWidth writes (then with bit 8), beside the current code
  uint32_t readCode;  // the width code the chip then reports
};

// For each row, SetInfo must make exactly two writes to 0xA2, wait for the retrain, leave the
// row's width code in bits 4-6 and report the requested lane count back. For example, for Talmo
// x12 in mode 1 from 0x0010, the first write is 0x0885 | 0x10 = 0x0895 and the second is 0x0995.
TEST(PCIEControl, LinkWidthSetAndReadBackInEachFamilysCodes) {
  const WidthCase cases[] = {
      {"dorvo", 0x7142, 16, devlib::PCIE_SET_LINK_WIDTH, 0x0C10, 0x0486, 0},
      {"dorvo", 0x7142, 4, devlib::PCIE_SET_LINK_WIDTH_MODE1, 0x0410, 0x0C83, 3},
      {"talmo", 0x9400, 16, devlib::PCIE_SET_LINK_WIDTH, 0x0C10, 0x0486, 6},
      {"talmo", 0x9400, 12, devlib::PCIE_SET_LINK_WIDTH_MODE1, 0x0010, 0x0885, 5},
      {"talmo", 0x94C0, 8, devlib::PCIE_SET_LINK_WIDTH, 0x0C10, 0x0084, 4},
      {"talmo", 0x94C0, 2, devlib::PCIE_SET_LINK_WIDTH_MODE1, 0x0410, 0x0882, 2},
      {"quessa", 0x9440, 1, devlib::PCIE_SET_LINK_WIDTH_MODE2, 0x0890, 0x0401, 1},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.lanes));
    // std::to_string writes the power-on value in decimal, so 0x0C10 goes into the machine text as
    // "3088".
    InstalledMachine m(
        FamilyMachine(c.family, c.device, R"({"pcie_link": {"port": {"0xA2": ")" + std::to_string(c.before) + "\"}}}"));
    auto device = MakeDevice(c.family);
    CPCIEControl* pcie = device->GetPCIEControl();
    ASSERT_NE(pcie, nullptr);
    sim::PcieLink& link = LinkOf(m.machine());
    // Recording starts only after the device is built, so the two writes checked below are
    // SetInfo's alone.
    link.port().writes().Start();
    const uint64_t start = m->clock().Now();
    EXPECT_TRUE(pcie->SetInfo(c.request, c.lanes));
    // This measures simulated time, not wall time; the sim clock must have advanced at least 2000
    // microseconds across the call.
    EXPECT_GE(m->clock().Now() - start, sim::Microseconds(2000));  // waited for the retrained link
    const auto& writes = link.port().writes().all();
    ASSERT_EQ(writes.size(), 2u);
    // Bits 4-6 of the power-on value are carried into both writes. For 0x0C10 that is 0x10, which
    // turns the Dorvo x16 request into 0x0496 and then 0x0596.
    const uint32_t written = c.written | (c.before & 0x70);
    EXPECT_EQ(writes[0], (sim::RegisterWrite{kLinkWidth, written}));
    EXPECT_EQ(writes[1], (sim::RegisterWrite{kLinkWidth, written | 0x100}));
    // After the writes, the sim is expected to hold the family's width code in bits 4-6.
    EXPECT_EQ((link.port().Value(kLinkWidth) >> 4) & 7, c.readCode);
    int32_t lanes = -1;
    EXPECT_TRUE(pcie->GetInfo(devlib::PCIE_GET_LINK_WIDTH, &lanes));
    EXPECT_EQ(lanes, c.lanes);
  }
}

// Requests the Talmo control cannot make must fail before any port write or retrain happens. An
// info type outside the enum (99) fails for both GetInfo and SetInfo and leaves the output
// untouched.
TEST(PCIEControl, RefusesWhatItCannotRequest) {
  InstalledMachine m(FamilyMachine("talmo", 0x9400, "{}"));
  auto device = MakeDevice("talmo");
  CPCIEControl* pcie = device->GetPCIEControl();
  sim::PcieLink& link = LinkOf(m.machine());
  link.port().writes().Start();
  EXPECT_FALSE(pcie->SetInfo(devlib::PCIE_SET_LINK_WIDTH_MODE2, 4));  // a mode of the later chips only
  EXPECT_FALSE(pcie->SetInfo(devlib::PCIE_SET_LINK_SPEED, 2));
  EXPECT_TRUE(link.port().writes().all().empty());
  EXPECT_EQ(link.retrains(), 0u);
  int32_t out = 1234;
  EXPECT_FALSE(pcie->GetInfo(static_cast<devlib::PCIEInfoType>(99), &out));
  EXPECT_FALSE(pcie->SetInfo(static_cast<devlib::PCIEInfoType>(99), 1));
  EXPECT_EQ(out, 1234);
}

// Through the flat interface: a lane count the width table does not list
// requests one lane.
TEST(PCIEControl, LaneCountsOutsideTheTableRequestOneLane) {
  // Both adapters start with 0x0C60, whose bits 4-6 (0x60) reappear in every expected write below.
  const std::string link = R"({"pcie_link": {"port": {"0xA2": "0x0C60"}}})";
  // Slot 0 is the 0x9400 Talmo and slot 1 is the 0x94C0 Talmo.
  devlib_test::ToolBoard board({{"talmo", 0x9400, link}, {"talmo", 0x94C0, link}});
  const struct {
    int slot;
    int32_t lanes;
    devlib::PCIEInfoType request;
    uint32_t written;  // then with bit 8
  } cases[] = {
      {0, 3, devlib::PCIE_SET_LINK_WIDTH, 0x04E1},         // TX10, mode 0: bits 0-2 and 11 cleared, bit 7 set
      {1, 3, devlib::PCIE_SET_LINK_WIDTH, 0x00E1},         // Zembra, mode 0: bit 10 cleared as well
      {1, 32, devlib::PCIE_SET_LINK_WIDTH_MODE1, 0x08E1},  // Zembra, mode 1: bits 7 and 11 set
      {0, -1, devlib::PCIE_SET_LINK_WIDTH_MODE1, 0x0CE1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + " " + std::to_string(c.lanes));
    sim::PcieLink& link = LinkOf(board.machine(), c.slot);
    // Each slot is used twice, so its register is reset before every case; otherwise the previous
    // case's writes would change the bits that are carried over.
    link.port().SetValue(kLinkWidth, 0x0C60);
    link.port().writes().Start();
    // Lane counts of 3, 32 and -1 are still accepted and answer StatusOk through the handle.
    EXPECT_EQ(ToolPCIESetInfo(board.Handle(c.slot), c.request, c.lanes), devlib::StatusOk);
    EXPECT_EQ(link.port().writes().all(), (std::vector<sim::RegisterWrite>{{kLinkWidth, c.written},
                                                                           {kLinkWidth, c.written | 0x100}}));
    int32_t lanes = -1;
    EXPECT_EQ(ToolPCIEGetInfo(board.Handle(c.slot), devlib::PCIE_GET_LINK_WIDTH, &lanes), devlib::StatusOk);
    // Every lane count outside the table reads back as one lane, whatever mode was requested.
    EXPECT_EQ(lanes, 1);
  }
}

// With a retrain time of 30000 microseconds, a returning link ends the wait between 30 and 100 ms
// and config dword 0 answers again. A link that never returns makes SetLinkWidth false after 1000
// to 1100 ms, with config reads giving all ones.
TEST(PCIEControl, RetrainWaitEndsWhenTheLinkReturnsAndFailsWhenItNeverDoes) {
  for (const bool returns : {true, false}) {
    SCOPED_TRACE(returns ? "returns" : "lost");
    InstalledMachine m(FamilyMachine("quessa", 0x9440,
                                     std::string(R"({"pcie_link": {"retrain_us": 30000}, "faults": {"link_never_returns": )") +
                                         (returns ? "false" : "true") + "}}"));
    auto device = MakeDevice("quessa");
    const uint64_t start = m->clock().Now();
    EXPECT_EQ(device->GetPCIEControl()->SetLinkWidth(8, 0), returns);
    const uint64_t waited = m->clock().Now() - start;
    if (returns) {
      EXPECT_GE(waited, sim::Milliseconds(30));
      EXPECT_LT(waited, sim::Milliseconds(100));
      EXPECT_EQ(device->ReadPCIConfig32(0) & 0xFFFF, 0x1F3Cu);
    } else {
      EXPECT_GE(waited, sim::Milliseconds(1000));
      EXPECT_LT(waited, sim::Milliseconds(1100));
      EXPECT_EQ(device->ReadPCIConfig32(0), 0xFFFFFFFFu);
    }
  }
}

// Training state comes from port register 0xA1 and link state from core register 0x43. Values that
// neither table decodes answer false and leave the output at -1.
TEST(PCIEControl, TrainingAndLinkStateDecodeTheirTables) {
  struct Case {
    uint32_t training;  // port 0xA1
    uint32_t core43;
    bool trainingAnswered;
    int32_t trainingState;
    bool linkAnswered;
    int32_t linkState;
  };
  // Cases are taken by value from a braced list, and core43 enters the machine text in decimal
  // through std::to_string.
  for (const Case c : {Case{0x0000, 0x12340000, true, 1, true, 1}, Case{0x0300, 0x00000001, true, 4, true, 2},
                       Case{0x0400, 0x00000002, false, 0, false, 0}, Case{0x0700, 0x00000003, false, 0, false, 0}}) {
    InstalledMachine m(FamilyMachine("talmo", 0x9400,
                                     R"({"pcie": {"0x43": ")" + std::to_string(c.core43) +
                                         R"("}, "pcie_link": {"port": {"0xA1": ")" + std::to_string(c.training) +
                                         "\"}}}"));
    auto device = MakeDevice("talmo");
    CPCIEControl* pcie = device->GetPCIEControl();
    int32_t state = -1;
    EXPECT_EQ(pcie->GetInfo(devlib::PCIE_GET_TRAINING_STATE, &state), c.trainingAnswered);
    EXPECT_EQ(state, c.trainingAnswered ? c.trainingState : -1);
    state = -1;
    EXPECT_EQ(pcie->GetInfo(devlib::PCIE_GET_LINK_STATE, &state), c.linkAnswered);
    EXPECT_EQ(state, c.linkAnswered ? c.linkState : -1);
  }
  // CORE43_HIGH reads the upper 16 bits of core register 0x43 (0x12345678 gives 0x1234). Setting
  // it replaces only those bits, so 0xBEEF leaves 0xBEEF5678.
  InstalledMachine m(FamilyMachine("talmo", 0x9400, R"({"pcie": {"0x43": "0x12345678"}})"));
  auto device = MakeDevice("talmo");
  CPCIEControl* pcie = device->GetPCIEControl();
  int32_t high = 0;
  EXPECT_TRUE(pcie->GetInfo(devlib::PCIE_GET_CORE43_HIGH, &high));
  EXPECT_EQ(high, 0x1234);
  EXPECT_TRUE(pcie->SetInfo(devlib::PCIE_SET_CORE43_HIGH, 0xBEEF));
  EXPECT_EQ(LinkOf(m.machine()).core().Value(0x43), 0xBEEF5678u);
}

// The sim counts events at the configured rates, so 10000 units of delay give 30 for event 0x31
// and 50 for event 0x75. Event 0x10 is never selected, so its rate of 7 never shows.
TEST(PCIEControl, EventCountersCountFromTheirReset) {
  for (const char* family : {"dorvo", "talmo"}) {
    SCOPED_TRACE(family);
    const uint16_t id = std::string(family) == "dorvo" ? 0x7142 : 0x9400;
    InstalledMachine m(FamilyMachine(family, id, R"({"pcie_link": {"events": {"0x31": 3, "0x75": 5, "0x10": 7}}})"));
    auto device = MakeDevice(family);
    CPCIEControl* pcie = device->GetPCIEControl();
    // This delay happens before the reset; the count of 0 that follows shows that nothing is
    // counted until events are selected.
    device->Delay(20000);
    int32_t count = -1;
    EXPECT_TRUE(pcie->GetInfo(devlib::PCIE_GET_EVENT_COUNT_0, &count));
    EXPECT_EQ(count, 0);  // nothing selected yet
    EXPECT_TRUE(pcie->SetInfo(devlib::PCIE_RESET_EVENT_COUNTERS, 0));
    // The reset selects the two events into core register 0x81, with 0x31 in the low byte and 0x75
    // in the next.
    EXPECT_EQ(LinkOf(m.machine()).core().Value(0x81) & 0xFFFF, 0x7531u);
    device->Delay(10000);
    EXPECT_TRUE(pcie->GetInfo(devlib::PCIE_GET_EVENT_COUNT_0, &count));
    EXPECT_NEAR(count, 30, 1);
    EXPECT_TRUE(pcie->GetInfo(devlib::PCIE_GET_EVENT_COUNT_1, &count));
    EXPECT_NEAR(count, 50, 1);
  }
  // Quessa counts from power-on with no selection, so 20000 units already give at least 60 on
  // counter 0.
  InstalledMachine m(FamilyMachine("quessa", 0x9440, R"({"pcie_link": {"events": {"0x31": 3, "0x75": 5}}})"));
  auto device = MakeDevice("quessa");
  CPCIEControl* pcie = device->GetPCIEControl();
  device->Delay(20000);
  EXPECT_GE(pcie->GetEventCount0(), 60u);  // counting since power-on
  LinkOf(m.machine()).core().writes().Start();
  EXPECT_TRUE(pcie->ResetEventCounters());
  device->Delay(10000);
  EXPECT_NEAR(pcie->GetEventCount0(), 30, 1);
  EXPECT_NEAR(pcie->GetEventCount1(), 50, 1);
  // The Quessa reset is exactly one pulse on core register 0x12: 0x7F and then 0x00.
  const auto& writes = LinkOf(m.machine()).core().writes().all();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], (sim::RegisterWrite{0x12, 0x7F}));
  EXPECT_EQ(writes[1], (sim::RegisterWrite{0x12, 0x00}));
}

// With both index latches failing to read back, a core read answers 0 and neither write reaches
// the sim. The value 0x12345678 survives, and the busy flag is not left set afterwards.
TEST(PCIEControl, AnIndexThatDoesNotReadBackReadsZeroAndWritesNothing) {
  InstalledMachine m(FamilyMachine(
      "talmo", 0x9400,
      R"({"pcie": {"0x43": "0x12345678"}, "faults": {"core_index_stuck": true, "port_index_stuck": true}})"));
  auto device = MakeDevice("talmo");
  CPCIEControl* pcie = device->GetPCIEControl();
  sim::PcieLink& link = LinkOf(m.machine());
  link.core().writes().Start();
  link.port().writes().Start();
  EXPECT_EQ(pcie->ReadPCIECoreReg(0x43), 0u);
  pcie->WritePCIECoreReg(0x43, 1);
  pcie->WritePCIEPortReg(kLinkWidth, 0x186);
  EXPECT_TRUE(link.core().writes().all().empty());
  EXPECT_TRUE(link.port().writes().all().empty());
  EXPECT_EQ(link.core().Value(0x43), 0x12345678u);
  EXPECT_FALSE(device->pcieIndexBusy);
}

// The chip at 01:00.0 with its second function 01:00.1, below the root port
// 00:01.0; link controls and power states as given.
InstalledMachine AspmMachine(uint32_t rootLinkControl, uint32_t chipLinkControl, uint32_t secondLinkControl,
                             int secondState, uint32_t portA0, bool chipHasPcie = true) {
  // When chipHasPcie is false, the chip gets only a power-management capability, so it has no PCIe
  // capability for link speed or ASPM to read.
  const std::string chipCaps =
      chipHasPcie ? R"(["pm", {"id": "pcie", "link_control": )" + std::to_string(chipLinkControl) + "}]" : R"(["pm"])";
  // Port register 0xA0 of the chip is given in decimal, like the other values spliced into this
  // text.
  const std::string chip = FamilyAdapterText("quessa", 0x9440, 0,
                                             R"({"capabilities": )" + chipCaps +
                                                 R"(, "pcie_link": {"port": {"0xA0": ")" + std::to_string(portA0) +
                                                 "\"}}}");
  // The second function takes its power state from secondState, and its link control is given
  // separately from the chip's.
  const std::string second = R"({"kind": "function", "address": "01:00.1", "vendor": "0x1F3C", "device": "0xAA30",
                                 "class": "0x040300", "capabilities": [{"id": "pm", "state": )" +
                             std::to_string(secondState) + R"(}, {"id": "pcie", "link_control": )" +
                             std::to_string(secondLinkControl) + "}]}";
  // The root port's entry at 00:01.0 is replaced so that its PCIe capability carries
  // rootLinkControl.
  return MachineOfText(WithEntryChanged(PlatformText("{}", ListOf({chip, second})), "00:01.0",
                                        R"({"capabilities": [{"id": "pcie", "link_control": )" +
                                            std::to_string(rootLinkControl) + "}]}"));
}

// The cases trace the status bits. Root link control 2 drops bit 0 and 1 drops bit 2, port 0xA0 at
// 0x0100 drops bit 2 and at 0x1000 drops bit 1, and a second function in D0 with link control 0
// leaves only bit 0.
TEST(PCIEControl, AspmStatusFollowsTheUpstreamPortAndTheFunctionsInD0) {
  struct Case {
    const char* what;
    uint32_t root;
    uint32_t chip;
    uint32_t second;
    int secondState;
    uint32_t portA0;
    int32_t status;
  };
  const Case cases[] = {
      {"all enabled", 3, 3, 3, 0, 0x1100, 7},
      {"a function in D3 is not looked at", 3, 3, 0, 3, 0x1100, 7},
      {"a function in D0 without L0s or L1", 3, 3, 0, 0, 0x1100, 1},
      {"the port without L0s", 2, 3, 3, 0, 0x1100, 6},
      {"the port without L1", 1, 3, 3, 0, 0x1100, 3},
      {"the chip's L1 field 0", 3, 3, 3, 0, 0x0100, 3},
      {"the chip's L0s field 0", 3, 3, 3, 0, 0x1000, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstalledMachine m(AspmMachine(c.root, c.chip, c.second, c.secondState, c.portA0));
    // Each case installs a new machine, and the manager's list is cleared before the device is
    // built on it.
    devlib::GetPCIDeviceManager()->ClearDevices();
    auto device = MakeDevice("quessa");
    int32_t status = -1;
    EXPECT_TRUE(device->GetPCIEControl()->GetInfo(devlib::PCIE_GET_ASPM_STATUS, &status));
    EXPECT_EQ(status, c.status);
  }
}

// Without a PCIe capability on the chip, link speed and ASPM queries answer false, leave the
// output at 77, and set the capability error to 1. A direct GetASPMStatus throws a std::string
// instead.
TEST(PCIEControl, CapabilityErrorsAnswerFalseInsteadOfEndingTheCaller) {
  InstalledMachine m(AspmMachine(3, 3, 3, 0, 0x1100, false));
  devlib::GetPCIDeviceManager()->ClearDevices();
  auto device = MakeDevice("quessa");
  CPCIEControl* pcie = device->GetPCIEControl();
  int32_t out = 77;
  EXPECT_FALSE(pcie->GetInfo(devlib::PCIE_GET_LINK_SPEED, &out));
  EXPECT_FALSE(pcie->GetInfo(devlib::PCIE_GET_ASPM_STATUS, &out));
  EXPECT_EQ(out, 77);
  EXPECT_TRUE(pcie->GetInfo(devlib::PCIE_GET_CAPS_ERROR, &out));
  EXPECT_EQ(out, 1);
  EXPECT_THROW(pcie->GetASPMStatus(), std::string);

  // A second machine with the capability resets the error to 0, and link speed answers 1 there.
  InstalledMachine good(AspmMachine(3, 3, 3, 0, 0x1100));
  devlib::GetPCIDeviceManager()->ClearDevices();
  auto second = MakeDevice("quessa");
  EXPECT_TRUE(second->GetPCIEControl()->GetInfo(devlib::PCIE_GET_CAPS_ERROR, &out));
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(second->GetPCIEControl()->GetInfo(devlib::PCIE_GET_LINK_SPEED, &out));
  EXPECT_EQ(out, 1);
  // The manager is left empty for the tests that follow.
  devlib::GetPCIDeviceManager()->ClearDevices();
}

// 0x94C0 and 0x9540 get a control that casts to both the Talmo and the Zembra class. 0x9610 gets a
// control that casts to none of the three classes checked.
TEST(PCIEControl, EachFamilyAttachesItsControl) {
  struct Case {
    const char* family;
    uint16_t device;
    bool dorvo, talmo, zembra;
  };
  for (const Case c : {Case{"dorvo", 0x7142, true, false, false}, Case{"talmo", 0x9400, false, true, false},
                       Case{"talmo", 0x94C0, false, true, true}, Case{"talmo", 0x9610, false, false, false},
                       Case{"quessa", 0x9540, false, true, true}}) {
    SCOPED_TRACE(c.device);
    InstalledMachine m(FamilyMachine(c.family, c.device, "{}"));
    auto device = MakeDevice(c.family);
    CPCIEControl* pcie = device->GetPCIEControl();
    EXPECT_EQ(dynamic_cast<devlib::CPCIEControlDorvo*>(pcie) != nullptr, c.dorvo);
    EXPECT_EQ(dynamic_cast<devlib::CPCIEControlTalmo*>(pcie) != nullptr, c.talmo);
    EXPECT_EQ(dynamic_cast<devlib::CPCIEControlZembra*>(pcie) != nullptr, c.zembra);
  }
}

}  // namespace
