#include "sim/chips/DevlibChips.h"

#include "sim/chips/ChipDorvo.h"
#include "sim/chips/ChipTalmo.h"
#include "sim/machine/MachineFile.h"

namespace sim {
namespace {

std::map<uint32_t, uint32_t> Bank(const nlohmann::json& entry, const char* field) {
  std::map<uint32_t, uint32_t> bank;
  if (!entry.contains(field)) return bank;
  const auto& node = entry.at(field);
  if (!node.is_object()) throw MachineFileError(std::string(field) + " must be an object of index: value");
  for (const auto& [key, value] : node.items()) {
    bank[static_cast<uint32_t>(NumberValue(key, std::string(field) + " index " + key))] =
        static_cast<uint32_t>(NumberValue(value, key));
  }
  return bank;
}

SettlingConfig Settling(const nlohmann::json& node) {
  SettlingConfig config;
  config.offset = static_cast<uint32_t>(Number(node, "offset"));
  if (config.offset % 4 != 0 || config.offset > 0x1FFFC) {
    throw MachineFileError("settling offset " + Hex(config.offset) + " is not a register of the register file");
  }
  config.before = static_cast<uint32_t>(NumberOr(node, "before", 0));
  config.after = static_cast<uint32_t>(NumberOr(node, "after", 0));
  if (node.contains("after_reads")) config.after_reads = Number(node, "after_reads");
  if (node.contains("after_us")) config.after_us = Number(node, "after_us");
  if (!config.after_reads && !config.after_us) {
    throw MachineFileError("settling register " + Hex(config.offset) + " needs after_reads or after_us");
  }
  return config;
}

DevlibChipConfig Config(const nlohmann::json& entry) {
  DevlibChipConfig config;
  config.pll = Bank(entry, "pll");
  config.mc = Bank(entry, "mc");
  config.pcie = Bank(entry, "pcie");
  if (entry.contains("reference_clock_khz")) {
    config.reference_clock_khz = static_cast<uint32_t>(Number(entry, "reference_clock_khz"));
  }
  config.gpu_clock_stopped = entry.value("gpu_clock_stopped", false);
  if (entry.contains("settling")) {
    for (const auto& node : entry.at("settling")) config.settling.push_back(Settling(node));
  }
  return config;
}

}  // namespace

std::unique_ptr<Chip> MakeDevlibChip(const std::string& family, const nlohmann::json& entry, const Clock& clock) {
  if (family == "dorvo") return std::make_unique<ChipDorvo>(clock, Config(entry));
  if (family == "talmo") return std::make_unique<ChipTalmo>(clock, Config(entry), ChipTalmo::kTalmoCrystalKhz);
  if (family == "quessa") return std::make_unique<ChipTalmo>(clock, Config(entry), ChipTalmo::kQuessaCrystalKhz);
  return nullptr;
}

}  // namespace sim
