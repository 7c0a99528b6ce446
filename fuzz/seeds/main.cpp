// velmoran-fuzz-seeds: writes the seed corpus of every fuzz target under the
// folder given, one subfolder per target, from the builders in tools/ and
// the program's own package builder.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flash/ui/Package.h"
#include "flash/ui/PackageBuilder.h"
#include "seeds/QupaSeeds.h"
#include "seeds/SeedWriter.h"
#include <nlohmann/json.hpp>

#include "sim/file/MachineFile.h"
#include "support/FuzzGround.h"
#include "support/FuzzUI.h"
#include "support/InputStream.h"
#include "support/PowerTables.h"
#include "tools/BiosImageBuilder.h"
#include "tools/Family6ImageBuilder.h"
#include "tools/IntelHexBuilder.h"

namespace {

namespace fs = std::filesystem;
using velmoran_fuzz::SeedWriter;
using Bytes = std::vector<uint8_t>;

// Seeds of the description-table parser. chips.rom has asic entries with detection, init,
// write-enable and type tables. serial.rom covers the I2C, software SPI, SPI command, parallel and
// init lines. error.rom has a comment and a preserve_byte whose value is not a hex number like the
// others.
void DescriptionTableSeeds(const fs::path& root) {
  SeedWriter seeds(root, "velmoran_rom");
  seeds.Add("chips.rom",
            "format 1.0\n"
            "// a Kento chip with its I2C ROM\n"
            "asic \"Kento board\" qel_kento 4 0 0 0 0\n"
            "det_pcicmp(2, ffe0, ac00, ac00, DET_PASS)\n"
            "pinit 541c 100 100 0 0\n"
            "wrena 4c ffffffff 2\n"
            "wrdis 4c fffffffd 0\n"
            "asic Pontil qel_pontil 5 c0 b 3 0\n"
            "det_regcmp 541c 100 100 100 det_fail\n"
            "det_regsave 541c ffffffff 0\n"
            "type_table 4\n"
            "type_table_entry 0 0 \"24C01\" type_kentoi2c 80 1 1\n"
            "type_table 5\n"
            "type_table_entry2 0 3 \"Soft SPI\" type_swspi 20000 1 1 2\n"
            "type_table_entry2 1 3 \"I2C EEPROM\" type_si2c 8000 5 3 1\n"
            "preserve_table 1\n"
            "preserve_byte 7a 3\n"
            "end\n");
  // Unlike chips.rom, this seed has no format line and no end line, so the parser also meets a
  // file without them.
  seeds.Add("serial.rom",
            "i2c_table 1\n"
            "i2c_info 1 8 1 80 a0\n"
            "i2c_wseq 1 0 i2cad 10 i2cad 0 0 0 0 0 1 0\n"
            "i2c_rseq 1 0 i2cad 10 i2cad 0 0 0 0 0 1 0\n"
            "det_si2ccfg 7e60 0 8 1 0 0 0 0\n"
            "det_si2cw1cmp a0 0 ff 0 det_pass\n"
            "det_si2cw2cmp a0 0 ff 0 ff det_pass\n"
            "det_si2cw3cmp a0 0 ff 0 ff 0 det_fail\n"
            "swspi_table 2\n"
            "swspi_reg 1798 179c 17a0 17a4\n"
            "swspi_bit 13 a 9 8 0 0 0 0\n"
            "swspi_delay 1\n"
            "spi_cmd_table 1\n"
            "spi_cmd_code 9f c7 d8 6 4 5 1 0 3 2\n"
            "spi_cmd_addr 0 0 0 0 0 0 0 0 3 3\n"
            "spi_cmd_dummy 3 0 0 0 0 0 0 0 0 0\n"
            "spi_cmd_status 1 1 2 2\n"
            "spi_cmd_wp 10c 4 c c 80 80 8c 0\n"
            "spi_type W25X80 100000 100 10000 1 ef 30 13\n"
            "parallel bf07 SST39SF010 20000 1000\n"
            "sinit 541c 1 1 0 0\n"
            "cinit 541c 2 2 0 0\n"
            "det_pcirmw 4 ffff 2 0\n"
            "det_regrmw 541c ffff 2 0\n");
  // Kept tiny so that mutations hit the single bad value rather than a long valid file.
  seeds.Add("error.rom", "// c\npreserve_byte 7a zz\n");
}

// Key-file seeds. help.txt has the four keys with spaces around '='. joined.txt drops the spaces
// and mixes upper-case names, a 0x prefix, a three-digit ssid and CRLF line ends. refused.txt has
// a zero ssid, an unknown key and a quote that never closes.
void KeyFileSeeds(const fs::path& root) {
  SeedWriter seeds(root, "key_file");
  seeds.Add("help.txt",
            "ssid = 715B\nsvid = 7C5E\nbiospn = \"113-xxxxxx-xx\"\nbootmsg = \"Qel graphic board\"\n");
  seeds.Add("joined.txt", "ssid=15B\nSVID= 0x7c5e\nbiospn =\"113-B1 001\"\r\nbootmsg=\"a b\"\r\n");
  seeds.Add("refused.txt", "ssid = 0000\nfoo = 1\nbootmsg =\"no end\n");
}

// Shared by the package_description and package_load seeds, so both targets start from the same
// text. It has a comment, mixed-case keys, leading spaces, a blank line and an infile that later
// commands name.
const char kDescription[] =
    "// update for the 715B boards\n"
    "OUTFILE=update.exe\n"
    "  Banner = \"BIOS Update v1.00, (c) Qel\"\n"
    "\n"
    "infile = image.bin\n"
    "Command = -pa -padevid=715B infile\n"
    "Command = -i\n";

// help.txt is the shared description. two-images.txt uses the keyword-and-space form without '='
// and has two infile lines, each followed by commands naming it. missing.txt has no outfile line.
void PackageDescriptionSeeds(const fs::path& root) {
  SeedWriter seeds(root, "package_description");
  seeds.Add("help.txt", kDescription);
  seeds.Add("two-images.txt",
            "outfile update.exe\nbanner Two\ninfile image.bin\ncommand -p 0 infile\n"
            "infile image.bin\ncommand -p 1 infile -f\ncommand -s 0 infile\n");
  seeds.Add("missing.txt", "banner \"no output\"\ncommand -i\n");
}

// Packages as a packaged program's file holds them: the header at 0, then
// the program bytes, then the package data.
Bytes Package(const std::string& description) {
  // Runs the description through the same PackageBuilder the program uses and assembles the
  // package onto a 64-byte program.
  velmoran_fuzz::FuzzUI ui;
  flash::PackageBuilder builder(ui, nullptr, ui.m_Tokenizer);
  velmoran_fuzz::InputStream input(reinterpret_cast<const uint8_t*>(description.data()), description.size());
  // Both failures throw, so main exits with 1 instead of writing a seed that was never assembled.
  if (!builder.ReadDescription(input.get())) throw std::runtime_error("package seed: bad description");
  // 64 bytes of 0x90 make up the program part; the builder adds the header and package data around
  // it.
  Bytes program(64, 0x90);
  if (!builder.Assemble(program, 0)) throw std::runtime_error("package seed: cannot assemble");
  return program;
}

// The infile lines name image.bin. main writes that file into the ground directory before this
// runs, and ReadDescription or Assemble may need it there.
void PackageLoadSeeds(const fs::path& root) {
  SeedWriter seeds(root, "package_load");
  seeds.Add("help.pkg", Package(kDescription));
  seeds.Add("options.pkg",
            Package("outfile u.exe\nbanner Options\ncommand -nw -f -p 0 x.bin\ncommand -la -ps -i\n"
                    "infile image.bin\ncommand -s 1 infile\n"));
}

// Intel HEX seeds. firmware.hex holds SiI1930 firmware in 32-byte records. segments.hex uses CRLF
// line ends, a segment base, then a linear base, eight bytes at 0x3FF8 and a type-3 record.
// damaged.hex appends a hand-written line and an empty line and has no end-of-file record.
void IntelHexSeeds(const fs::path& root) {
  SeedWriter seeds(root, "intel_hex");
  const Bytes firmware = tools::SiI1930Firmware(0x0102);
  seeds.Add("firmware.hex", tools::IntelHexBuilder().RecordSize(32).Data(0, firmware).EndOfFile().Build());
  const Bytes head = {0x11, 0x22, 0x33};
  seeds.Add("segments.hex", tools::IntelHexBuilder()
                                .LineEnd("\r\n")
                                .Segment(0x1000)
                                .Data(0, head)
                                .Linear(0x0001)
                                .Data(0x3FF8, Bytes(8, 0xA5))
                                .Record(0x03, 0, Bytes{0, 0, 0, 0})
                                .EndOfFile()
                                .Build());
  seeds.Add("damaged.hex", tools::IntelHexBuilder().Data(0, head).Line(":0300000011223399").Line("").Build());
}

// BIOS image seeds. There are two Qupa layouts, one with a memory training table and one with the
// part number offset set to zero. There is also a legacy layout with a memory setting and
// subsystem copy form C, and a family-6 ROM with a 200-byte type-7 record and a raw record.
void BiosImageSeeds(const fs::path& root) {
  SeedWriter seeds(root, "bios_image");
  seeds.Add("qupa.rom", tools::BiosImageBuilder(tools::ImageLayout::Qupa)
                            .BiosSize(0x800)
                            .MemoryTrainingTable({4, 0, 1, 2})
                            .Build());
  seeds.Add("qupa-pn-at-80.rom",
            tools::BiosImageBuilder(tools::ImageLayout::Qupa).BiosSize(0x600).PartNumberOffset(0).Build());
  seeds.Add("legacy.rom", tools::BiosImageBuilder(tools::ImageLayout::Legacy)
                              .BiosSize(0x600)
                              .MemSetting(0x1234)
                              .SubsystemCopy(tools::SubsystemCopyForm::C)
                              .Build());
  seeds.Add("family6.rom", tools::Family6ImageBuilder()
                               .RomSize(0x200)
                               .Record(7, Bytes(200, 0x41))
                               .RawRecord({0x82, 0x01, 0x03, 1, 2, 3})
                               .Build());
}

// A machine with every top-level section and every kind of PCI function, its
// adapter using every adapter field; the ROM parts and ACPI variants below
// replace pieces of it.
const char kFullMachine[] = R"({
  "start_time": "2007-11-08 09:41:00",
  "pci_bios": "present",
  "ecam_base": "0xE0000000",
  "acpi": { "rsdp": "good", "rsdt": "good", "other_tables": true,
            "mcfg": [ { "base": "0xE0000000", "length": 60 }, { "base": "0xF0000000", "length": "0x3C" } ] },
  "dpmi": { "refuse": [ "0xFEB00000", 268435456 ], "refuse_all": false },
  "console": { "keys": "1q" },
  "resets": [ 1000, "0x2000" ],
  "pci": [
    { "kind": "host_bridge", "address": "00:00.0", "vendor": "0x8086", "device": "0x29C0", "revision": 2 },
    { "kind": "bridge", "address": "00:01.0", "primary": 0, "secondary": 1, "subordinate": 2,
      "io_window": [ "0xE000", "0xEFFF" ], "memory_window": [ "0xFD000000", "0xFEBFFFFF" ],
      "prefetch_window": [ "0xC0000000", "0xCFFFFFFF" ], "capabilities": [ "pcie" ], "command": 7 },
    { "kind": "bridge", "address": "01:01.0", "secondary": 2 },
    { "kind": "function", "address": "00:1f.0", "vendor": "0x8086", "device": "0x2918", "class": "0x060100",
      "subsystem_vendor": "0x8086", "subsystem": "0x5044",
      "bars": [ { "index": 5, "kind": "io", "size": 32, "address": "0x400" } ] },
    { "kind": "adapter", "address": "01:00.0", "vendor": "0x1F3C", "device": "0x9402", "class": "0x030000",
      "revision": "0x10", "subsystem_vendor": "0x1F3C", "subsystem": "0x3010", "command": 7,
      "bars": [ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xC0000000" },
                { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" },
                { "index": 4, "kind": "io", "size": "0x100", "address": "0xE000" } ],
      "rom": { "size": "0x20000", "address": "0xFD100000" },
      "capabilities": [ "pm", "pcie" ],
      "register_bar": 2, "straps": "0xC00000", "registers": { "0x541C": "0x100", "0x1798": 1 },
      "chip": "tx04", "design": "CD", "fuses": "0x2100", "boot": true,
      "rom_part": { "kind": "tx10_spi", "part": "W25X10", "image": "bios.rom", "status": "0x8C", "wp": true } }
  ]
})";

