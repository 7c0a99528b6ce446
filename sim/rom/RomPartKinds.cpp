/*
 * Maps each machine-file rom_part kind name to a factory that builds the part from the entry, its
 * image bytes and the machine.
 */
#include "sim/rom/RomPartKinds.h"

#include "sim/rom/PadSpiRom.h"
#include "sim/rom/PlainRom.h"
#include "sim/rom/RomBoardKinds.h"
#include "sim/rom/SepromSpiRom.h"

namespace sim {
namespace {

std::unique_ptr<RomPart> MakePlainRom(const nlohmann::json&, std::vector<uint8_t> image, SimMachine&) {
  return std::make_unique<PlainRom>(std::move(image));
}

// One template serves the SPI kinds: each kind names a part class and a Path value, so two kinds
// can share a class and differ only in the path passed to its constructor.
template <typename Part, typename Part::Path path>
std::unique_ptr<RomPart> MakeSpiRom(const nlohmann::json& entry, std::vector<uint8_t> image, SimMachine& machine) {
  return std::make_unique<Part>(path, entry, image, machine);
}

}  // namespace

const std::map<std::string, RomPartFactory>& RomPartKinds() {
  // The map is built once on the first call and then shared by reference. Callers look names up in
  // it, and the map holds nothing for an unknown kind.
  static const std::map<std::string, RomPartFactory> kinds = {
      {"plain", MakePlainRom},
      {"parallel", MakeParallelRom},
      {"kento_i2c", MakeKentoI2CRom},
      {"i2c_eeprom", MakeGpioI2CEepromRom},
      {"sii1930", MakeSiI1930Rom},
      {"seprom_spi", MakeSpiRom<SepromSpiRom, SepromSpiRom::Path::kDirect>},
      {"pontil_spi", MakeSpiRom<SepromSpiRom, SepromSpiRom::Path::kBridge>},
      {"gpio_spi", MakeSpiRom<PadSpiRom, PadSpiRom::Path::kPadsOnly>},
      {"tx10_spi", MakeSpiRom<PadSpiRom, PadSpiRom::Path::kTx10Engine>},
  };
  return kinds;
}

}  // namespace sim
