#include "support/RomPathMachines.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/file/MachineFile.h"
#include "support/AdapterMachines.h"

namespace testing_support {
namespace {

struct Road {
  const char* name;
  const char* kind;
  const char* device;
  const char* straps;   // the adapter's strap pins
  const char* adapter;  // the number the commands name it by
  std::vector<std::string> options;
};

Road RoadOf(RomPath path) {
  switch (path) {
    // TX03 0x5460 with straps naming "M25P10/C".
    case RomPath::Seprom: return {"SEPROM SPI", "seprom_spi", "0x5460", "0xB00000", "0", {}};
    case RomPath::Bridge: return {"bridge SPI", "pontil_spi", "0x7A7A", "0", "0", {}};
    case RomPath::BitBangedSpi: return {"bit-banged SPI", "gpio_spi", "0x9400", "0", "0", {"-swspi"}};
    case RomPath::Tx10Spi: return {"TX10 SPI", "tx10_spi", "0x9400", "0", "0", {}};
    // TX04 0x7100 with straps naming "Parallel/VID".
    case RomPath::Parallel: return {"parallel", "parallel", "0x7100", "0x80", "0", {}};
    case RomPath::KentoI2C: return {"Kento I2C", "kento_i2c", "0xAC00", "0", "0", {}};
    // The TX04 chip itself is adapter 0; its DDC line 3 EEPROM adapter 1.
    case RomPath::BitBangedI2C: return {"bit-banged I2C", "i2c_eeprom", "0x9400", "0", "1", {"-ddc"}};
    // The controller answers the built-in table's I2C probe, which makes it
    // instance 1 of the chip. The adapter's video BIOS does not describe its
    // reset and program pins (pads 5 and 4 of GPIO block 0x198): the options
    // name them.
    case RomPath::SiI1930: return {"SiI1930", "sii1930", "0x9400", "0", "1", {"-siireset=5", "-siiuprog=4"}};
  }
  throw std::invalid_argument("unknown ROM path");
}

}  // namespace

const char* RomPathName(RomPath path) { return RoadOf(path).name; }

std::string DefaultPart(RomPath path) {
  switch (path) {
    case RomPath::Parallel: return "SST39SF010";
    case RomPath::KentoI2C: return "24C01";
    case RomPath::BitBangedI2C: return "24C02";
    case RomPath::SiI1930: return "";
    default: return "M25P10";
  }
}

uint32_t PartSize(RomPath path, const std::string& part) {
  if (path == RomPath::SiI1930) return 0x4000;
  if (part == "24C01") return 0x80;
  if (part == "24C02") return 0x100;
  if (part == "M25P05") return 0x10000;
  if (part == "M25P20") return 0x40000;
  if (part == "M25P40" || part == "W25X40") return 0x80000;
  if (part == "W25X80") return 0x100000;
  return 0x20000;
}

RomPathMachine WriteRomPathMachine(const std::filesystem::path& dir, RomPath path, const std::vector<uint8_t>& contents,
                                   const std::string& rom_part, const std::string& part) {
  const Road road = RoadOf(path);
  RomPathMachine machine;
  machine.file = dir / "pc.json";
  machine.rom = dir / "rom.bin";
  machine.adapter = road.adapter;
  machine.options = road.options;
  const std::string partName = part.empty() ? DefaultPart(path) : part;
  machine.rom_size = PartSize(path, partName);

  std::ofstream(machine.rom, std::ios::binary).write(reinterpret_cast<const char*>(contents.data()),
                                                     static_cast<std::streamsize>(contents.size()));
  nlohmann::json romPart = {{"kind", road.kind}, {"image", "rom.bin"}};
  if (!partName.empty()) romPart["part"] = partName;
  if (path == RomPath::Bridge) romPart["straps"] = 3;  // "M25P10/C"
  if (!rom_part.empty()) romPart.merge_patch(nlohmann::json::parse(rom_part));
  nlohmann::json adapter = AdapterEntry({{"device", road.device},
                                               {"subsystem_vendor", "0x1F3C"},
                                               {"subsystem", "0x3000"},
                                               {"straps", road.straps},
                                               {"rom_part", romPart}});
  // Chip register 0x0C with bit 3 set: the clock flag of the SiI1930 pins is clear.
  if (path == RomPath::SiI1930) adapter["registers"] = {{"0xC", "0x8"}};
  std::ofstream(machine.file) << MachineWith({adapter}).dump(2);
  return machine;
}

}  // namespace testing_support