// The ROM part of the full machine's adapter, one of each kind with its
// faults.
const std::vector<std::pair<std::string, std::string>> kRomParts = {
    {"plain", R"({ "kind": "plain", "image": "bios.rom" })"},
    {"seprom", R"({ "kind": "seprom_spi", "part": "M25P10", "image": "bios.rom", "status": 12,
                    "faults": { "engine_busy": true, "absent": false, "stuck_busy": false, "erase_hangs": false,
                                "write_protected": false, "cut_after_bytes": 100, "status_unsettable": "0x80",
                                "unprogrammable": [ { "address": "0x10", "mask": 1 } ],
                                "unerasable": [ { "address": 0, "mask": "0x80" } ],
                                "unstable": [ { "address": 3, "mask": "0xFF" } ] } })"},
    {"pontil", R"({ "kind": "pontil_spi", "part": "M25P10", "straps": 3,
                    "built_image": { "layout": "qupa", "bios_size": "0xD000", "rom_size": "0x20000", "device": "0x7A7A",
                                     "subsystem": "0x2060", "subsystem_vendor": "0x1F3C", "part_number": "113-C7A7A-300",
                                     "product": "Qel Pontil", "version": "010.062.000.001", "config": "C7A7A1.BIN",
                                     "date": "2007/11/08 09:41" } })"},
    {"gpio-spi", R"({ "kind": "gpio_spi", "part": "AT25F1024", "faults": { "absent": true } })"},
    {"tx10", R"({ "kind": "tx10_spi", "part": "W25X80", "image": "bios.rom",
                  "faults": { "engine_never_done": true, "engine_status_stuck": true, "stuck_busy": true } })"},
    {"parallel", R"({ "kind": "parallel", "part": "SST39SF010", "wiring": "alternate", "image": "bios.rom",
                      "erase_never_completes": true, "stuck_busy": false, "cut_after_bytes": 7,
                      "unprogrammable": [ { "address": "0x100", "mask": "0x0F" } ] })"},
    {"legacy-image", R"({ "kind": "parallel", "part": "AT49F001N",
                          "built_image": { "layout": "legacy", "bios_size": "0xA000" } })"},
    {"kento", R"({ "kind": "kento_i2c", "part": "24C01", "write_cycle_us": 5000,
                   "unresponsive": false, "clock_stretch_us": 5, "cut_after_bytes": 40 })"},
    {"i2c-eeprom", R"({ "kind": "i2c_eeprom", "part": "24C512", "pads": "0x7E50", "scl": 1, "sda": 9,
                        "address_pins": 5, "clock_stretch_us": 2 })"},
    {"sii1930", R"({ "kind": "sii1930", "pads": "0x7E60", "scl": 0, "sda": 8, "pin_pads": "0x198", "reset": 5,
                     "program": 4, "erase_fails": true, "unresponsive": false, "cut_after_bytes": 3 })"},
};

