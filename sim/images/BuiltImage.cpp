/*
 * Turns the fields of a built_image object into ROM bytes through the tools image builder and
 * keeps each result for the life of the process. Key flattens the fields into one text.
 * BuildRomImage looks that text up in a map under a mutex and runs Build only on a miss. Build
 * maps the layout name, passes each present field to the builder and turns the builder's
 * invalid_argument into MachineFileError.
 */
#include "sim/images/BuiltImage.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "tools/BiosImageBuilder.h"

namespace sim {
namespace {

// Only the names "qupa" and "legacy" are accepted; any other text, an empty one included, throws
// before a builder exists.
tools::ImageLayout Layout(const std::string& layout) {
  if (layout == "qupa") return tools::ImageLayout::Qupa;
  if (layout == "legacy") return tools::ImageLayout::Legacy;
  throw MachineFileError("built_image: unknown layout \"" + layout + "\"");
}

std::vector<uint8_t> Build(const BuiltImageConfig& fields) {
  tools::BiosImageBuilder builder(Layout(fields.layout));
  // Fields left out of the machine file are not passed, so the builder keeps its own values for
  // them; subsystem_vendor is not optional and goes along with the subsystem id.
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

template <typename T>
std::string Part(const std::optional<T>& value) {
  // Strings carry their length, so a '|' inside a value cannot shift the boundaries: "ab|" gives
  // "3:ab||" while "ab" gives "2:ab|".
  if (!value) return "-|";
  if constexpr (std::is_same_v<T, std::string>) {
    return std::to_string(value->size()) + ":" + *value + "|";
  } else {
    return std::to_string(*value) + "|";
  }
}

// The fields as one text: equal texts describe equal images.
std::string Key(const BuiltImageConfig& fields) {
  return fields.layout + "|" + Part(fields.bios_size) + Part(fields.rom_size) + Part(fields.device) +
         Part(fields.subsystem) + std::to_string(fields.subsystem_vendor) + "|" + Part(fields.part_number) +
         Part(fields.product) + Part(fields.version) + Part(fields.config) + Part(fields.date);
}

}  // namespace

std::vector<uint8_t> BuildRomImage(const BuiltImageConfig& fields) {
  // Built once per process for the same fields: every machine of the tests
  // and benchmarks that describes the same image shares the work.
  static std::mutex mutex;
  static std::map<std::string, std::vector<uint8_t>> built;
  const std::string key = Key(fields);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    // The return type is a value, so each caller gets its own vector and cannot change the cached
    // one.
    if (const auto it = built.find(key); it != built.end()) return it->second;
  }
  std::vector<uint8_t> image = Build(fields);
  const std::lock_guard<std::mutex> lock(mutex);
  built.emplace(key, image);
  return image;
}

}  // namespace sim
