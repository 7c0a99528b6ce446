#include "sim/pci/DeviceKinds.h"

#include <optional>

#include "sim/chips/Adapter.h"
#include "sim/machine/MachineFile.h"
#include "sim/pci/PciBridge.h"
#include "sim/pci/PciCapabilities.h"

namespace sim {
namespace {

BarKind ParseBarKind(const std::string& kind) {
  if (kind == "io") return BarKind::Io;
  if (kind == "mem32") return BarKind::Memory32;
  if (kind == "mem64") return BarKind::Memory64;
  throw MachineFileError("unknown BAR kind \"" + kind + "\" (io, mem32 or mem64)");
}

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

void ApplyBars(PciFunction& function, const nlohmann::json& entry) {
  if (!entry.contains("bars")) return;
  for (const auto& bar : entry.at("bars")) {
    const uint64_t index = Number(bar, "index");
    BarDefinition definition;
    definition.kind = ParseBarKind(bar.value("kind", "mem32"));
    definition.size = Number(bar, "size");
    definition.prefetchable = bar.value("prefetchable", false);
    definition.address = NumberOr(bar, "address", 0);
    const uint64_t last = definition.kind == BarKind::Memory64 ? 4 : 5;
    if (index > last) throw MachineFileError("BAR index " + std::to_string(index) + " out of range");
    const uint64_t smallest = definition.kind == BarKind::Io ? 4 : 16;
    if (!IsPowerOfTwo(definition.size) || definition.size < smallest) {
      throw MachineFileError("BAR size " + Hex(definition.size) + " is not a power of two of at least " +
                             std::to_string(smallest));
    }
    function.DefineBar(static_cast<int>(index), definition);
  }
}

PciePortType ParsePortType(const std::string& name) {
  static const std::map<std::string, PciePortType> kinds = {
      {"endpoint", PciePortType::Endpoint},           {"legacy_endpoint", PciePortType::LegacyEndpoint},
      {"root_port", PciePortType::RootPort},          {"upstream_port", PciePortType::UpstreamPort},
      {"downstream_port", PciePortType::DownstreamPort}, {"pcie_to_pci", PciePortType::PcieToPciBridge},
      {"pci_to_pcie", PciePortType::PciToPcieBridge}, {"integrated_endpoint", PciePortType::IntegratedEndpoint},
  };
  const auto found = kinds.find(name);
  if (found == kinds.end()) throw MachineFileError("unknown PCI Express port type \"" + name + "\"");
  return found->second;
}

uint8_t SmallNumber(const nlohmann::json& node, const char* field, uint8_t fallback, uint8_t highest) {
  const uint64_t value = NumberOr(node, field, fallback);
  if (value > highest) throw MachineFileError(std::string(field) + " " + std::to_string(value) + " out of range");
  return static_cast<uint8_t>(value);
}

uint16_t Word(const nlohmann::json& node, const char* field) {
  const uint64_t value = NumberOr(node, field, 0);
  if (value > 0xFFFF) throw MachineFileError(std::string(field) + " does not fit 16 bits");
  return static_cast<uint16_t>(value);
}

std::optional<uint32_t> OptionalDword(const nlohmann::json& node, const char* field) {
  if (!node.contains(field)) return std::nullopt;
  const uint64_t value = Number(node, field);
  if (value > 0xFFFFFFFF) throw MachineFileError(std::string(field) + " does not fit 32 bits");
  return static_cast<uint32_t>(value);
}

// "at": where the block goes, dword aligned, past the blocks before it and
// inside the first 256 bytes.
uint8_t ParseOffset(const nlohmann::json& node, const PciFunction& function) {
  const uint64_t at = NumberOr(node, "at", 0);
  if (at == 0) {
    if (function.next_capability() > 0xFC) throw MachineFileError("no room for another capability block");
    return 0;
  }
  if (at % 4 != 0 || at < function.next_capability() || at > 0xFC) {
    throw MachineFileError("capability offset " + Hex(at) + " must be dword aligned, past the blocks before it, below 0x100");
  }
  return static_cast<uint8_t>(at);
}

PcieCapabilityConfig ParsePcie(const nlohmann::json& node, const PciFunction& function) {
  PcieCapabilityConfig config;
  config.at = ParseOffset(node, function);
  const bool bridge = function.IsBridge();
  config.port = ParsePortType(node.value("port", bridge ? "root_port" : "endpoint"));
  config.max_speed = SmallNumber(node, "max_speed", 1, 7);
  config.max_width = SmallNumber(node, "max_width", 16, 32);
  config.speed = SmallNumber(node, "speed", config.max_speed, config.max_speed);
  config.width = SmallNumber(node, "width", config.max_width, config.max_width);
  config.aspm_support = SmallNumber(node, "aspm_support", 3, 3);
  config.port_number = SmallNumber(node, "port_number", 0, 0xFF);
  config.device_capabilities = OptionalDword(node, "device_capabilities");
  config.link_capabilities = OptionalDword(node, "link_capabilities");
  config.slot_capabilities = OptionalDword(node, "slot_capabilities");
  if (node.contains("device_control")) config.device_control = Word(node, "device_control");
  config.device_status = Word(node, "device_status");
  config.link_control = Word(node, "link_control");
  config.link_status = Word(node, "link_status");
  config.slot_control = Word(node, "slot_control");
  config.slot_status = Word(node, "slot_status");
  return config;
}

PowerManagementConfig ParsePowerManagement(const nlohmann::json& node, const PciFunction& function) {
  PowerManagementConfig config;
  config.at = ParseOffset(node, function);
  config.d1 = node.value("d1", false);
  config.d2 = node.value("d2", false);
  config.state = SmallNumber(node, "state", 0, 3);
  config.pme_support = Word(node, "pme_support");
  config.pme_status = node.value("pme_status", false);
  return config;
}

CapabilityListFault ParseListFault(const std::string& name) {
  if (name == "self_loop") return CapabilityListFault::SelfLoop;
  if (name == "cycle") return CapabilityListFault::Cycle;
  if (name == "into_header") return CapabilityListFault::IntoHeader;
  throw MachineFileError("unknown capability list fault \"" + name + "\" (self_loop, cycle or into_header)");
}

// A capability is its name alone ("pm", "agp", "pcie") or an object with the
// name in "id" and the block's settings.
uint8_t AddCapability(PciFunction& function, const nlohmann::json& item) {
  const nlohmann::json settings = item.is_object() ? item : nlohmann::json::object();
  const std::string cap = item.is_object() ? item.at("id").get<std::string>() : item.get<std::string>();
  if (cap == "pm") return AddPowerManagementCapability(function, ParsePowerManagement(settings, function));
  if (cap == "agp") return function.AddCapability(kCapAgp, 12, ParseOffset(settings, function));
  if (cap == "pcie") return AddPcieCapability(function, ParsePcie(settings, function));
  throw MachineFileError("unknown capability \"" + cap + "\" (pm, agp or pcie)");
}

void ApplyCapabilities(PciFunction& function, const nlohmann::json& entry) {
  if (!entry.contains("capabilities")) return;
  uint8_t first = 0;
  uint8_t last = 0;
  for (const auto& item : entry.at("capabilities")) {
    last = AddCapability(function, item);
    if (first == 0) first = last;
  }
  if (entry.contains("capability_list_fault")) {
    if (last == 0) throw MachineFileError("capability_list_fault needs a capability");
    BreakCapabilityList(function, first, last, ParseListFault(entry.at("capability_list_fault").get<std::string>()));
  }
}

Window ParseWindow(const nlohmann::json& entry, const char* field) {
  const auto& pair = entry.at(field);
  if (!pair.is_array() || pair.size() != 2) throw MachineFileError(std::string(field) + " must be [base, limit]");
  return {NumberValue(pair[0], field), NumberValue(pair[1], field)};
}

std::unique_ptr<PciFunction> MakeFunction(const nlohmann::json& entry, DeviceContext&) {
  auto function = std::make_unique<PciFunction>(static_cast<uint16_t>(Number(entry, "vendor")),
                                                static_cast<uint16_t>(Number(entry, "device")),
                                                static_cast<uint32_t>(NumberOr(entry, "class", 0xFF0000)), 0);
  ApplyCommonFields(*function, entry);
  return function;
}

std::unique_ptr<PciFunction> MakeHostBridge(const nlohmann::json& entry, DeviceContext&) {
  auto function = std::make_unique<PciFunction>(static_cast<uint16_t>(NumberOr(entry, "vendor", 0x8086)),
                                                static_cast<uint16_t>(NumberOr(entry, "device", 0x29C0)),
                                                0x060000, 0);
  ApplyCommonFields(*function, entry);
  return function;
}

// An ISA bridge of the chipset (class 06 01 00). Register 0x40 holds the base
// of its power-management I/O block: bit 0 reads 1 (an I/O address), bits
// 7-15 are writable; a bridge without the block reads 0 there.
std::unique_ptr<PciFunction> MakeIsaBridge(const nlohmann::json& entry, DeviceContext&) {
  auto function = std::make_unique<PciFunction>(static_cast<uint16_t>(NumberOr(entry, "vendor", 0x8086)),
                                                static_cast<uint16_t>(NumberOr(entry, "device", 0x2918)),
                                                0x060100, 0);
  const nlohmann::json base = entry.value("pm_base", nlohmann::json("0x400"));
  if (!base.is_null()) {
    const uint64_t address = NumberValue(base, "pm_base");
    if (address > 0xFFFF || (address & 0x7F) != 0) throw MachineFileError("pm_base must be a 128-byte aligned port");
    function->SetWritable(0x40, 0xFF80, 2);
    function->SetRaw(0x40, static_cast<uint32_t>(address) | 1u, 2);
  }
  ApplyCommonFields(*function, entry);
  return function;
}

std::unique_ptr<PciFunction> MakeBridge(const nlohmann::json& entry, DeviceContext&) {
  auto bridge = std::make_unique<PciBridge>(static_cast<uint16_t>(NumberOr(entry, "vendor", 0x8086)),
                                            static_cast<uint16_t>(NumberOr(entry, "device", 0x29C1)));
  const auto secondary = static_cast<uint8_t>(Number(entry, "secondary"));
  const auto subordinate = static_cast<uint8_t>(NumberOr(entry, "subordinate", secondary));
  bridge->SetBuses(static_cast<uint8_t>(NumberOr(entry, "primary", 0)), secondary, subordinate);
  if (entry.contains("io_window")) {
    const Window window = ParseWindow(entry, "io_window");
    bridge->SetIoWindow(static_cast<uint32_t>(window.base), static_cast<uint32_t>(window.limit));
  }
  if (entry.contains("memory_window")) {
    const Window window = ParseWindow(entry, "memory_window");
    bridge->SetMemoryWindow(static_cast<uint32_t>(window.base), static_cast<uint32_t>(window.limit));
  }
  if (entry.contains("prefetch_window")) {
    const Window window = ParseWindow(entry, "prefetch_window");
    bridge->SetPrefetchableWindow(static_cast<uint32_t>(window.base), static_cast<uint32_t>(window.limit));
  }
  ApplyCommonFields(*bridge, entry);
  // Firmware leaves a bridge forwarding.
  bridge->SetRaw(0x04, bridge->Raw(0x04, 2) | 0x7, 2);
  return bridge;
}

}  // namespace

void ApplyCommonFields(PciFunction& function, const nlohmann::json& entry) {
  if (entry.contains("revision")) function.SetRevision(static_cast<uint8_t>(Number(entry, "revision")));
  if (entry.contains("subsystem_vendor") || entry.contains("subsystem")) {
    function.SetSubsystem(static_cast<uint16_t>(NumberOr(entry, "subsystem_vendor", 0)),
                          static_cast<uint16_t>(NumberOr(entry, "subsystem", 0)));
  }
  ApplyBars(function, entry);
  if (entry.contains("rom")) {
    const auto& rom = entry.at("rom");
    const uint64_t size = Number(rom, "size");
    if (!IsPowerOfTwo(size) || size < 0x800) throw MachineFileError("ROM BAR size " + Hex(size) + " is not a power of two of at least 0x800");
    function.DefineRom(static_cast<uint32_t>(size), static_cast<uint32_t>(NumberOr(rom, "address", 0)));
  }
  ApplyCapabilities(function, entry);
  // Error bits pending at power-on in the status register.
  const uint16_t status = Word(entry, "status");
  if ((status & ~0xF900u) != 0) throw MachineFileError("status may hold only the error bits (0xF900)");
  function.SetRaw(0x06, function.Raw(0x06, 2) | status, 2);
  // The firmware enabled decoding of what it assigned.
  function.SetRaw(0x04, function.Raw(0x04, 2) | static_cast<uint32_t>(NumberOr(entry, "command", 0x0007)), 2);
}

const std::map<std::string, DeviceFactory>& DeviceKinds() {
  static const std::map<std::string, DeviceFactory> kinds = {
      {"host_bridge", MakeHostBridge},
      {"bridge", MakeBridge},
      {"isa_bridge", MakeIsaBridge},
      {"function", MakeFunction},
      {"adapter", MakeAdapter},
  };
  return kinds;
}

}  // namespace sim
