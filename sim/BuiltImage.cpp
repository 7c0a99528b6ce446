/*
 * Builds a ROM image from a machine file's built_image object. The layout chooses the builder,
 * each optional key that is present sets one builder field, and the builder's rejections come back
 * as machine-file errors.
 */
#include "sim/BuiltImage.h"

#include <stdexcept>
#include <string>

#include "sim/MachineFile.h"
#include "tools/BiosImageBuilder.h"

namespace sim {
namespace {

tools::ImageLayout Layout(const nlohmann::json& spec) {
  // A missing layout key means the qupa layout; any other name throws.
  const std::string layout = spec.value("layout", "qupa");
  if (layout == "qupa") return tools::ImageLayout::Qupa;
  if (layout == "legacy") return tools::ImageLayout::Legacy;
  throw MachineFileError("built_image: unknown layout \"" + layout + "\"");
}

}  // namespace

std::vector<uint8_t> BuildRomImage(const nlohmann::json& spec) {
  tools::BiosImageBuilder builder(Layout(spec));
  // An absent key leaves the builder's own value for that field.
  if (spec.contains("bios_size")) builder.BiosSize(static_cast<uint32_t>(Number(spec, "bios_size")));
  if (spec.contains("rom_size")) builder.ImageSize(static_cast<uint32_t>(Number(spec, "rom_size")));
  if (spec.contains("device")) builder.DeviceId(static_cast<uint16_t>(Number(spec, "device")));
  if (spec.contains("subsystem")) {
    // The subsystem vendor is read only together with subsystem, and defaults to 0x1F3C.
    builder.SubsystemIds(static_cast<uint16_t>(Number(spec, "subsystem")),
                         static_cast<uint16_t>(NumberOr(spec, "subsystem_vendor", 0x1F3C)));
  }
  if (spec.contains("part_number")) builder.PartNumber(spec.at("part_number").get<std::string>());
  if (spec.contains("product")) builder.ProductName(spec.at("product").get<std::string>());
  if (spec.contains("version")) builder.Version(spec.at("version").get<std::string>());
  if (spec.contains("config")) builder.ConfigName(spec.at("config").get<std::string>());
  if (spec.contains("date")) builder.Date(spec.at("date").get<std::string>());
  try {
    return builder.Build();
  } catch (const std::invalid_argument& error) {
    throw MachineFileError(std::string("built_image: ") + error.what());
  }
}

}  // namespace sim
