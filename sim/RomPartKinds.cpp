/*
 * Maps each rom_part kind name in a machine file to the factory that builds that part.
 */
#include "sim/RomPartKinds.h"

#include "sim/PlainRom.h"
#include "sim/RomBoardKinds.h"

namespace sim {
namespace {

// The plain kind ignores the spec and the machine and wraps the image it is given.
std::unique_ptr<RomPart> MakePlainRom(const nlohmann::json&, std::vector<uint8_t> image, SimMachine&) {
  return std::make_unique<PlainRom>(std::move(image));
}

}  // namespace

const std::map<std::string, RomPartFactory>& RomPartKinds() {
  // Built once, on the first call, and shared by every later call.
  static const std::map<std::string, RomPartFactory> kinds = {
      {"plain", MakePlainRom},
      {"parallel", MakeParallelRom},
      {"kento_i2c", MakeKentoI2CRom},
      {"i2c_eeprom", MakeGpioI2CEepromRom},
      {"sii1930", MakeSiI1930Rom},
  };
  return kinds;
}

}  // namespace sim
