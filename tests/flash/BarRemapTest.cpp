// The capability walk and the BAR check on simulated adapters behind a root
// port: which BARs are taken out of decoding, where they are placed, and the
// result codes.

#include "flash/BarRemap.h"

#include <gtest/gtest.h>

#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using flash::CheckAndRemapBARs;
using testing_support::AdapterEntryText;
using testing_support::InstalledMachine;
using testing_support::ListOf;
using testing_support::PlatformWith;

namespace {

constexpr uint8_t kBus = 1;
constexpr uint8_t kDevfn = 0;

uint32_t Raw(InstalledMachine& m, uint8_t devfn, uint16_t reg) { return m->pci().Find(kBus, devfn)->Raw(reg, 4); }

// As the open calls it: prefetchable, register and ROM passes, no I/O pass.
int16_t CheckAsOpen(uint8_t devfn = kDevfn) { return CheckAndRemapBARs(kBus, devfn, 1, 0, 1, 1, 0); }

// The test adapter's BAR list (machine-file text) with these addresses and
// register BAR size; more (text of further BARs, each after a comma) is
// appended.
std::string Bars(const std::string& prefetchable = "0xC0000000", const std::string& registers = "0xFD000000",
                 const std::string& io = "0xE000", const std::string& registerSize = "0x20000",
                 const std::string& more = "") {
  return R"([ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": ")" + prefetchable +
         R"(" }, { "index": 2, "kind": "mem32", "size": ")" + registerSize + R"(", "address": ")" + registers +
         R"(" }, { "index": 4, "kind": "io", "size": "0x100", "address": ")" + io + "\" }" + more + " ]";
}

// The default machine with the test adapter, changes merged into its entry.
InstalledMachine Adapter(const std::string& changes = "{}") {
  return PlatformWith("{}", ListOf({AdapterEntryText(changes)}));
}

TEST(CheckAndRemapBARs, PlainPciAdapterIsLeftUntouched) {
  InstalledMachine m(Adapter(R"({"capabilities": ["pm"], "rom": {"address": "0x10000000"}})"));
  m->pci().config_log().Enable(true);
  EXPECT_EQ(CheckAsOpen(), flash::kBarsPlainPci);
  for (const sim::Access& access : m->pci().config_log().entries()) {
    EXPECT_NE(access.kind, sim::Access::Kind::ConfigWrite) << std::hex << access.address;
  }
  EXPECT_EQ(Raw(m, kDevfn, 0x30), 0x10000000u);
}

TEST(CheckAndRemapBARs, RomBarPlacedBesideTheRegisterBarAndUpperHalvesCleared) {
  // The prefetchable BAR sits above 4 GB; its low half lies in the window.
  InstalledMachine m(Adapter(R"({"bars": )" + Bars("0x1C0000000") + "}"));
  EXPECT_EQ(CheckAsOpen(), flash::kBarsInWindows);
  EXPECT_EQ(Raw(m, kDevfn, 0x10), 0xC000000Cu);
  EXPECT_EQ(Raw(m, kDevfn, 0x14), 0u);  // upper half written 0 although nothing moved
  EXPECT_EQ(Raw(m, kDevfn, 0x18), 0xFD000000u);
  EXPECT_EQ(Raw(m, kDevfn, 0x20), 0xE001u);
  EXPECT_EQ(Raw(m, kDevfn, 0x30), 0xFD020000u);  // first 128 KB multiple after the register BAR
}

TEST(CheckAndRemapBARs, IoBarOutsideItsWindowMovesOnlyWithTheIoPass) {
  struct Case {
    int16_t remap_io;
    int16_t result;
    uint32_t bar;
  };
  for (const Case& c : {Case{0, flash::kBarsIoUnplaced, 0x1}, Case{1, flash::kBarsInWindows, 0xE001}}) {
    InstalledMachine m(Adapter(R"({"bars": )" + Bars("0xC0000000", "0xFD000000", "0x1000") + "}"));
    EXPECT_EQ(CheckAndRemapBARs(kBus, kDevfn, 1, c.remap_io, 1, 1, 0), c.result) << c.remap_io;
    EXPECT_EQ(Raw(m, kDevfn, 0x20), c.bar) << c.remap_io;
  }
}

TEST(CheckAndRemapBARs, SecondOfTwoOverlappingBarsMoves) {
  InstalledMachine m(Adapter(R"({"bars": )" +
                             Bars("0xC0000000", "0xFD000000", "0xE000", "0x20000",
                                  R"(, { "index": 3, "kind": "mem32", "size": "0x10000", "address": "0xFD000000" })") +
                             "}"));
  EXPECT_EQ(CheckAsOpen(), flash::kBarsInWindows);
  EXPECT_EQ(Raw(m, kDevfn, 0x18), 0xFD000000u);
  EXPECT_EQ(Raw(m, kDevfn, 0x1C), 0xFD020000u);
  EXPECT_EQ(Raw(m, kDevfn, 0x30), 0xFD040000u);  // after both
}

TEST(CheckAndRemapBARs, RegisterBarLargerThanTheWindowStaysDisabled) {
  // A 32 MB register BAR; the window holds 28 MB.
  InstalledMachine m(Adapter(R"({"bars": )" + Bars("0xC0000000", "0xF0000000", "0xE000", "0x2000000") + "}"));
  EXPECT_EQ(CheckAsOpen(), flash::kBarsRegisterUnplaced);
  EXPECT_EQ(Raw(m, kDevfn, 0x18), 0u);
}

TEST(CheckAndRemapBARs, PlacementNeverWrapsAtTheTopOfTheAddressSpace) {
  struct Case {
    const char* name;
    std::string bars;
    int16_t result;
    uint16_t reg;
    uint32_t value;
  };
  const Case cases[] = {
      // The second BAR takes the last megabyte; the ROM finds no room and
      // stays disabled instead of landing at address 0.
      {"RomFindsNoRoom",
       R"([{"index": 2, "kind": "mem32", "size": "0x100000", "address": "0xFFE00000"},
           {"index": 3, "kind": "mem32", "size": "0x100000"}])",
       flash::kBarsRomUnplaced, 0x30, 0},
      {"RegisterBarDoesNotFit", R"([{"index": 2, "kind": "mem32", "size": "0x400000"}])",
       flash::kBarsRegisterUnplaced, 0x18, 0},
  };
  for (const Case& c : cases) {
    const std::string document = testing_support::PlatformText(
        "{}", ListOf({AdapterEntryText(R"({"bars": )" + c.bars + R"(, "capabilities": ["agp"]})")}));
    InstalledMachine m(testing_support::MachineOfText(testing_support::WithEntryChanged(
        document, "00:01.0", R"({"memory_window": ["0xFFE00000", "0xFFFFFFFF"]})")));
    EXPECT_EQ(CheckAsOpen(), c.result) << c.name;
    EXPECT_EQ(Raw(m, kDevfn, c.reg), c.value) << c.name;
    if (c.result == flash::kBarsRomUnplaced) {
      EXPECT_EQ(Raw(m, kDevfn, 0x1C), 0xFFF00000u);
    }
  }
}

