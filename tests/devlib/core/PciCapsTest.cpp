// Capability lists on sim functions: finding the blocks (and ending on broken
// lists), link speed and width, ASPM, save and restore, power states, and
// pending status that no setter clears.

#include "devlib/core/CPCICaps.h"

#include <gtest/gtest.h>

#include "PciTreeSupport.h"
#include "devlib/core/CPCIDevice.h"
#include "support/SimMachines.h"

using devlib::CPCICaps;
using devlib::CPCIDevice;
using devlib::CPCIECaps;
using devlib::CPCIPMCaps;
using devlib::PcieField;
using pci_tree_support::LogCapture;
using testing_support::InstalledMachine;

namespace {

// Expected thrown text when the function has no capability list at all; Thrown compares against it
// character for character.
constexpr const char* kNoList = "CPCICaps::CPCICaps failed to construct - capabilities list not present";
// Expected thrown text when the list exists but holds no block with the requested ID.
constexpr const char* kNoBlock = "CPCICaps::CPCICaps failed to construct - capabilities block does not exist";

// 01:00.0 below the root port: power management (D1) and PCI Express, link
// x16 at 5 GT/s possible, x8 at 2.5 GT/s negotiated.
// adapterChanges (machine-file text of an object) are merged into the
// adapter's entry; portCapabilities, when not empty, is the text of the root
// port's capability list.
InstalledMachine Machine(std::string_view adapterChanges = "{}", const std::string& portCapabilities = "") {
  // Caller changes are merged over this base entry, so a test can replace the capabilities or add
  // a fault without restating the vendor, class and link fields.
  const std::string adapter = testing_support::MergedText(R"({
      "kind": "function", "address": "01:00.0", "vendor": "0x1F3C", "device": "0x9400", "class": "0x030000",
      "capabilities": [ { "id": "pm", "d1": true },
                        { "id": "pcie", "max_speed": 2, "max_width": 16, "speed": 1, "width": 8 } ] })",
                                                          adapterChanges);
  std::string document = testing_support::PlatformText("{}", testing_support::ListOf({adapter}));
  // An empty portCapabilities leaves the root port at 00:01.0 exactly as the platform text defines
  // it.
  if (!portCapabilities.empty()) {
    document = testing_support::WithEntryChanged(document, "00:01.0", R"({"capabilities": )" + portCapabilities + "}");
  }
  return testing_support::MachineOfText(document);
}

// The root port with every status pending: Device Status 0-3, Link Status
// 14-15, Slot Status 0-4 and 8, PME_Status.
std::string PendingPort(const std::string& slotCapabilities) {
  // slotCapabilities is spliced between quotes in the JSON text, so it must be a bare hexadecimal
  // string such as "0x00080000".
  return R"([
      { "id": "pm", "pme_status": true },
      { "id": "pcie", "port": "root_port", "max_speed": 2, "device_status": "0x001F", "link_status": "0xC000",
        "slot_status": "0x017F", "slot_capabilities": ")" +
         slotCapabilities + "\" } ]";
}

// Only accesses made while the configuration log is enabled are counted, so tests enable it just
// before the step whose writes they measure.
int ConfigWrites(sim::SimMachine& machine) {
  int writes = 0;
  for (const sim::Access& access : machine.pci().config_log().entries()) {
    writes += access.kind == sim::Access::Kind::ConfigWrite;
  }
  return writes;
}

// Only std::string exceptions are caught; any other type escapes and fails the test, and a normal
// return yields "nothing thrown".
std::string Thrown(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::string& text) {
    return text;
  }
  return "nothing thrown";
}

// Members initialise in declaration order: log_ starts capturing first, and the machine is
// installed before adapter_ (01:00.0) and port_ (00:01.0) are built on it.
class PciCaps : public testing::Test {
 protected:
  explicit PciCaps(std::string_view adapterChanges = "{}", const std::string& portCapabilities = "")
      : machine_(Machine(adapterChanges, portCapabilities)) {}
  LogCapture log_;
  InstalledMachine machine_;
  CPCIDevice adapter_{1, 0, 0};
  CPCIDevice port_{0, 1, 0};
};

