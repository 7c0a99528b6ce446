// Configuration access through each mechanism and the automatic choice, on
// simulated machines that differ in their PCI BIOS and ACPI tables.

#include "hwaccess/PciConfig.h"

#include <gtest/gtest.h>

#include "support/SimMachines.h"

using testing_support::InstalledMachine;
using testing_support::PlatformWith;

namespace {

constexpr uint8_t kRootPort = 0x08;  // 00:01.0

// A graphics function behind the root port, with a register BAR, a
// prefetchable 64-bit BAR and an I/O BAR, on the platform with changes.
InstalledMachine WithAdapter(const char* changes = "{}") {
  return PlatformWith(changes, R"([{
    "kind": "function", "address": "01:00.0", "vendor": "0x1F3C", "device": "0x5A10", "class": "0x030000",
    "bars": [ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xC0000000" },
              { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" },
              { "index": 4, "kind": "io", "size": "0x100", "address": "0xE000" } ],
    "rom": { "size": "0x20000" },
    "capabilities": [ "pm", "pcie" ] }])");
}

struct DetectionCase {
  const char* name;
  const char* patch;
  int mechanism;
  uint32_t ecam_base;  // as PciGetEcamBase(0) answers afterwards
  uint32_t adapter_id = 0x5A101F3C;  // what reading the adapter's ID gives
};

const DetectionCase kDetectionCases[] = {
    {"PortsAgreeWithBios", R"({})", PCICFG_MECHANISM1, 0xE0000000},
    {"BiosAllOnesWithMcfg", R"({"pci_bios": "ones_at_bus0_dev0", "ecam_base": "0xB0000000",
        "acpi": {"mcfg": [{"base": "0xB0000000"}]}})", PCICFG_ECAM, 0xB0000000},
    {"BiosAllOnesWithoutMcfg", R"({"pci_bios": "ones_at_bus0_dev0", "acpi": {"mcfg": []}})", PCICFG_BIOS,
     0xE0000000},
    {"NoBiosWithMcfg", R"({"pci_bios": "absent"})", PCICFG_ECAM, 0xE0000000},
    // Without a PCI BIOS nothing answers the calls; only AH 0x87 counts as a
    // failure, so reads succeed with whatever ECX held.
    {"NoBiosNoMcfg", R"({"pci_bios": "absent", "acpi": {"mcfg": []}})", PCICFG_BIOS, 0xE0000000, 0},
    {"TwoMcfgTablesLastWins", R"({"pci_bios": "ones_at_bus0_dev0", "ecam_base": "0xB0000000",
        "acpi": {"mcfg": [{"base": "0xA0000000"}, {"base": "0xB0000000"}]}})", PCICFG_ECAM, 0xB0000000},
    {"BrokenRsdtLength", R"({"pci_bios": "ones_at_bus0_dev0", "acpi": {"rsdt": "huge_length"}})", PCICFG_BIOS,
     0xE0000000},
    {"ShortRsdt", R"({"pci_bios": "ones_at_bus0_dev0", "acpi": {"rsdt": "short"}})", PCICFG_BIOS, 0xE0000000},
    {"RsdtWrongSignature", R"({"pci_bios": "ones_at_bus0_dev0", "acpi": {"rsdt": "bad_signature"}})", PCICFG_BIOS,
     0xE0000000},
    {"McfgCutShort", R"({"pci_bios": "ones_at_bus0_dev0", "acpi": {"mcfg": [{"base": "0xB0000000", "length": 40}]}})",
     PCICFG_BIOS, 0xE0000000},
    {"RsdpBadChecksum", R"({"pci_bios": "ones_at_bus0_dev0", "acpi": {"rsdp": "bad_checksum"}})", PCICFG_BIOS,
     0xE0000000},
    {"RsdpLowerCaseSignature", R"({"pci_bios": "ones_at_bus0_dev0", "ecam_base": "0xB0000000",
        "acpi": {"rsdp": "lower_case", "mcfg": [{"base": "0xB0000000"}]}})", PCICFG_ECAM, 0xB0000000},
    {"NoRsdp", R"({"pci_bios": "ones_at_bus0_dev0", "acpi": {"rsdp": "none"}})", PCICFG_BIOS, 0xE0000000},
};

