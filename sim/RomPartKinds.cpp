#include "sim/RomPartKinds.h"

#include "sim/PlainRom.h"

namespace sim {
namespace {

std::unique_ptr<RomPart> MakePlainRom(const nlohmann::json&, std::vector<uint8_t> image, SimMachine&) {
  return std::make_unique<PlainRom>(std::move(image));
}

}  // namespace

const std::map<std::string, RomPartFactory>& RomPartKinds() {
  static const std::map<std::string, RomPartFactory> kinds = {
      {"plain", MakePlainRom},
  };
  return kinds;
}

}  // namespace sim
