// Opening and closing simulated adapters through COsDepend: the BAR check,
// the register and ROM windows, the ROM BAR taken from the prefetchable BAR,
// the bus-kind filters, the refusals, and what is restored on close; and the
// configuration, timing and legacy-BIOS services.

#include "flash/COsDepend.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hwaccess/PhysicalMemory.h"
#include "platform/Platform.h"
#include "sim/board/Adapter.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "support/TextFile.h"

using flash::COsDepend;
using testing_support::AdapterEntryText;
using testing_support::AsText;
using testing_support::BiosImage;
using testing_support::ConfigSpace;
using testing_support::InstalledMachine;
using testing_support::ListOf;
using testing_support::MergedText;
using testing_support::PlatformWith;
using testing_support::TempDir;

namespace {

// The bus of the test adapter. Most tests open device 0 on it.
constexpr uint8_t kBus = 1;
// What the adapter's strap register returns. Reading it proves the register window reaches the
// adapter.
constexpr uint8_t kStraps = 0x5A;

// The bus-kind filters and remap of one open.
struct Filters {
  // remap defaults to 1, which turns the BAR check on. Every bus-kind filter starts off.
  int16_t remap = 1;
  int16_t noPci = 0, noAgp = 0, noPcie = 0, pciOnly = 0, pci = 0, agp = 0, pcie = 0;
};

int Open(COsDepend& os, uint8_t bus, uint8_t devfn, const Filters& f = {}) {
  // Passes 1 as the third argument, then the filters in the order OpenDevice takes them.
  return os.OpenDevice(bus, devfn, 1, f.remap, f.noPci, f.noAgp, f.noPcie, f.pciOnly, f.pci, f.agp, f.pcie);
}

// The all-zero call closes the device. Afterwards ReadReg gives all ones and IsRomMapped gives 0.
void Close(COsDepend& os) { os.OpenDevice(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An adapter with a ROM image in dir and its command register cleared;
// changes (machine-file text of an object) are merged into its entry.
std::string AdapterWithRom(const TempDir& dir, std::string_view changes = "{}") {
  // Writes a 0x20000-byte BIOS image as bios.rom in dir, the file the rom_part entry names.
  dir.Write("bios.rom", AsText(BiosImage(0x20000)));
  // command 0 clears the command register, so the 0x04 checks show only what opening and closing
  // set.
  return MergedText(AdapterEntryText(R"({"straps": )" + std::to_string(kStraps) +
                                     R"(, "command": 0, "rom_part": {"image": "bios.rom"}})"),
                    changes);
}

// The test adapter's BAR list with its prefetchable BAR and its register BAR
// at these addresses.
std::string Bars(const std::string& prefetchable, const std::string& registers) {
  // BAR 0 is a 256 MB prefetchable 64-bit BAR, BAR 2 a 128 KB 32-bit register BAR, and BAR 4 a
  // 256-byte I/O BAR at 0xE000.
  return R"([ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": ")" +
         prefetchable + R"(" },
              { "index": 2, "kind": "mem32", "size": "0x20000", "address": ")" +
         registers + R"(" },
              { "index": 4, "kind": "io", "size": "0x100", "address": "0xE000" } ])";
}

InstalledMachine MachineIn(const TempDir& dir, const std::string& entry) {
  // Passes dir's path so the entry's image file is found there.
  return PlatformWith("{}", ListOf({entry}), dir.path().string());
}

// The command register at 0x04 is read as 2 bytes; every other register as 4.
uint32_t Raw(InstalledMachine& m, uint16_t reg) { return m->pci().Find(kBus, 0)->Raw(reg, reg == 0x04 ? 2 : 4); }

