/*
 * Builds a synthetic video BIOS image from a built_image object's fields. It maps the layout name,
 * passes each present field to the tools image builder and returns what the builder makes; builder
 * argument errors become MachineFileError prefixed with "built_image: ".
 */
#include "sim/machine/BuiltImage.h"

#include <stdexcept>
#include <string>

#include "tools/BiosImageBuilder.h"

namespace sim {
namespace {

// An unknown layout name throws at once, before any field is looked at.
tools::ImageLayout Layout(const std::string& layout) {
  if (layout == "qupa") return tools::ImageLayout::Qupa;
  if (layout == "legacy") return tools::ImageLayout::Legacy;
  throw MachineFileError("built_image: unknown layout \"" + layout + "\"");
}

}  // namespace

std::vector<uint8_t> BuildRomImage(const BuiltImageConfig& fields) {
  tools::BiosImageBuilder builder(Layout(fields.layout));
  if (fields.bios_size) builder.BiosSize(*fields.bios_size);
  if (fields.rom_size) builder.ImageSize(*fields.rom_size);
  if (fields.device) builder.DeviceId(*fields.device);
  if (fields.subsystem) builder.SubsystemIds(*fields.subsystem, fields.subsystem_vendor);
  if (fields.part_number) builder.PartNumber(*fields.part_number);
  if (fields.product) builder.ProductName(*fields.product);
  if (fields.version) builder.Version(*fields.version);
  if (fields.config) builder.ConfigName(*fields.config);
  if (fields.date) builder.Date(*fields.date);
  try {
    return builder.Build();
  } catch (const std::invalid_argument& error) {
    throw MachineFileError(std::string("built_image: ") + error.what());
  }
}

}  // namespace sim