TEST(CheckAndRemapBARs, OnlyFourteenBarsOverAllFunctionsAreExamined) {
  // extra: text of further fields; firstAddress: the first BAR's address
  // (machine-file text of a value), its base when empty.
  auto function = [](const char* address, uint32_t base, const char* rom, const char* kind, const std::string& extra,
                     const std::string& firstAddress) {
    std::string bars;
    for (uint32_t i = 0; i < 6; ++i) {
      const std::string at = i == 0 && !firstAddress.empty() ? firstAddress : std::to_string(base + 0x1000u * i);
      bars += std::string(i ? ", " : "") + R"({"index": )" + std::to_string(i) +
              R"(, "kind": "mem32", "size": "0x1000", "address": )" + at + "}";
    }
    return R"({"kind": ")" + std::string(kind) + R"(", "address": ")" + address +
           R"(", "vendor": "0x1F3C", "device": "0x5A10", "class": "0x030000", "bars": [)" + bars +
           R"(], "rom": {"size": "0x20000", "address": ")" + rom + "\"}" + extra + "}";
  };
  const std::string first = function("01:00.0", 0xFD000000, "0xFD100000", "adapter", R"(, "capabilities": ["pcie"])", "");
  // Its ROM BAR is the fourteenth.
  const std::string second = function("01:00.1", 0xFD010000, "0", "function", "", "");
  // Outside the windows, but never looked at.
  const std::string third = function("01:00.2", 0xFD020000, "0xFD140000", "function", "", R"("0x10000000")");
  InstalledMachine m(PlatformWith("{}", ListOf({first, second, third})));
  EXPECT_EQ(CheckAsOpen(), flash::kBarsInWindows);
  // Placed over the third function's BARs, which were never listed.
  EXPECT_EQ(Raw(m, 1, 0x30), 0xFD020000u);
  EXPECT_EQ(Raw(m, 2, 0x10), 0x10000000u);
}