TEST(COsDependOpen, RomBarTakenFromThePrefetchableBarAndEverythingRestored) {
  struct Case {
    const char* prefetchable;
    // BAR 0's value after opening, with its low type bits 0xC kept.
    uint32_t movedTo;
    // The ROM inside the root port's windows, and the moved frame buffer
    // clear of the register BAR.
    bool reachable;
  };
  const std::vector<uint8_t> image = BiosImage(0x20000);
  // With 0xC0000000 the frame buffer moves to 0x80000000 and the ROM is read. With 0xB0000000 it
  // moves to 0xF0000000 and the ROM reads are skipped.
  for (const Case& c : {Case{"0xC0000000", 0x8000000C, true}, Case{"0xB0000000", 0xF000000C, false}}) {
    TempDir dir;
    // Plain PCI: the BAR check leaves it.
    InstalledMachine m(MachineIn(
        dir, AdapterWithRom(dir, R"({"capabilities": ["pm"], "bars": )" + Bars(c.prefetchable, "0xFD000000") + "}")));
    const std::vector<uint8_t> before = ConfigSpace(m.machine(), kBus, 0);
    {
      // No debug file and level 0, so nothing is traced.
      COsDepend os(nullptr, 0);
      ASSERT_EQ(Open(os, kBus, 0), 1) << c.prefetchable;
      // The ROM BAR takes the prefetchable BAR's old base with bit 0 set: 0xC0000000 | 1 gives
      // 0xC0000001.
      EXPECT_EQ(Raw(m, 0x30), (std::stoul(c.prefetchable, nullptr, 0) | 1)) << c.prefetchable;
      EXPECT_EQ(Raw(m, 0x10), c.movedTo);
      // Bit 0x2 of the command register, left clear by AdapterWithRom, must now be set.
      EXPECT_EQ(Raw(m, 0x04) & 0x2, 0x2u);
      EXPECT_EQ(os.IsRomMapped(), 1);
      if (c.reachable) {
        EXPECT_EQ(os.ReadReg(sim::Adapter::kStrapRegister), kStraps);
        std::vector<uint8_t> rom(0x20000);
        os.ReadRomBlock(0, rom.data(), 0x20000);
        EXPECT_EQ(rom, image);
        EXPECT_EQ(os.ReadRomByte(0x1FFFF), image[0x1FFFF]);
      }
      // Two mappings are active while the device is open: the register window and the ROM window.
      EXPECT_EQ(m->dpmi().active(), 2u);
    }  // the destructor closes
    // After the destructor, configuration space matches byte for byte, the BARs included.
    EXPECT_EQ(ConfigSpace(m.machine(), kBus, 0), before) << c.prefetchable;
    EXPECT_EQ(m->dpmi().active(), 0u);
  }
}

TEST(COsDependOpen, PcieAdapterBarsMovedIntoTheBridgeWindows) {
  TempDir dir;
  // The register BAR outside every window.
  InstalledMachine m(MachineIn(dir, AdapterWithRom(dir, R"({"bars": )" + Bars("0xC0000000", "0xA0000000") + "}")));
  COsDepend os(nullptr, 0);
  ASSERT_EQ(Open(os, kBus, 0), 1);
  // BAR 2 is moved to 0xFD000000.
  EXPECT_EQ(Raw(m, 0x18), 0xFD000000u);
  EXPECT_EQ(Raw(m, 0x30), 0xFD020001u);  // placed after it, decode on
  EXPECT_EQ(Raw(m, 0x10), 0xC000000Cu);  // the ROM BAR had a place: the frame buffer stays
  EXPECT_EQ(os.ReadReg(sim::Adapter::kStrapRegister | 3), kStraps);
  EXPECT_EQ(os.ReadRomByte(0), 0x55);
  // Register accesses stay inside the 128 KB window; the ROM follows it.
  EXPECT_EQ(os.WriteReg(0x1FFFC, 0xCAFE), 0xCAFEu);
  EXPECT_EQ(os.ReadRegAlt(0x1FFFC), 0xCAFEu);
  // 0x20000 is one past the window. The read gives all ones, and the alternate write returns 0.
  EXPECT_EQ(os.ReadReg(0x20000), 0xFFFFFFFFu);
  EXPECT_EQ(os.WriteRegAlt(0x20000, 1), 0u);
  EXPECT_EQ(os.ReadRomByte(0), 0x55);
  uint8_t tail[0x20];
  // The 0x20 bytes from 0x1FFF0 cross the end of the 0x20000-byte ROM. The first 0x10 come from
  // the image; the rest read 0xFF.
  os.ReadRomBlock(0x1FFF0, tail, sizeof tail);
  EXPECT_EQ(tail[0xF], BiosImage(0x20000)[0x1FFFF]);
  EXPECT_EQ(tail[0x10], 0xFF);
  Close(os);
  // Close sets the command register back to 0.
  EXPECT_EQ(Raw(m, 0x04), 0u);
  EXPECT_EQ(Raw(m, 0x30), 0xFD020000u);  // decode off again; the new place stays
  EXPECT_EQ(Raw(m, 0x18), 0xFD000000u);
  EXPECT_EQ(os.ReadReg(0), 0xFFFFFFFFu);
  EXPECT_EQ(os.IsRomMapped(), 0);
  EXPECT_EQ(m->dpmi().active(), 0u);
}

