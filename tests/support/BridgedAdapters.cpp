/*
 * Writes machine files with two graphics adapters, each with an SPI ROM part, into a temporary
 * directory. Every adapter entry is the AdapterMachines template patched with device, subsystem
 * IDs, straps and a rom_part entry. Straps places the part's type code in the bits the chip family
 * reads it from. RomPart writes the part's image file and describes its fault bits. The two
 * layouts differ in where the second adapter sits, behind a second bridge or next to the first,
 * and in which BARs the adapters keep.
 */
#include "support/BridgedAdapters.h"

#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/file/MachineFile.h"
#include "support/AdapterMachines.h"

namespace testing_support {
namespace {

// The straps that name the part in the SEPROM type table: "M25P10/C" (0xB)
// or "M25P05/C" (0xC), in bits 20-23 on the TX03 chips and in bits 4-7 on
// the TX04 chips of 0x7100-0x72FF.
uint32_t Straps(const AdapterRom& rom) {
  // 0xB selects the M25P10 and 0xC the M25P05, following the comment above.
  const uint32_t type = rom.small ? 0xC : 0xB;
  const bool tx04 = rom.device >= 0x7100 && rom.device <= 0x72FF;
  // A TX03 0x5460 with the large part yields 0xB << 20 = 0x00B00000; a TX04 0x7180 with the small
  // part yields 0xC << 4 = 0xC0.
  return type << (tx04 ? 4 : 20);
}

nlohmann::json RomPart(const TempDir& dir, const AdapterRom& rom, int index) {
  nlohmann::json part = {{"kind", "seprom_spi"}, {"part", rom.small ? "M25P05" : "M25P10"}};
  // An image file named after index (rom0.bin, rom1.bin) is written only when contents are given,
  // so without contents the part has no "image" key.
  if (rom.contents) {
    const std::string name = "rom" + std::to_string(index) + ".bin";
    dir.Write(name, AsText(*rom.contents));
    part["image"] = name;
  }
  for (const uint32_t address : rom.unstable) {
    // Each unstable address gets a fault entry with mask 0x01, making bit 0 of that byte the weak
    // one.
    part["faults"]["unstable"].push_back({{"address", address}, {"mask", 0x01}});
  }
  return part;
}

}  // namespace

std::filesystem::path BridgedAdapters(const TempDir& dir, const AdapterRom& first, const AdapterRom& second) {
  nlohmann::json document = sim::MachineFile::PlatformDocument();
  // Secondary and subordinate 144 are bus 0x90, the bus of the adapter at 90:00.0 below, so this
  // bridge routes configuration cycles for that bus alone.
  document["pci"].push_back(nlohmann::json::parse(R"({
    "kind": "bridge", "address": "00:02.0", "secondary": 144, "subordinate": 144,
    "io_window": [ "0xD000", "0xDFFF" ],
    "memory_window": [ "0xFC000000", "0xFCFFFFFF" ],
    "prefetch_window": [ "0xD0000000", "0xDFFFFFFF" ],
    "capabilities": [ "pcie" ] })"));
  // The first adapter keeps the template's address 01:00.0 and its BARs, which lie in the root
  // port's windows.
  document["pci"].push_back(AdapterEntry({{"device", first.device},
                                          {"subsystem_vendor", "0x1F3C"},
                                          {"subsystem", first.ssid},
                                          {"straps", Straps(first)},
                                          {"rom_part", RomPart(dir, first, 0)}}));
  nlohmann::json behind = AdapterEntry({{"address", "90:00.0"},
                                        {"device", second.device},
                                        {"subsystem_vendor", "0x1F3C"},
                                        {"subsystem", second.ssid},
                                        {"straps", Straps(second)},
                                        {"rom_part", RomPart(dir, second, 1)}});
  // The bars list is replaced whole so every BAR falls inside the second bridge's windows:
  // D0000000 prefetchable, FC000000 memory and D000 I/O.
  behind["bars"] = nlohmann::json::parse(R"([
    { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xD0000000" },
    { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFC000000" },
    { "index": 4, "kind": "io", "size": "0x100", "address": "0xD000" } ])");
  document["pci"].push_back(behind);
  // The document is written indented by two spaces, and the returned path points at that file.
  dir.Write("pc.json", document.dump(2));
  return dir / "pc.json";
}

std::filesystem::path SideBySideAdapters(const TempDir& dir, const AdapterRom& first, const AdapterRom& second) {
  nlohmann::json document = sim::MachineFile::PlatformDocument();
  int index = 0;
  for (const AdapterRom* rom : {&first, &second}) {
    nlohmann::json adapter = AdapterEntry({{"address", index == 0 ? "01:00.0" : "01:01.0"},
                                           {"device", rom->device},
                                           {"subsystem_vendor", "0x1F3C"},
                                           {"subsystem", rom->ssid},
                                           {"straps", Straps(*rom)},
                                           {"rom_part", RomPart(dir, *rom, index)}});
    // The bars list becomes a single BAR 2, which drops the template's prefetchable and I/O BARs;
    // the template's ROM still has no address.
    adapter["bars"] = nlohmann::json::array(
        {{{"index", 2}, {"kind", "mem32"}, {"size", "0x20000"}, {"address", index == 0 ? "0xFD000000" : "0xFD020000"}}});
    document["pci"].push_back(adapter);
    ++index;
  }
  dir.Write("pc.json", document.dump(2));
  return dir / "pc.json";
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