// ACPI tables: each root pointer and RSDT variant, and MCFG tables with
// their lengths: short, long, one that nearly fills the table memory, many,
// and none.
const std::vector<std::pair<std::string, std::string>> kAcpi = {
    {"acpi-bad-checksum", R"({ "rsdp": "bad_checksum", "rsdt": "huge_length", "mcfg": [ { "base": "0xE0000000" } ] })"},
    {"acpi-lower-case", R"({ "rsdp": "lower_case", "rsdt": "short", "other_tables": false })"},
    {"acpi-no-rsdp", R"({ "rsdp": "none", "rsdt": "bad_signature" })"},
    {"acpi-short-mcfg", R"({ "mcfg": [ { "base": "0xE0000000", "length": 44 } ], "other_tables": false })"},
    {"acpi-long-mcfg", R"({ "mcfg": [ { "base": "0xE0000000", "length": "0x1000" } ] })"},
    {"acpi-mcfg-near-end", R"({ "mcfg": [ { "base": "0xE0000000", "length": 130304 } ] })"},
    {"acpi-many-mcfg", R"({ "mcfg": [ { "base": "0xE0000000", "length": 60 }, { "base": "0xE0000000", "length": 76 },
                                      { "base": "0xD0000000", "length": 60 }, { "base": "0xC0000000", "length": 60 } ] })"},
};