TEST_F(PciCaps, FindsTheBlocksAndTheirLinkFields) {
  CPCIECaps pcie(&adapter_);
  CPCIPMCaps pm(&adapter_);
  // The PM block sits at 0x40 and is two dwords long, so the PCI Express block starts right after
  // it at 0x48.
  EXPECT_EQ(pcie.GetOffset(), 0x48);
  EXPECT_EQ(pcie.GetID(), 0x10);
  EXPECT_EQ(pcie.GetSizeInDwords(), 9);
  EXPECT_EQ(pm.GetOffset(), 0x40);
  EXPECT_EQ(pm.GetSizeInDwords(), 2);
  EXPECT_EQ(pcie.GetCurrentLinkSpeed(), 1u);
  EXPECT_EQ(pcie.GetNegotiatedLinkWidth(), 8u);
  EXPECT_EQ(pcie.GetMaxLinkSpeed(), 2u);
  EXPECT_EQ(pcie.GetMaxLinkWidth(), 16u);
  // Built from the adapter entry: max speed 2, plus width 16 shifted left by 4 (0x100), plus ASPM
  // support 3 shifted left by 10 (0xC00), gives 0xD02.
  EXPECT_EQ(pcie.GetLinkCapabilities(), 0xD02u);
  EXPECT_EQ(pcie.GetDevicePortType(), 0u);
  EXPECT_EQ(pcie.GetCapabilityVersion(), 2u);
  EXPECT_TRUE(pcie.IsExtendedTagFieldSupported());
  EXPECT_EQ(pcie.GetMaxReadRequestSize(), 2u);
  EXPECT_TRUE(pcie.IsRelaxedOrderingEnable());
  // Constructed with ID 0x10 and true, the object reports not found and offset 0 without throwing,
  // even though the list does hold a PCI Express block.
  CPCICaps unwalked(&adapter_, 0x10, true);
  EXPECT_FALSE(unwalked.IsFound());
  EXPECT_EQ(unwalked.GetOffset(), 0);
}

TEST_F(PciCaps, DumpShowsTheBlockDwords) {
  std::ostringstream out;
  // The first dword 02034801 carries ID 01 in its low byte and next pointer 0x48 in the byte above
  // it; each following line shows an offset relative to the block.
  out << CPCIPMCaps(&adapter_);
  EXPECT_EQ(out.str(),
            "** PCI capability block, ID = 1\nSize = 2 dwords, offset = 0040\n===============\n"
            "0000 : 02034801\n0004 : 00000008\n");
}

TEST_F(PciCaps, RetrainsToTheTargetSpeedMaskedToFourBits) {
  CPCIECaps port(&port_);
  EXPECT_EQ(port.GetTargetLinkSpeed(), 1u);
  // 0x12 keeps only its low four bits, so the target becomes 2.
  port.SetTargetLinkSpeed(0x12);
  EXPECT_EQ(port.GetTargetLinkSpeed(), 2u);
  port.SetRetrainLink(true);
  // The retrain bit reads back clear, and the current speed stays 1 because the port cannot exceed
  // 2.5 GT/s.
  EXPECT_FALSE(port.IsRetrainLink());
  EXPECT_EQ(port.GetCurrentLinkSpeed(), 1u);  // the port's own maximum is 2.5 GT/s
}

TEST_F(PciCaps, AspmDecodeFollowsControlAndSupportValues) {
  CPCIECaps pcie(&adapter_);
  sim::PciFunction& function = *machine_->pci().Find(1, 0);
  for (uint32_t value = 0; value < 4; ++value) {
    pcie.SetLinkControl(static_cast<uint16_t>(value));
    // Writes Link Capabilities at block offset 0x0C directly: 0x102 keeps speed 2 and width 16,
    // and the value goes into bits 10-11 as ASPM support.
    function.SetRaw(0x48 + 0x0C, 0x102 | value << 10, 4);
    EXPECT_EQ(pcie.IsASPML0sEnabled(), value == 1 || value == 3) << value;
    EXPECT_EQ(pcie.IsASPML1Enabled(), value == 2 || value == 3) << value;
    EXPECT_EQ(pcie.IsASPML0sSupported(), value == 1 || value == 3) << value;
    // Support decodes differently from control: value 2 enables L1 but does not count as L1
    // support; only 3 does.
    EXPECT_EQ(pcie.IsASPML1Supported(), value == 3) << value;
  }
}

// Trace: L1 enable sets Link Control to 0x2 and is saved; L0s on and L1 off gives 0x1; RestoreASPM
// brings back 0x2.
TEST_F(PciCaps, AspmAndControlSaveAndRestore) {
  CPCIECaps pcie(&adapter_);
  pcie.SetASPML1Enable(true);
  pcie.SaveASPM();
  pcie.SaveControl();
  pcie.SetASPML0sEnable(true);
  pcie.SetASPML1Enable(false);
  EXPECT_EQ(pcie.GetLinkControl(), 0x1);
  pcie.RestoreASPM();
  EXPECT_EQ(pcie.GetLinkControl(), 0x2);
  pcie.SetMaxPayloadSize(0xF);  // masked to three bits
  // 0xF is masked to 7, which lands in bits 5-7 as 0xE0; 0x2010 (read request size 2, relaxed
  // ordering) plus 0xE0 gives 0x20F0.
  EXPECT_EQ(pcie.GetDeviceControl(), 0x20F0);
  pcie.SetLinkControl(0x43);
  pcie.RestoreControl();
  // RestoreControl puts back both Device Control and Link Control as they were at SaveControl,
  // undoing the payload change and the 0x43.
  EXPECT_EQ(pcie.GetDeviceControl(), 0x2010);
  EXPECT_EQ(pcie.GetLinkControl(), 0x2);
}