TEST(CheckAndRemapBARs, TracesTheCheckAndFindsTheBridgeOnAnyFunction) {
  // The platform's PCI entries replaced by these.
  InstalledMachine m(PlatformWith(R"({"pci": [
      {"kind": "host_bridge", "address": "00:00.0"},
      {"kind": "bridge", "address": "00:1c.0", "secondary": 2},
      {"kind": "bridge", "address": "00:1c.3", "secondary": 1, "io_window": ["0xE000", "0xEFFF"],
       "memory_window": ["0xFD000000", "0xFEBFFFFF"], "prefetch_window": ["0xC0000000", "0xCFFFFFFF"]}]})",
                                  ListOf({AdapterEntryText()})));
  EXPECT_EQ(CheckAndRemapBARs(kBus, kDevfn, 1, 0, 1, 1, 1), flash::kBarsInWindows);
  const std::vector<std::string> expected = {
      "AGP or PCIE cap detected at bn=01 dn=00",
      "Single-function device",
      "Corresponding AGP bridge found at bn=00 dn=E3",
      "  IO: E000-EFFF (size = 0x1000)",
      "  REG: FD000000-FEBFFFFF (size = 0x1C00000)",
      "  MEM: C0000000-CFFFFFFF (size = 0x10000000)",
      "Current BARs",
      "  MEM: C0000000-CFFFFFFF (size = 0x10000000)",
      "  REG: FD000000-FD01FFFF (size = 0x20000)",
      "  IO: E000-E0FF (size = 0x100)",
      "  ROM: 00000000-0001FFFF (size = 0x20000) (need remap)",
      "REG/ROM30 remapped to FD020000",
  };
  for (size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(m->console().RowText(static_cast<int>(row)), expected[row]) << row;
  }
}

TEST(FindCapability, WalksTheListWithSkipAndLimits) {
  InstalledMachine m(Adapter(R"({"capabilities": ["pm", "agp", "pcie"]})"));
  const uint8_t pcie[] = {0x10};
  const uint8_t agpOrPcie[] = {0x02, 0x10};
  const uint8_t msi[] = {0x05};
  struct Case {
    uint8_t bus;
    const uint8_t* ids;
    uint8_t count;
    uint8_t skip;
    int offset;
  };
  const Case cases[] = {
      {kBus, pcie, 1, 0, 0x54},      {kBus, agpOrPcie, 2, 0, 0x48}, {kBus, agpOrPcie, 2, 1, 0x54},
      {kBus, agpOrPcie, 2, 2, 0},    {kBus, msi, 1, 0, 0},          {kBus, pcie, 0, 0, 0},
      {kBus, nullptr, 1, 0, 0},      {0xFF, pcie, 1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flash::FindCapability(c.bus, kDevfn, c.ids, c.count, c.skip), c.offset)
        << int(c.bus) << " count " << int(c.count) << " skip " << int(c.skip);
  }
  // A list that points back at itself ends after ten entries.
  m->pci().Find(kBus, kDevfn)->SetRaw(0x41, 0x40, 1);
  EXPECT_EQ(flash::FindCapability(kBus, kDevfn, pcie, 1, 0), 0);
  const uint8_t pm[] = {0x01};
  EXPECT_EQ(flash::FindCapability(kBus, kDevfn, pm, 1, 9), 0x40);
  EXPECT_EQ(flash::FindCapability(kBus, kDevfn, pm, 1, 10), 0);
}

}  // namespace