// Machine-file seeds. They cover the default and platform documents, the full machine, the full
// machine with each ROM part swapped in, the ACPI variants on their own, and a few single-field
// changes. Most are indented by one space so each field sits on its own line.
void MachineFileSeeds(const fs::path& root) {
  SeedWriter seeds(root, "machine_file");
  seeds.Add("default.json", sim::MachineFile::DefaultDocument().dump(1));
  const nlohmann::json full = nlohmann::json::parse(kFullMachine);
  seeds.Add("full.json", full.dump(1));
  for (const auto& [name, part] : kRomParts) {
    nlohmann::json document = full;
    // pci[4] is the adapter, the fifth entry of kFullMachine's pci list. Reordering that list
    // would put these ROM parts on another function.
    document["pci"][4]["rom_part"] = nlohmann::json::parse(part);
    seeds.Add("part-" + name + ".json", document.dump(1));
  }
  // The ACPI variants alone, small enough that mutations land on their fields.
  for (const auto& [name, acpi] : kAcpi) seeds.Add(name + ".json", nlohmann::json{{"acpi", nlohmann::json::parse(acpi)}}.dump());
  nlohmann::json agp = full;
  agp["pci"][4]["capabilities"] = {"agp", "pm"};
  // Replaces the adapter's pm and pcie capabilities with agp and pm.
  seeds.Add("agp.json", agp.dump(1));
  nlohmann::json refused = full;
  // 0xFD000000 is the base of the adapter's BAR 2, so this refusal covers the adapter's register
  // window.
  refused["dpmi"]["refuse"] = {"0xFD000000"};
  seeds.Add("dpmi-refused.json", refused.dump(1));
  // Starts from the platform document instead of the full machine. The pci_bios variant, the null
  // ecam_base, refuse_all and the removed acpi section are tried together.
  nlohmann::json bare = sim::MachineFile::PlatformDocument();
  bare["pci_bios"] = "ones_at_bus0_dev0";
  bare["ecam_base"] = nullptr;
  bare["dpmi"] = {{"refuse_all", true}};
  bare.erase("acpi");
  seeds.Add("bare.json", bare.dump());
  // Written by hand, with an empty pci list and no other sections.
  seeds.Add("absent-bios.json", R"({"pci_bios":"absent","pci":[]})");
}