TEST(COsDependOpen, BusKindFilters) {
  struct Case {
    const char* name;
    const char* capability;  // "" for plain PCI
    uint8_t bus;
    Filters filters;
    int result;
    const char* trace;
  };
  // Starts from the default Filters (remap 1) and applies one setter, so each case names only what
  // it changes.
  const auto with = [](auto set) {
    Filters f;
    set(f);
    return f;
  };
  // Each row gives the capability (none for plain PCI), the bus, the filters and the result. The
  // trace column is the exact level-1 text the refusal writes, or "" meaning no "skip" line at
  // all.
  const Case cases[] = {
      {"PlainOpens", "", 1, {}, 1, ""},
      {"PcieOpens", "pcie", 1, {}, 1, ""},
      {"AgpOpens", "agp", 1, {}, 1, ""},
      {"NoPci", "", 1, with([](Filters& f) { f.noPci = 1; }), 0, "skip PCI device\n"},
      {"PciOnlyRefusesPcie", "pcie", 1, with([](Filters& f) { f.pciOnly = 1; }), 0, "skip AGP/PCIE device\n"},
      {"PciOnlyTakesPlain", "", 1, with([](Filters& f) { f.pciOnly = 1; }), 1, ""},
      {"NoAgp", "agp", 1, with([](Filters& f) { f.noAgp = 1; }), 0, "skip AGP device\n"},
      {"NoAgpTakesPcie", "pcie", 1, with([](Filters& f) { f.noAgp = 1; }), 1, ""},
      {"NoPcie", "pcie", 1, with([](Filters& f) { f.noPcie = 1; }), 0, "skip PCIe device\n"},
      {"PcieRefusesPlain", "", 1, with([](Filters& f) { f.pcie = 1; }), 0, "skip PCI device\n"},
      {"PcieRefusesAgp", "agp", 1, with([](Filters& f) { f.pcie = 1; }), 0, "skip AGP device\n"},
      {"PciePlusPciTakesPlain", "", 1, with([](Filters& f) { f.pcie = f.pci = 1; }), 1, ""},
      {"PciRefusesPcie", "pcie", 1, with([](Filters& f) { f.pci = 1; }), 0, "skip PCIe device\n"},
      {"PciRefusesAgp", "agp", 1, with([](Filters& f) { f.pci = 1; }), 0, "skip AGP device\n"},
      {"PciPlusAgpTakesAgp", "agp", 1, with([](Filters& f) { f.pci = f.agp = 1; }), 1, ""},
      {"AgpRefusesPlain", "", 1, with([](Filters& f) { f.agp = 1; }), 0, "skip PCI device\n"},
      {"AgpRefusesPcie", "pcie", 1, with([](Filters& f) { f.agp = 1; }), 0, "skip PCIe device\n"},
      {"AgpPlusPcieTakesPcie", "pcie", 1, with([](Filters& f) { f.agp = f.pcie = 1; }), 1, ""},
      // Without the BAR check an AGP or PCI Express adapter counts as plain
      // PCI as well, and is refused.
      {"NoRemapRefusesPcie", "pcie", 1, with([](Filters& f) { f.remap = 0; }), 0, ""},
      {"NoRemapRefusesAgp", "agp", 1, with([](Filters& f) { f.remap = 0; }), 0, ""},
      {"NoRemapTakesPlain", "", 1, with([](Filters& f) { f.remap = 0; }), 1, ""},
      {"BusZeroRefusesPcie", "pcie", 0, {}, 0, ""},
      {"BusZeroTakesPlain", "", 0, {}, 1, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string capabilities = *c.capability ? R"([")" + std::string(c.capability) + "\"]" : "[]";
    // The bus-0 adapter sits at 00:02.0, opened as devfn 0x10 (device 2 shifted left by 3).
    const std::string address = c.bus == 0 ? R"(, "address": "00:02.0")" : "";
    InstalledMachine m(PlatformWith("{}", ListOf({AdapterEntryText(R"({"capabilities": )" + capabilities + address + "}")})));
    {
      // Debug level 1 to a file in dir, so the refusal text can be compared.
      COsDepend os((dir / "debug.txt").c_str(), 1);
      EXPECT_EQ(Open(os, c.bus, c.bus == 0 ? 0x10 : 0, c.filters), c.result) << c.name;
      const std::string trace = ReadFile(dir / "debug.txt");
      if (*c.trace) {
        EXPECT_EQ(trace, c.trace) << c.name;
      } else {
        EXPECT_EQ(trace.find("skip"), std::string::npos) << c.name << ": " << trace;
      }
      // IsRomMapped follows the open result: 1 when opened, 0 when refused.
      EXPECT_EQ(os.IsRomMapped(), c.result) << c.name;
    }
    // Once os is destroyed, no mapping remains, whether or not the open succeeded.
    EXPECT_EQ(m->dpmi().active(), 0u) << c.name;
  }
}