// Without an earlier save, neither restore may issue a configuration write.
TEST_F(PciCaps, RestoreBeforeSaveWritesNothing) {
  CPCIECaps pcie(&adapter_);
  machine_->pci().config_log().Enable(true);
  pcie.RestoreControl();
  pcie.RestoreASPM();
  EXPECT_EQ(ConfigWrites(machine_.machine()), 0);
}

TEST_F(PciCaps, PowerStatesByNumberAndName) {
  CPCIPMCaps pm(&adapter_);
  EXPECT_TRUE(pm.IsD1Supported());
  EXPECT_FALSE(pm.IsD2Supported());
  struct Case {
    const char* name;
    uint8_t state;
  } names[] = {{"D3", 3}, {"D0", 0}, {"D1", 1}, {"D2", 1}, {"D3cold", 3}, {"D0", 0}};
  for (const Case& c : names) {
    pm.SetPowerState(std::string(c.name));
    EXPECT_EQ(pm.GetPowerState(), c.state) << c.name;  // D2 is not supported: the state stays
  }
  // Setting number 4 reads back as 3, starting from state 0.
  for (auto [number, state] : {std::pair{3, 3}, {0, 0}, {4, 3}, {1, 1}}) {
    pm.SetPowerState(static_cast<uint8_t>(number));
    EXPECT_EQ(pm.GetPowerState(), state) << number;
  }
  // A bad name throws before touching the register: no write is logged and the state keeps the 1
  // set just before.
  machine_->pci().config_log().Enable(true);
  EXPECT_EQ(Thrown([&] { pm.SetPowerState(std::string("D4")); }),
            "CPCIPMCaps::SetPowerState - Invalid Power State = D4");
  EXPECT_EQ(ConfigWrites(machine_.machine()), 0);
  EXPECT_EQ(pm.GetPowerState(), 1);
}

class PciCapsPending : public PciCaps {
 protected:
  PciCapsPending() : PciCaps("{}", PendingPort("0x00080000")) {}
  // Reads Device Status (+0x0A), Link Status (+0x12) and Slot Status (+0x1A) of the port's block
  // at 0x48, plus the PME_Status bit of PMCSR at 0x44, with raw bus reads that bypass CPCIECaps.
  std::vector<uint32_t> Status() {
    sim::PciBus& pci = machine_->pci();
    const uint8_t port = sim::DevFn(1, 0);
    return {pci.ConfigRead(0, port, 0x48 + 0x0A, 2), pci.ConfigRead(0, port, 0x48 + 0x12, 2),
            pci.ConfigRead(0, port, 0x48 + 0x1A, 2), pci.ConfigRead(0, port, 0x44, 2) & 0x8000};
  }
};

TEST_F(PciCapsPending, NoSetterClearsPendingStatus) {
  CPCIECaps pcie(&port_);
  CPCIPMCaps pm(&port_);
  const std::vector<uint32_t> pending = Status();
  // Link Status also carries the link's speed and width in its low bits, hence 0xC102 rather than
  // the 0xC000 given.
  ASSERT_EQ(pending, (std::vector<uint32_t>{0x1F, 0xC102, 0x17F, 0x8000}));
  const std::pair<const char*, std::function<void()>> setters[] = {
      {"field setters", [&] {
         // Flips bit 0 of every field except the range PresenceDetectState through
         // AttentionButtonPressed.
         for (int f = 0; f < static_cast<int>(PcieField::Count); ++f) {
           const auto field = static_cast<PcieField>(f);
           if (field >= PcieField::PresenceDetectState && field <= PcieField::AttentionButtonPressed) continue;
           pcie.Set(field, pcie.Get(field) ^ 1);
         }
       }},
      {"device control", [&] { pcie.SetDeviceControl(0x2811); }},
      {"link control", [&] { pcie.SetLinkControl(0x0043); }},
      {"slot control", [&] { pcie.SetSlotControl(0x0010); }},
      {"link control 2", [&] { pcie.SetLinkControl2(0x0001); }},
      {"ASPM", [&] { pcie.SetASPML0sEnable(true), pcie.SetASPML1Enable(false); }},
      {"restore control", [&] { pcie.SaveControl(), pcie.RestoreControl(); }},
      {"restore ASPM", [&] { pcie.SaveASPM(), pcie.RestoreASPM(); }},
      {"power state", [&] { pm.SetPowerState(std::string("D3")), pm.SetPowerState(uint8_t{0}); }},
  };
  // Setters run one after another on the same port; after each, all four status values must still
  // equal the original pending set.
  for (const auto& [name, setter] : setters) {
    setter();
    EXPECT_EQ(Status(), pending) << name;
  }
}

