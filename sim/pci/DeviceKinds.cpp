#include "sim/pci/DeviceKinds.h"

#include "sim/chips/Adapter.h"
#include "sim/machine/MachineFile.h"
#include "sim/pci/PciBridge.h"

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

void ApplyCapabilities(PciFunction& function, const nlohmann::json& entry) {
  if (!entry.contains("capabilities")) return;
  for (const auto& name : entry.at("capabilities")) {
    const std::string cap = name.get<std::string>();
    if (cap == "pm") {
      function.AddCapability(kCapPowerManagement, 8);
    } else if (cap == "agp") {
      function.AddCapability(kCapAgp, 12);
    } else if (cap == "pcie") {
      function.AddCapability(kCapPciExpress, 0x3C);
    } else {
      throw MachineFileError("unknown capability \"" + cap + "\" (pm, agp or pcie)");
    }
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
  // The firmware enabled decoding of what it assigned.
  function.SetRaw(0x04, function.Raw(0x04, 2) | static_cast<uint32_t>(NumberOr(entry, "command", 0x0007)), 2);
}

const std::map<std::string, DeviceFactory>& DeviceKinds() {
  static const std::map<std::string, DeviceFactory> kinds = {
      {"host_bridge", MakeHostBridge},
      {"bridge", MakeBridge},
      {"function", MakeFunction},
      {"adapter", MakeAdapter},
  };
  return kinds;
}

}  // namespace sim