// The listing's selector byte, then the ROM.
Bytes Listing(uint8_t selector, const Bytes& rom) {
  // Byte 0 selects what the adapter_rom target does, and the ROM follows it unchanged.
  Bytes input = {selector};
  input.insert(input.end(), rom.begin(), rom.end());
  return input;
}

// Four ROMs: a Qupa image with a device id, version and config name, a legacy image, a family-6
// ROM, and 0x400 zero bytes. Each one is written twice, once with selector 0 and once with
// selector 1.
void AdapterRomSeeds(const fs::path& root) {
  SeedWriter seeds(root, "adapter_rom");
  const std::vector<std::pair<std::string, Bytes>> roms = {
      {"qupa", tools::BiosImageBuilder(tools::ImageLayout::Qupa)
                   .BiosSize(0x1000)
                   .DeviceId(0x5460)
                   .Version("010.062.000.001")
                   .ConfigName("C17701.BIN")
                   .Build()},
      {"legacy", tools::BiosImageBuilder(tools::ImageLayout::Legacy).BiosSize(0x800).Build()},
      {"family6", tools::Family6ImageBuilder().RomSize(0x200).Build()},
      {"zeros", Bytes(0x400, 0x00)},
  };
  for (const auto& [name, rom] : roms) {
    seeds.Add("ai-" + name + ".rom", Listing(0, rom));
    seeds.Add("i-" + name + ".rom", Listing(1, rom));
  }
}

// Command-line seeds, one file per command. Options that take values are followed by theirs, such
// as an adapter number, a file name, a size or a hex value.
void CommandLineSeeds(const fs::path& root) {
  SeedWriter seeds(root, "command_line");
  // One word a line.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"list", "-i"},
      {"info", "-ai\n0"},
      {"save", "-s\n0\nsaved.rom\n10000"},
      {"program", "-f\n-nw\n-p\n0\nnew.rom"},
      {"program-all", "-pa\n-padevid=5460\n-nw\nnew.rom"},
      {"verify", "-v\n0\nbios.rom"},
      {"file-checksum", "-cf\nnew.rom\n1234"},
      {"checksums", "-cb\n0\n-ps"},
      {"rom-checksum", "-cr\n0\n20000"},
      {"keys", "-mb\n0\nkeys.txt\nnew.rom"},
      {"ssid", "-log\n-mi\n0\n715B"},
      {"test", "-t\n0"},
      {"status", "-rs\n0"},
      {"write-status", "-ws\n0\n8C"},
      {"isr", "-isr\n0\n12\n34"},
      {"lock", "-lockrom\n0\n-checklock\n0"},
      {"unlock", "-unlockrom\n0"},
      {"package", "-pak\npak.txt"},
      {"options", "-logappend\n-siireset=5\n-swspi\n-noremap\n-retries=3\n-i"},
      {"help", "-?"},
  };
  // The words are written as they stand. The file's newlines are what separate the arguments.
  for (const auto& [name, words] : lines) seeds.Add(name + ".txt", words);
}

}  // namespace