TEST(PciCapsSlot, EachClearWritesOnlyItsBit) {
  LogCapture log;
  const std::pair<void (CPCIECaps::*)() const, uint32_t> clears[] = {
      {&CPCIECaps::ClearCommandCompleted, 0x10},     {&CPCIECaps::ClearPresenceDetectChanged, 0x08},
      {&CPCIECaps::ClearMRLSensorChanged, 0x04},     {&CPCIECaps::ClearPowerFaultDetected, 0x02},
      {&CPCIECaps::ClearAttentionButtonPressed, 0x01},
  };
  // Each clear gets a fresh machine, so exactly one bit differs from the all-pending state.
  for (const auto& [clear, bit] : clears) {
    // A hot-plug slot that completes commands: a Slot Control write would set
    // Command Completed again.
    InstalledMachine m(Machine("{}", PendingPort("0x00080060")));
    CPCIDevice port(0, 1, 0);
    CPCIECaps pcie(&port);
    EXPECT_TRUE(pcie.IsCommandCompleted() && pcie.IsPresenceDetectState());
    (pcie.*clear)();
    // For example, ClearPresenceDetectChanged expects 0x17F & ~0x08 = 0x177.
    EXPECT_EQ(pcie.GetSlotStatus(), 0x17Fu & ~bit) << bit;
  }
}

// On a looping or header-pointing list, the AGP search must end with kNoBlock while PCI Express is
// still found; with no list or no such block, both searches throw the matching text.
TEST(PciCapsLists, BrokenAndMissingListsEnd) {
  LogCapture log;
  struct Case {
    const char* changes;
    const char* pcie;  // what looking for PCI Express gives
  } cases[] = {
      {R"({"capability_list_fault": "self_loop"})", ""},
      {R"({"capability_list_fault": "cycle"})", ""},
      // The revision reads as an AGP capability ID once the list points into the header.
      {R"({"capability_list_fault": "into_header", "revision": 2})", ""},
      {R"({"capabilities": []})", kNoList},
      {R"({"capabilities": [{"id": "pm"}]})", kNoBlock},
  };
  for (const Case& c : cases) {
    InstalledMachine m(Machine(c.changes));
    CPCIDevice adapter(1, 0, 0);
    m->pci().config_log().Enable(true);
    // An empty pcie column means the AGP search throws kNoBlock; even the into_header case, whose
    // revision would read as AGP ID 2, is not accepted as a block.
    EXPECT_EQ(Thrown([&] { CPCICaps agp(&adapter, 2, false); }), std::string(c.pcie).empty() ? kNoBlock : c.pcie)
        << c.changes;
    // At most 48 steps, besides the status, the list pointer and the
    // choice of configuration mechanism.
    EXPECT_LE(m->pci().config_log().entries().size(), 56u) << c.changes;
    EXPECT_EQ(Thrown([&] { CPCIECaps pcie(&adapter); }), std::string(c.pcie).empty() ? "nothing thrown" : c.pcie)
        << c.changes;
  }
  // A missing list fails the power management lookup in the same way.
  InstalledMachine m(Machine(R"({"capabilities": []})"));
  CPCIDevice adapter(1, 0, 0);
  EXPECT_EQ(Thrown([&] { CPCIPMCaps pm(&adapter); }), kNoList);
}

// With the block at 0xD0, Link Capabilities (0xDC) is readable, but Link Control 2 at 0xD0 + 0x30
// = 0x100 lies outside the 256-byte space and must throw.
TEST(PciCapsLists, RegistersPastByteFFFailInsteadOfAliasing) {
  LogCapture log;
  InstalledMachine m(Machine(R"({"capabilities": [{"id": "pcie", "at": "0xD0", "max_speed": 2}]})"));
  CPCIDevice adapter(1, 0, 0);
  CPCIECaps pcie(&adapter);
  EXPECT_EQ(pcie.GetOffset(), 0xD0);
  EXPECT_EQ(pcie.GetMaxLinkSpeed(), 2u);
  m->pci().config_log().Enable(true);
  EXPECT_EQ(Thrown([&] { pcie.GetLinkControl2(); }),
            "CPCICaps::ReadDword - register 0x100 lies past configuration byte 0xFF");
  // The setter reads first, so it throws before writing anything, as the zero write count
  // confirms.
  EXPECT_EQ(Thrown([&] { pcie.SetTargetLinkSpeed(1); }),
            "CPCICaps::ReadDword - register 0x100 lies past configuration byte 0xFF");
  EXPECT_EQ(ConfigWrites(m.machine()), 0);
}

}  // namespace