TEST(COsDependOpen, RefusalsLeaveTheAdapterAsItWas) {
  struct Case {
    const char* name;
    const char* changes;
    std::vector<uint64_t> refusedMappings;
    const char* trace;
  };
  const Case cases[] = {
      {"NoRegisterBar",
       R"({"capabilities": ["pm"],
           "bars": [{"index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xC0000000"},
                    {"index": 2, "kind": "mem32", "size": "0x20000", "prefetchable": true, "address": "0xCF000000"},
                    {"index": 4, "kind": "io", "size": "0x100", "address": "0xE000"}]})",
       {}, ""},
      {"RegisterMappingRefused", R"({"capabilities": ["pm"]})", {0xFD000000}, ""},
      {"RomMappingRefused", R"({"capabilities": ["pm"]})", {0xC0000000}, "  rombase <- membase\nrom mapping error\n"},
      {"RegisterBarWithoutAPlace",
       R"({"bars": [{"index": 2, "kind": "mem32", "size": "0x4000000", "address": "0xFD000000"}]})",
       {}, "  register base error\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    InstalledMachine m(MachineIn(dir, AdapterWithRom(dir, c.changes)));
    // Mapping requests at each listed address are refused by the simulated service.
    for (uint64_t address : c.refusedMappings) m->dpmi().RefuseAddress(address);
    const std::vector<uint8_t> before = ConfigSpace(m.machine(), kBus, 0);
    COsDepend os((dir / "debug.txt").c_str(), 1);
    EXPECT_EQ(Open(os, kBus, 0), 0) << c.name;
    EXPECT_EQ(os.IsRomMapped(), 0) << c.name;
    // After a refused open, register reads give all ones, the same as after a close.
    EXPECT_EQ(os.ReadReg(0), 0xFFFFFFFFu) << c.name;
    EXPECT_EQ(m->dpmi().active(), 0u) << c.name;
    EXPECT_EQ(ReadFile(dir / "debug.txt"), c.trace) << c.name;
    if (std::string(c.name) != "RegisterBarWithoutAPlace") {
      EXPECT_EQ(ConfigSpace(m.machine(), kBus, 0), before) << c.name;
    }
  }
}

TEST(COsDependOpen, UpperHalfOfASixtyFourBitBarIsNoRegisterBar) {
  // The upper half reads 0x10: a memory BAR at physical 0x10 if taken alone.
  TempDir dir;
  InstalledMachine m(
      MachineIn(dir, AdapterWithRom(dir, R"({"capabilities": ["pm"], "bars": )" + Bars("0x10C0000000", "0xFD000000") + "}")));
  COsDepend os(nullptr, 0);
  ASSERT_EQ(Open(os, kBus, 0), 1);
  EXPECT_EQ(os.ReadReg(sim::Adapter::kStrapRegister), kStraps);
}

