/*
 * Turns device configs from the machine file into PCI functions. A table maps each kind name to a
 * constructor, and each constructor sets the identity defaults of its kind. ApplyCommonFields then
 * applies revision, subsystem, BARs, expansion ROM, capabilities and command bits in that order.
 * Invalid input throws MachineFileError at the first bad field, leaving later fields unapplied.
 */
#include "sim/pci/DeviceKinds.h"

#include "sim/chips/Adapter.h"
#include "sim/pci/PciBridge.h"

namespace sim {
namespace {

constexpr uint16_t kIntelVendorId = 0x8086;

struct CapabilityKind {
  const char* name;
  uint8_t id;
  uint8_t length;
};

constexpr CapabilityKind kCapabilities[] = {
    {"pm", kCapPowerManagement, 8},
    {"agp", kCapAgp, 12},
    {"pcie", kCapPciExpress, 0x3C},
};

// Zero is excluded. value & (value - 1) clears the lowest set bit, which leaves zero only when
// exactly one bit was set.
bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

void ApplyBars(PciFunction& function, const DeviceConfig& config) {
  for (const BarConfig& bar : config.bars) {
    const BarDefinition& definition = bar.definition;
    // A 64-bit memory BAR also takes the next slot, so it can start at index 4 at most; the other
    // kinds may use index 5.
    const uint64_t last = definition.kind == BarKind::Memory64 ? 4 : 5;
    if (bar.index > last) throw MachineFileError("BAR index " + std::to_string(bar.index) + " out of range");
    // I/O BARs must be at least 4 bytes and memory BARs at least 16. For example, 0x1000 passes,
    // while 0x1800 (not a power of two) and an 8-byte memory BAR are rejected.
    const uint64_t smallest = definition.kind == BarKind::Io ? 4 : 16;
    if (!IsPowerOfTwo(definition.size) || definition.size < smallest) {
      throw MachineFileError("BAR size " + Hex(definition.size) + " is not a power of two of at least " +
                             std::to_string(smallest));
    }
    function.DefineBar(static_cast<int>(bar.index), definition);
  }
}

void ApplyCapabilities(PciFunction& function, const DeviceConfig& config) {
  for (const std::string& name : config.capabilities) {
    const CapabilityKind* found = nullptr;
    for (const CapabilityKind& kind : kCapabilities) {
      if (name == kind.name) found = &kind;
    }
    if (found == nullptr) throw MachineFileError("unknown capability \"" + name + "\" (pm, agp or pcie)");
    // Capabilities are added in the order the config lists them.
    function.AddCapability(found->id, found->length);
  }
}

uint16_t Required(const std::optional<uint16_t>& value, const char* field) {
  if (!value) throw MachineFileError(std::string("missing field \"") + field + "\"");
  return *value;
}

// A generic function has no default vendor or device, so both are required; the class defaults to
// 0xFF0000.
std::unique_ptr<PciFunction> MakeFunction(const DeviceConfig& config, DeviceContext&) {
  auto function = std::make_unique<PciFunction>(Required(config.vendor, "vendor"), Required(config.device, "device"),
                                                config.class_code.value_or(0xFF0000), 0);
  ApplyCommonFields(*function, config);
  return function;
}

std::unique_ptr<PciFunction> MakeHostBridge(const DeviceConfig& config, DeviceContext&) {
  // 0x060000 is the PCI class code of a host bridge. Vendor and device have defaults that the
  // config can override.
  auto function = std::make_unique<PciFunction>(config.vendor.value_or(kIntelVendorId),
                                                config.device.value_or(0x29C0), 0x060000, 0);
  ApplyCommonFields(*function, config);
  return function;
}

std::unique_ptr<PciFunction> MakeBridge(const DeviceConfig& config, DeviceContext&) {
  auto bridge = std::make_unique<PciBridge>(config.vendor.value_or(kIntelVendorId), config.device.value_or(0x29C1));
  const BridgeConfig& buses = config.bridge;
  if (!buses.secondary) throw MachineFileError("missing field \"secondary\"");
  // The subordinate bus defaults to the secondary one, so when it is not given the bridge forwards
  // to a single bus.
  bridge->SetBuses(buses.primary, *buses.secondary, buses.subordinate.value_or(*buses.secondary));
  if (const auto& window = buses.io_window) {
    // Window bounds are narrowed to 32 bits.
    bridge->SetIoWindow(static_cast<uint32_t>(window->base), static_cast<uint32_t>(window->limit));
  }
  if (const auto& window = buses.memory_window) {
    bridge->SetMemoryWindow(static_cast<uint32_t>(window->base), static_cast<uint32_t>(window->limit));
  }
  if (const auto& window = buses.prefetch_window) {
    bridge->SetPrefetchableWindow(static_cast<uint32_t>(window->base), static_cast<uint32_t>(window->limit));
  }
  // Common fields come first, so the OR below only adds to the command bits they set. The I/O,
  // memory and bus master enables (0x7) end up on whatever the config's command says.
  ApplyCommonFields(*bridge, config);
  // Firmware leaves a bridge forwarding.
  bridge->SetRaw(0x04, bridge->Raw(0x04, 2) | 0x7, 2);
  return bridge;
}

// FindDeviceKind walks this array by exact name.
constexpr DeviceKind kKinds[] = {
    {.name = "host_bridge", .section = DeviceSection::kCommon, .make = MakeHostBridge},
    {.name = "bridge", .section = DeviceSection::kBridge, .make = MakeBridge},
    {.name = "function", .section = DeviceSection::kCommon, .make = MakeFunction},
    {.name = "adapter", .section = DeviceSection::kAdapter, .make = MakeAdapter},
};

}  // namespace

void ApplyCommonFields(PciFunction& function, const DeviceConfig& config) {
  if (config.revision) function.SetRevision(*config.revision);
  // Either subsystem field alone sets both, and the missing one defaults to 0.
  if (config.subsystem_vendor || config.subsystem) {
    function.SetSubsystem(config.subsystem_vendor.value_or(0), config.subsystem.value_or(0));
  }
  ApplyBars(function, config);
  if (const auto& rom = config.rom) {
    // The size is also capped at 0x80000000, so it survives the 32-bit cast below.
    if (!IsPowerOfTwo(rom->size) || rom->size < 0x800 || rom->size > 0x80000000u) {
      throw MachineFileError("ROM BAR size " + Hex(rom->size) + " is not a power of two of at least 0x800");
    }
    function.DefineRom(static_cast<uint32_t>(rom->size), static_cast<uint32_t>(rom->address));
  }
  ApplyCapabilities(function, config);
  // The firmware enabled decoding of what it assigned.
  function.SetRaw(0x04, function.Raw(0x04, 2) | config.command, 2);
}

std::span<const DeviceKind> DeviceKinds() { return kKinds; }

// A linear search that returns a pointer into the static table, or null when no kind has the name.
const DeviceKind* FindDeviceKind(std::string_view name) {
  for (const DeviceKind& kind : kKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

}  // namespace sim
