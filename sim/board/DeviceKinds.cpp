/*
 * Builds the PCI functions a machine file names. The kKinds table maps each kind name to a
 * factory, and FindDeviceKind picks the row. Each factory constructs its function type and then
 * calls ApplyCommonFields. That call checks and applies revision, subsystem, BARs, expansion ROM
 * and the capability chain, and last ORs in the command and status bits. MakeHostBridge also
 * stores the built bridge in the DeviceContext, so that devices built after it can reach its
 * memory controller. A bad record throws MachineFileError.
 */
#include "sim/board/DeviceKinds.h"

#include "sim/board/Adapter.h"
#include "sim/pci/NorthBridge.h"
#include "sim/pci/PciBridge.h"
#include "sim/pci/PciCapabilities.h"

namespace sim {
namespace {

// Vendor ID that the host bridge, ISA bridge and bridge kinds use when the record gives none.
constexpr uint16_t kIntelVendorId = 0x8086;

// Bytes reserved for an AGP capability block, which AddCapability adds for any name other than pm
// and pcie.
constexpr uint8_t kAgpLength = 12;

// Zero fails the first test. For any other value, clearing the lowest set bit leaves nothing only
// if one bit was set. For example, 0x1000 & 0xFFF is 0, but 0x1800 & 0x17FF is 0x1000.
bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

void ApplyBars(PciFunction& function, const DeviceConfig& config) {
  for (const BarConfig& bar : config.bars) {
    const BarDefinition& definition = bar.definition;
    // A 64-bit memory BAR fills two dword slots, so it may start at most at index 4 (slots 4 and
    // 5). Other kinds may use any index up to 5.
    const uint64_t last = definition.kind == BarKind::Memory64 ? 4 : 5;
    if (bar.index > last) throw MachineFileError("BAR index " + std::to_string(bar.index) + " out of range");
    // Smallest size each BAR kind takes: 4 bytes for I/O and 16 for memory. A memory BAR of size
    // 8, or of size 0x1800, throws.
    const uint64_t smallest = definition.kind == BarKind::Io ? 4 : 16;
    if (!IsPowerOfTwo(definition.size) || definition.size < smallest) {
      throw MachineFileError("BAR size " + Hex(definition.size) + " is not a power of two of at least " +
                             std::to_string(smallest));
    }
    // The index is at most 5 here, so the int cast loses nothing.
    function.DefineBar(static_cast<int>(bar.index), definition);
  }
}

// Blocks follow each other: one given at an offset lies past the blocks
// before it, and every block starts in the first 256 bytes.
uint8_t AddCapability(PciFunction& function, const CapabilityConfig& capability) {
  // The offset where the next block would go if none is given, which lies past every block added
  // so far.
  const uint16_t next = function.next_capability();
  // An explicit offset of 0 means "place it automatically". Any other offset must not fall below
  // the end of the previous block.
  if (capability.at != 0 && capability.at < next) {
    throw MachineFileError("capability offset " + Hex(capability.at) + " overlaps the block before it");
  }
  // An automatically placed block must start at 0xFC or below, so that it begins within the first
  // 256 bytes.
  if (capability.at == 0 && next > 0xFC) throw MachineFileError("no room for another capability block");
  if (capability.name == "pm") return AddPowerManagementCapability(function, capability.pm, capability.at);
  if (capability.name == "pcie") {
    PcieCapabilityConfig pcie = capability.pcie;
    // The port type falls back to RootPort for a bridge function and to Endpoint for anything
    // else, unless the record names one.
    pcie.port = capability.pcie_port.value_or(function.IsBridge() ? PciePortType::RootPort : PciePortType::Endpoint);
    return AddPcieCapability(function, pcie, capability.at);
  }
  // Returns the offset of the new block, like the two branches above.
  return function.AddCapability(kCapAgp, kAgpLength, capability.at);
}

// Adds the blocks in file order, then hands the offsets of the first and last blocks to
// BreakCapabilityList, which applies the record's list fault. With no capabilities, both offsets
// stay 0.
void ApplyCapabilities(PciFunction& function, const DeviceConfig& config) {
  uint8_t first = 0;
  uint8_t last = 0;
  for (const CapabilityConfig& capability : config.capabilities) {
    last = AddCapability(function, capability);
    // first takes the offset of the first block added, while it is still 0.
    if (first == 0) first = last;
  }
  BreakCapabilityList(function, first, last, config.capability_list_fault);
}

// Unwraps a field the kind cannot do without, throwing with the field's name when it is absent.
uint16_t Required(const std::optional<uint16_t>& value, const char* field) {
  if (!value) throw MachineFileError(std::string("missing field \"") + field + "\"");
  return *value;
}

// The generic kind has no default IDs, so vendor and device must be given. The class code falls
// back to 0xFF0000.
std::unique_ptr<PciFunction> MakeFunction(const DeviceConfig& config, DeviceContext&) {
  auto function = std::make_unique<PciFunction>(Required(config.vendor, "vendor"), Required(config.device, "device"),
                                                config.class_code.value_or(0xFF0000), 0);
  ApplyCommonFields(*function, config);
  return function;
}

// The host bridge with the side-port memory controller behind 0xE8/0xEC; the
// adapters after it in the file reach its memory controller.
std::unique_ptr<PciFunction> MakeHostBridge(const DeviceConfig& config, DeviceContext& context) {
  const HostBridgeConfig& bridge = config.host_bridge;
  RefuseDisallowedFaults("host_bridge",
                         Bit(Fault::kMclkSwitchStuck) | Bit(Fault::kMcBusyStuck) | Bit(Fault::kHtLinkStuck),
                         bridge.faults);
  // Fault bits outside the three allowed above have already been refused, so each flag here maps
  // one allowed bit.
  const NorthBridge::Faults faults{.switch_stuck = bridge.faults.Has(Fault::kMclkSwitchStuck),
                                   .busy_stuck = bridge.faults.Has(Fault::kMcBusyStuck),
                                   .link_stuck = bridge.faults.Has(Fault::kHtLinkStuck)};
  // Vendor and device fall back to fixed defaults. The clock and the record's memory-controller
  // settings go to the NorthBridge model.
  auto function = std::make_unique<NorthBridge>(config.vendor.value_or(kIntelVendorId), config.device.value_or(0x29C0),
                                                context.clock, bridge.mc, faults);
  ApplyCommonFields(*function, config);
  // Only a raw pointer is kept; ownership goes to the caller with the returned pointer. A later
  // host bridge in the file replaces this one.
  context.north_bridge = function.get();
  return function;
}

// An ISA bridge of the chipset (class 06 01 00). Register 0x40 holds the base
// of its power-management I/O block: bit 0 reads 1 (an I/O address), bits
// 7-15 are writable; a bridge without the block reads 0 there.
std::unique_ptr<PciFunction> MakeIsaBridge(const DeviceConfig& config, DeviceContext&) {
  auto function = std::make_unique<PciFunction>(config.vendor.value_or(kIntelVendorId),
                                                config.device.value_or(0x2918), 0x060100, 0);
  // Without pm_base, register 0x40 is left as constructed, and a program can't write it.
  if (const auto& base = config.isa_bridge.pm_base) {
    function->SetWritable(0x40, 0xFF80, 2);
    // The base is ORed with 1, so bit 0 reads 1. For example, a pm_base of 0x400 reads back as
    // 0x401.
    function->SetRaw(0x40, *base | 1u, 2);
  }
  ApplyCommonFields(*function, config);
  return function;
}

std::unique_ptr<PciFunction> MakeBridge(const DeviceConfig& config, DeviceContext&) {
  auto bridge = std::make_unique<PciBridge>(config.vendor.value_or(kIntelVendorId), config.device.value_or(0x29C1));
  const BridgeConfig& buses = config.bridge;
  // Secondary has no default. Subordinate falls back to secondary, which gives a bridge with no
  // buses below its secondary bus.
  if (!buses.secondary) throw MachineFileError("missing field \"secondary\"");
  bridge->SetBuses(buses.primary, *buses.secondary, buses.subordinate.value_or(*buses.secondary));
  if (const auto& window = buses.io_window) {
    bridge->SetIoWindow(static_cast<uint32_t>(window->base), static_cast<uint32_t>(window->limit));
  }
  if (const auto& window = buses.memory_window) {
    bridge->SetMemoryWindow(static_cast<uint32_t>(window->base), static_cast<uint32_t>(window->limit));
  }
  if (const auto& window = buses.prefetch_window) {
    bridge->SetPrefetchableWindow(static_cast<uint32_t>(window->base), static_cast<uint32_t>(window->limit));
  }
  ApplyCommonFields(*bridge, config);
  // Firmware leaves a bridge forwarding.
  bridge->SetRaw(0x04, bridge->Raw(0x04, 2) | 0x7, 2);
  return bridge;
}

// FindDeviceKind scans this table in order and stops at the first name that matches.
constexpr DeviceKind kKinds[] = {
    {.name = "host_bridge", .section = DeviceSection::kHostBridge, .make = MakeHostBridge},
    {.name = "bridge", .section = DeviceSection::kBridge, .make = MakeBridge},
    {.name = "isa_bridge", .section = DeviceSection::kIsaBridge, .make = MakeIsaBridge},
    {.name = "function", .section = DeviceSection::kCommon, .make = MakeFunction},
    {.name = "adapter", .section = DeviceSection::kAdapter, .make = MakeAdapter},
};

}  // namespace

// The steps run in order: BARs, then the ROM, then capabilities, and last the command and status
// bits. Each step throws on a bad record, so a function is never returned half-built.
void ApplyCommonFields(PciFunction& function, const DeviceConfig& config) {
  if (config.revision) function.SetRevision(*config.revision);
  // If either subsystem field is given, both are written, and the missing one becomes 0.
  if (config.subsystem_vendor || config.subsystem) {
    function.SetSubsystem(config.subsystem_vendor.value_or(0), config.subsystem.value_or(0));
  }
  ApplyBars(function, config);
  if (const auto& rom = config.rom) {
    // The ROM size must be a power of two from 0x800 to 0x80000000, which keeps the uint32_t cast
    // exact. For example, 0x10000 passes and 0x600 throws.
    if (!IsPowerOfTwo(rom->size) || rom->size < 0x800 || rom->size > 0x80000000u) {
      throw MachineFileError("ROM BAR size " + Hex(rom->size) + " is not a power of two of at least 0x800");
    }
    function.DefineRom(static_cast<uint32_t>(rom->size), static_cast<uint32_t>(rom->address));
  }
  ApplyCapabilities(function, config);
  // The firmware enabled decoding of what it assigned; error bits pending.
  function.SetRaw(0x04, function.Raw(0x04, 2) | config.command, 2);
  // Status bits from the record are ORed in the same way, so their error bits read as pending from
  // the start.
  function.SetRaw(0x06, function.Raw(0x06, 2) | config.status, 2);
}

std::span<const DeviceKind> DeviceKinds() { return kKinds; }

// Returns nullptr for a name that is not in the table.
const DeviceKind* FindDeviceKind(std::string_view name) {
  for (const DeviceKind& kind : kKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

}  // namespace sim