TEST(COsDependOpen, KentoChipsCountTheRomWithoutAnAperture) {
  TempDir dir;
  InstalledMachine m(MachineIn(dir, AdapterWithRom(dir, R"({"device": "0x4D52"})")));
  COsDepend os(nullptr, 0);
  ASSERT_EQ(Open(os, kBus, 0), 1);
  EXPECT_EQ(os.IsRomMapped(), 1);
  EXPECT_EQ(m->dpmi().active(), 1u);  // the register window only
  EXPECT_EQ(Raw(m, 0x30), 0xFD020000u);  // placed by the BAR check, decode left off
  // With no ROM window, byte reads give 0xFF and writes return 0. Block reads leave the buffer
  // untouched (block[0] stays 1), even though IsRomMapped reports 1.
  EXPECT_EQ(os.ReadRomByte(0), 0xFF);
  EXPECT_EQ(os.WriteRomByte(0, 0x12), 0);
  uint8_t block[4] = {1, 2, 3, 4};
  os.ReadRomBlock(0, block, sizeof block);
  EXPECT_EQ(block[0], 1);
  Close(os);
  EXPECT_EQ(os.IsRomMapped(), 0);
}

TEST(COsDependServices, ConfigurationAccessCutsTheRegisterToEightBits) {
  InstalledMachine m(PlatformWith("{}", ListOf({AdapterEntryText()})));  // PCI Express: 4 KB of configuration space
  COsDepend os(nullptr, 0);
  // Offset 0x102 is cut to 0x02 by masking with 0xFF, and 0x100 to 0x00. A write at 0x13C lands at
  // 0x3C in the same way.
  EXPECT_EQ(os.ReadPCI16(kBus, 0, 0x102), 0x5A10);
  EXPECT_EQ(os.ReadPCI32(kBus, 0, 0x100), 0x5A101F3Cu);
  EXPECT_EQ(os.WritePCI8(kBus, 0, 0x13C, 0x0B), 0);
  EXPECT_EQ(os.ReadPCI8(kBus, 0, 0x3C), 0x0B);
  EXPECT_EQ(os.WritePCI16(kBus, 0, 0x0C, 0x4010), 0);
  EXPECT_EQ(os.ReadPCI16(kBus, 0, 0x0C), 0x4010);
  // devfn 0x08 on the bus has no device, so the read gives all ones.
  EXPECT_EQ(os.ReadPCI32(kBus, 0x08, 0), 0xFFFFFFFFu);  // nothing there
  const uint8_t pcie[] = {0x10};
  // Looks for capability ID 0x10 from a one-entry list and returns its offset in configuration
  // space, 0x48.
  EXPECT_EQ(os.FindCapability(kBus, 0, pcie, 1, 0), 0x48);
}

TEST(COsDependServices, TimeoutAndWaitsOnTheMachineClock) {
  InstalledMachine m(PlatformWith());
  COsDepend os(nullptr, 0);
  os.SetTimeout(1);
  const uint32_t start = platform::ClockTicks();
  while (os.IsTimedOut() == 0) {
  }
  // SetTimeout(1) expires after exactly 92 ticks of the platform clock.
  EXPECT_EQ(platform::ClockTicks() - start, 92u);

  uint64_t before = m->clock().Now();
  os.WaitMicroseconds(0x12345);
  // Each requested microsecond is at least 1000 clock units, with under 100000 units of overshoot.
  EXPECT_GE(m->clock().Now() - before, 0x12345u * 1000);
  EXPECT_LT(m->clock().Now() - before, 0x12345u * 1000 + 100000);
  before = m->clock().Now();
  os.WaitMicroseconds(0);
  // A zero wait must not move the clock at all.
  EXPECT_EQ(m->clock().Now(), before);
  os.Delay(20);
  // before still holds the time before the zero wait, which did not advance. Delay(20) therefore
  // accounts for at least 20,000,000 units.
  EXPECT_GE(m->clock().Now() - before, 20000000u);
}

TEST(COsDependServices, LegacyVideoBiosAndPort3B4) {
  TempDir dir;
  // A boot adapter, so its ROM is seen as the legacy video BIOS.
  InstalledMachine m(MachineIn(dir, AdapterWithRom(dir, R"({"boot": true})")));
  COsDepend os(nullptr, 0);
  const std::vector<uint8_t> image = BiosImage(0x20000);
  uint8_t bytes[16];
  os.ReadVideoBios(0x100, bytes, sizeof bytes);
  EXPECT_TRUE(std::equal(bytes, bytes + 16, image.begin() + 0x100));
  // Nothing past the first megabyte is read.
  m->conventional()[0xFFFFF] = 0x42;
  os.ReadVideoBios(0x3FFFF, bytes, sizeof bytes);
  // Offset 0x3FFFF lands at 0xFFFFF, so the BIOS window starts at 0xC0000. The bytes past the
  // first megabyte read as 0xFF.
  EXPECT_EQ(bytes[0], 0x42);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[15], 0xFF);
  os.ReadPort3B4();
  os.ReadPort3B4();
  // Each ReadPort3B4 call counts as one read on the adapter.
  EXPECT_EQ(dynamic_cast<sim::Adapter&>(*m->pci().Find(kBus, 0)).port_3b4_reads(), 2u);
}