// Power registry seeds. saved.dat has clean name = value lines. separators.dat mixes '=', space,
// ':' with trailing tokens, tabs, commas and semicolons, repeats KT_A, and has an empty line and
// no final newline.
void PowerRegistrySeeds(const fs::path& root) {
  SeedWriter seeds(root, "power_registry");
  seeds.Add("saved.dat", "KT_DisableKTLibForLegacy = 0\nKT_KhmUseDummyBackEnd = 1\nKT_LogDestinations = 4294967295\n");
  seeds.Add("separators.dat", "KT_A=0\nKT_B 0\nKT_C : 0 more tokens\n\t,;KT_D;;5\nKT_A 9\n\nKT_E\t-7");
  // -2147483649 is one below the smallest 32-bit int, and 99999999999 exceeds 32 bits. There is
  // also a hex value, a plus sign followed by letters, a lone '-' and a name with no value.
  seeds.Add("values.dat", "KT_Hex 0x10\nKT_Minus -2147483649\nKT_Big 99999999999\nKT_Plus +12abc\n-\nlonely\n");
  // The name is "KT_" plus 1019 letters, 1022 characters in all, followed by a value.
  seeds.Add("long.dat", "KT_" + std::string(1019, 'K') + " 1\n");
}

// Byte 0: back end (bits 3-4) and table (bits 0-2); then the table.
void PowerTablesSeeds(const fs::path& root) {
  using velmoran_fuzz::PowerBackEnd;
  SeedWriter seeds(root, "power_tables");
  const char* names[] = {"tx10", "tx1x", "tx20"};
  // names needs an entry for each back end, so kPowerBackEnds must not exceed three here.
  for (uint8_t backEnd = 0; backEnd < velmoran_fuzz::kPowerBackEnds; ++backEnd) {
    for (uint8_t table = 0; table < velmoran_fuzz::kPowerTables.size(); ++table) {
      // The table index must fit bits 0-2 and the back end bits 3-4. For example, back end 2 with
      // table 3 gives 2 << 3 | 3 = 0x13.
      Bytes input = {static_cast<uint8_t>(backEnd << 3 | table)};
      const Bytes bytes = velmoran_fuzz::PowerTable(static_cast<PowerBackEnd>(backEnd), velmoran_fuzz::kPowerTables[table]);
      input.insert(input.end(), bytes.begin(), bytes.end());
      // Files are named after the back end and the table's number, not its index, for example
      // tx20-<number>.bin.
      seeds.Add(std::string(names[backEnd]) + "-" + std::to_string(velmoran_fuzz::kPowerTables[table]) + ".bin", input);
    }
  }
}

// Writes every target's seeds under the one folder given. It returns 2 on a wrong argument count,
// 1 if any seed builder throws, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmoran-fuzz-seeds <corpus folder>\n");
    return 2;
  }
  try {
    // Made absolute before Inside changes the working directory. Otherwise a relative root would
    // resolve inside the ground's temporary directory, which is removed at exit.
    const fs::path root = fs::absolute(argv[1]);
    // Inside switches to the ground's directory and restores the old one when the try block ends.
    // Get builds the ground first: it installs a sim machine, makes the directory and redirects
    // stdin to /dev/null.
    const velmoran_fuzz::FuzzGround::Inside inside;  // the package builder reads image.bin here
    // A 0x400-byte BIOS image that the package descriptions' infile lines name. It must exist
    // before the package seeds are assembled.
    const Bytes image = tools::BiosImageBuilder().BiosSize(0x400).Build();
    // Relative, so the file lands in the ground's directory, not in the corpus.
    std::ofstream("image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    DescriptionTableSeeds(root);
    KeyFileSeeds(root);
    PackageDescriptionSeeds(root);
    PackageLoadSeeds(root);
    IntelHexSeeds(root);
    BiosImageSeeds(root);
    MachineFileSeeds(root);
    AdapterRomSeeds(root);
    CommandLineSeeds(root);
    // Defined in QupaSeeds.cpp; the other builders are local to this file.
    velmoran_fuzz::QupaInterpreterSeeds(root);
    PowerRegistrySeeds(root);
    PowerTablesSeeds(root);
  } catch (const std::exception& error) {
    // Any std::exception from a builder ends the run here, including SeedWriter's write failures
    // and Package's description or assembly failures.
    std::fprintf(stderr, "velmoran-fuzz-seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
