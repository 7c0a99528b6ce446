#include "sim/machine/BuiltImage.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "sim/machine/MachineFile.h"
#include "tools/BiosImageBuilder.h"

namespace sim {
namespace {

tools::ImageLayout Layout(const nlohmann::json& fields) {
  const std::string layout = fields.value("layout", "qupa");
  if (layout == "qupa") return tools::ImageLayout::Qupa;
  if (layout == "legacy") return tools::ImageLayout::Legacy;
  throw MachineFileError("built_image: unknown layout \"" + layout + "\"");
}

std::vector<uint8_t> Build(const nlohmann::json& fields) {
  tools::BiosImageBuilder builder(Layout(fields));
  if (fields.contains("bios_size")) builder.BiosSize(static_cast<uint32_t>(Number(fields, "bios_size")));
  if (fields.contains("rom_size")) builder.ImageSize(static_cast<uint32_t>(Number(fields, "rom_size")));
  if (fields.contains("device")) builder.DeviceId(static_cast<uint16_t>(Number(fields, "device")));
  if (fields.contains("subsystem")) {
    builder.SubsystemIds(static_cast<uint16_t>(Number(fields, "subsystem")),
                         static_cast<uint16_t>(NumberOr(fields, "subsystem_vendor", 0x1F3C)));
  }
  if (fields.contains("part_number")) builder.PartNumber(fields.at("part_number").get<std::string>());
  if (fields.contains("product")) builder.ProductName(fields.at("product").get<std::string>());
  if (fields.contains("version")) builder.Version(fields.at("version").get<std::string>());
  if (fields.contains("config")) builder.ConfigName(fields.at("config").get<std::string>());
  if (fields.contains("date")) builder.Date(fields.at("date").get<std::string>());
  try {
    return builder.Build();
  } catch (const std::invalid_argument& error) {
    throw MachineFileError(std::string("built_image: ") + error.what());
  }
}

}  // namespace

std::vector<uint8_t> BuildRomImage(const nlohmann::json& fields) {
  // Built once per process for the same fields: every machine of the tests
  // and benchmarks that describes the same image shares the work.
  static std::mutex mutex;
  static std::map<std::string, std::vector<uint8_t>> built;
  const std::string key = fields.dump();
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = built.find(key); it != built.end()) return it->second;
  }
  std::vector<uint8_t> image = Build(fields);
  const std::lock_guard<std::mutex> lock(mutex);
  built.emplace(key, image);
  return image;
}

}  // namespace sim