TEST(COsDependServices, DebugSettingsOfItsOwnOrTheProcessWide) {
  TempDir dir;
  InstalledMachine m(PlatformWith());
  const std::string file = (dir / "debug.txt").string();
  COsDepend os(file.c_str(), 2);
  // DebugPrint returns the number of characters written: "level 2\n" is 8. A message above the
  // current level returns 0.
  EXPECT_EQ(os.DebugPrint(2, "level %d\n", 2), 8);
  EXPECT_EQ(os.DebugPrint(3, "level %d\n", 3), 0);
  // SetDebugLevel returns the previous level.
  EXPECT_EQ(os.SetDebugLevel(3), 2u);
  EXPECT_EQ(os.DebugPrint(3, "level %d\n", 3), 8);
  EXPECT_EQ(ReadFile(file), "level 2\nlevel 3\n");
  // Mode 1 follows the process-wide settings, silent unless raised.
  EXPECT_EQ(os.SetDebugMode(1), 0);
  EXPECT_EQ(os.DebugPrint(1, "quiet\n"), 0);
  GlobalSetDebugLevel(1);
  GlobalSetDebugFile(file.c_str());
  // "global on\n" is 10 characters, written through the process-wide file.
  EXPECT_EQ(os.DebugPrint(1, "global %s\n", "on"), 10);
  GlobalSetDebugLevel(0);
  // Restores the process-wide settings so later tests start silent.
  GlobalSetDebugFile(nullptr);
  EXPECT_EQ(ReadFile(file), "level 2\nlevel 3\nglobal on\n");
  // SetDebugMode returns the previous mode.
  EXPECT_EQ(os.SetDebugMode(0), 1);
  os.SetDebugFile(nullptr);
  os.SetDebugLevel(0);
  // With its own file cleared and level 0, nothing is printed.
  EXPECT_EQ(os.DebugPrint(1, "off\n"), 0);
}

TEST(COsDependServices, TokensThroughItsTokenizerTracedAtLevelOne) {
  TempDir dir;
  InstalledMachine m(PlatformWith());
  const std::string file = (dir / "debug.txt").string();
  struct Case {
    const char* delimiters;
    std::vector<std::string> tokens;
  };
  // With no delimiters, "a(b,c)" is a single token; with "()," it splits into three.
  for (const Case& c : {Case{"", {"a(b,c)"}}, Case{"(),", {"a", "b", "c"}}}) {
    std::filesystem::remove(file);
    COsDepend os(file.c_str(), 1);
    // A new object starts with no delimiters.
    EXPECT_STREQ(os.Delimiters(), "");
    os.SetDelimiters(c.delimiters);
    flash_test::TextFile text("a(b,c)\n\"two words\" x\n");
    std::vector<std::string> tokens;
    while (const char* token = os.GetToken(text.get())) tokens.push_back(token);
    EXPECT_EQ(tokens, c.tokens) << c.delimiters;
    // NextLine returns 1 when it moved to another line, and 0 at the end of the file.
    EXPECT_EQ(os.NextLine(text.get()), 1);
    char buffer[4];
    // The 4-byte buffer takes three characters and a terminator. The next GetToken still yields x,
    // so the rest of the quoted token is consumed.
    EXPECT_EQ(os.ReadToken(text.get(), buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "two");
    EXPECT_STREQ(os.GetToken(text.get()), "x");
    EXPECT_EQ(os.NextLine(text.get()), 1);
    EXPECT_EQ(os.NextLine(text.get()), 0);
    std::string expected;
    for (const std::string& token : c.tokens) expected += token + " ";
    // At level 1 every token is traced with a trailing space, and each line ends with a newline.
    EXPECT_EQ(ReadFile(file), expected + "\ntwo x \n") << c.delimiters;
  }
}

}  // namespace