class MechanismDetection : public testing::TestWithParam<DetectionCase> {};

TEST_P(MechanismDetection, ChoosesMechanismAndReadsThroughIt) {
  const DetectionCase& c = GetParam();
  InstalledMachine m = WithAdapter(c.patch);
  EXPECT_EQ(PciCfgDetectMechanism(), c.mechanism);
  EXPECT_EQ(PciGetEcamBase(0), c.ecam_base);

  // The adapter behind the bridge through the chosen mechanism.
  uint32_t id = 0;
  EXPECT_EQ(PciCfgTable.Read32(1, 0, 0, PCICFG_AUTO, &id), kPciCfgSuccess);
  EXPECT_EQ(id, c.adapter_id);
  EXPECT_EQ(m->dpmi().active(), 0u) << "every mapping released";
}

INSTANTIATE_TEST_SUITE_P(Machines, MechanismDetection, testing::ValuesIn(kDetectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PciConfig, DetectionIsCachedForTheProcess) {
  InstalledMachine m = WithAdapter();
  EXPECT_EQ(PciCfgDetectMechanism(), PCICFG_MECHANISM1);
  m->SetPciBios(sim::PciBiosMode::OnesAtBus0Dev0);
  EXPECT_EQ(PciCfgDetectMechanism(), PCICFG_MECHANISM1);
}

class EachMechanism : public testing::TestWithParam<int> {};

TEST_P(EachMechanism, ReadsAndWritesEveryWidth) {
  InstalledMachine m = WithAdapter();
  const int mechanism = GetParam();
  uint8_t b = 0;
  uint16_t w = 0;
  uint32_t d = 0;
  EXPECT_EQ(PciCfgTable.Read16(1, 0, 0x02, mechanism, &w), kPciCfgSuccess);
  EXPECT_EQ(w, 0x5A10);
  EXPECT_EQ(PciCfgTable.Read8(1, 0, 0x0B, mechanism, &b), kPciCfgSuccess);
  EXPECT_EQ(b, 0x03);

  EXPECT_EQ(PciCfgTable.Write8(1, 0, 0x3C, mechanism, 0x5B), kPciCfgSuccess);
  EXPECT_EQ(m->pci().Find(1, 0)->Raw(0x3C, 1), 0x5Bu);

  // BAR sizing: all ones in, the size mask out, the address back.
  EXPECT_EQ(PciCfgTable.Read32(1, 0, 0x18, mechanism, &d), kPciCfgSuccess);
  const uint32_t saved = d;
  EXPECT_EQ(saved, 0xFD000000u);
  EXPECT_EQ(PciCfgTable.Write32(1, 0, 0x18, mechanism, 0xFFFFFFFF), kPciCfgSuccess);
  PciCfgTable.Read32(1, 0, 0x18, mechanism, &d);
  EXPECT_EQ(d, 0xFFFE0000u);
  PciCfgTable.Write32(1, 0, 0x18, mechanism, saved);
  PciCfgTable.Read32(1, 0, 0x18, mechanism, &d);
  EXPECT_EQ(d, saved);

  // An absent function reads all ones.
  PciCfgTable.Read32(1, 0x08, 0, mechanism, &d);
  EXPECT_EQ(d, 0xFFFFFFFFu);
  EXPECT_EQ(m->dpmi().active(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, EachMechanism, testing::Values(PCICFG_MECHANISM1, PCICFG_ECAM, PCICFG_BIOS));

TEST(PciConfig, ExtendedRegistersGoThroughEcamEvenUnderMechanism1) {
  // No MCFG table: the default base, where this machine's chipset decodes.
  InstalledMachine m = WithAdapter(R"({"acpi": {"mcfg": []}})");
  ASSERT_EQ(PciCfgDetectMechanism(), PCICFG_MECHANISM1);
  m->memory_log().Enable(true);
  EXPECT_EQ(PciCfgTable.Write32(1, 0, 0x100, PCICFG_AUTO, 0x12345678), kPciCfgSuccess);
  uint32_t d = 0;
  EXPECT_EQ(PciCfgTable.Read32(1, 0, 0x100, PCICFG_AUTO, &d), kPciCfgSuccess);
  const auto& log = m->memory_log().entries();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().address, 0xE0000000u + (1u << 20) + 0x100);
  EXPECT_EQ(m->dpmi().active(), 0u);
}

TEST(PciConfig, ExtendedRegistersLoseHighBitsThroughPortsAndBios) {
  InstalledMachine m = WithAdapter();
  uint32_t d = 0;
  // Register 0x100 through mechanism #1 addresses register 0x00.
  PciCfgTable.Read32(1, 0, 0x100, PCICFG_MECHANISM1, &d);
  EXPECT_EQ(d, 0x5A101F3Cu);
  PciCfgTable.Read32(1, 0, 0x108, PCICFG_BIOS, &d);
  EXPECT_EQ(d >> 8, 0x030000u);
}

TEST(PciConfig, RefusedEcamMappingFailsWithAllOnes) {
  InstalledMachine m = WithAdapter();
  m->dpmi().RefuseAll(true);
  uint32_t d = 0;
  EXPECT_EQ(PciCfgTable.Read32(1, 0, 0, PCICFG_ECAM, &d), kPciCfgFailure);
  EXPECT_EQ(d, 0xFFFFFFFFu);
  uint16_t w = 0;
  EXPECT_EQ(PciCfgTable.Read16(1, 0, 0, PCICFG_ECAM, &w), kPciCfgFailure);
  EXPECT_EQ(w, 0xFFFF);
  EXPECT_EQ(PciCfgTable.Write8(1, 0, 0x3C, PCICFG_ECAM, 1), kPciCfgFailure);
}

TEST(PciConfig, MechanismNoneAlwaysFails) {
  InstalledMachine m = WithAdapter();
  uint8_t b = 0;
  EXPECT_EQ(PciCfgTable.Read8(1, 0, 0, PCICFG_NONE, &b), kPciCfgFailure);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(PciCfgTable.Write32(1, 0, 0, PCICFG_NONE, 0), kPciCfgFailure);
}

TEST(PciConfig, BiosBadRegisterIsAFailure) {
  InstalledMachine m = WithAdapter();
  // The BIOS refuses registers above 0xFF; the program only passes the low
  // byte, so that never happens through the table. A misaligned word from a
  // raw call does.
  platform::Registers regs;
  regs.eax = 0xB109;
  regs.ebx = 0x0100;
  regs.edi = 0x03;
  platform::Int86(0x1A, regs);
  EXPECT_EQ(regs.ah(), kPciCfgFailure);
}

TEST(PciConfig, SplitDwordUsesTwoWordAccesses) {
  InstalledMachine m = WithAdapter();
  PciCfgSplitDword = 1;
  m->pci().config_log().Enable(true);
  uint32_t d = 0;
  EXPECT_EQ(PciCfgTable.Read32(1, 0, 0x03, PCICFG_MECHANISM1, &d), kPciCfgSuccess);
  PciCfgSplitDword = 0;
  EXPECT_EQ(d, 0x5A101F3Cu);
  const auto& log = m->pci().config_log().entries();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].width, 2);
  EXPECT_EQ(log[0].address & 0xFFF, 0x0u);
  EXPECT_EQ(log[1].address & 0xFFF, 0x2u);
}

TEST(PciConfig, SetBaseKeepsTheAcpiFlag) {
  InstalledMachine m = WithAdapter();
  EXPECT_EQ(PciGetEcamBase(0), 0xE0000000u);
  EXPECT_EQ(PciEcamFromAcpi(), 1);
  EXPECT_EQ(PciGetEcamBase(0xC8000000), 0xC8000000u);
  EXPECT_EQ(PciEcamFromAcpi(), 1);
}

}  // namespace
