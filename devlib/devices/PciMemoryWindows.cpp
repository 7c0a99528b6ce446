/*
 * Checks whether a device's memory BAR is reachable by walking the PCI bridges between the
 * device's bus and bus 0. The bridges are read from configuration space once, on the first Reached
 * call, and kept in bridges_, each with its own bus, its secondary bus and its two windows. Fault
 * gives the first reason a BAR fails, or nothing when every bridge on the path holds the whole
 * window.
 */
#include "devlib/devices/PciMemoryWindows.h"

#include "hwaccess/PhysicalMemory.h"

namespace devlib {
namespace {

constexpr uint8_t kHeaderType = 0x0E;
constexpr uint8_t kMultiFunction = 0x80;
constexpr uint8_t kBridgeHeader = 1;
constexpr uint8_t kSecondaryBus = 0x19;
constexpr uint8_t kMemoryWindow = 0x20;
constexpr uint8_t kPrefetchableWindow = 0x24;
constexpr uint8_t kPrefetchableBaseHigh = 0x28;
constexpr uint8_t kPrefetchableLimitHigh = 0x2C;
constexpr uint32_t k64BitWindow = 0x1;
constexpr uint32_t kBarAddressMask = 0xFFFFFFF0;
constexpr int kMaxBridgesOnAPath = 256;

// A window register: base in bits 4-15, limit in bits 20-31, each naming
// address bits 20-31; the limit reaches to the end of its megabyte.
uint64_t WindowBase(uint32_t reg) { return uint64_t{reg & 0xFFF0} << 16; }
// Example: 0xE010E000 gives base 0xE0000000 and limit 0xE01FFFFF.
uint64_t WindowLimit(uint32_t reg) { return (uint64_t{(reg >> 16) & 0xFFF0} << 16) | 0xFFFFF; }

}  // namespace

std::optional<const char*> PciMemoryWindows::Fault(uint8_t bus, uint32_t baseLow, uint32_t baseHigh) {
  // The low four BAR bits are flags and are masked off; for example high 0x1 and low 0xE000000C
  // give 0x1E0000000.
  const uint64_t first = uint64_t{baseHigh} << 32 | (baseLow & kBarAddressMask);
  if (first == 0) return kUnassigned;
  if (first <= kConventionalMemoryTop) return kInSystemRam;
  if (!Reached(bus, first, first + CDeviceAccess::kWindowSize - 1)) return kOutsideWindows;
  return std::nullopt;
}

bool PciMemoryWindows::Reached(uint8_t bus, uint64_t first, uint64_t last) {
  if (!bridges_) ScanBridges();
  // Each step moves to the bridge's own bus; the step cap ends a walk that the table leads round
  // in a loop, and a device already on bus 0 passes at once.
  for (int step = 0; bus != 0 && step < kMaxBridgesOnAPath; ++step) {
    const Bridge* bridge = BridgeTo(bus);
    if (bridge == nullptr) return false;
    if (!bridge->memory.Holds(first, last) && !bridge->prefetchable.Holds(first, last)) return false;
    bus = bridge->bus;
  }
  return bus == 0;
}

const PciMemoryWindows::Bridge* PciMemoryWindows::BridgeTo(uint8_t bus) const {
  for (const Bridge& bridge : *bridges_) {
    // A bridge whose secondary equals its own bus is skipped, since the walk would not move from
    // it; the first match in scan order wins.
    if (bridge.secondary == bus && bridge.bus != bus) return &bridge;
  }
  return nullptr;
}

void PciMemoryWindows::ScanBridges() {
  // The list exists before the scan, so a scan that finds no bridge is not repeated.
  bridges_.emplace();
  for (uint32_t bus = 0; bus < 256; ++bus) {
    for (uint32_t device = 0; device < 32; ++device) {
      const auto devfn = static_cast<uint8_t>(device << 3);
      if (access_.ReadPCIReg16(static_cast<uint8_t>(bus), devfn, 0x00) == 0xFFFF) continue;
      const bool multi = (access_.ReadPCIReg8(static_cast<uint8_t>(bus), devfn, kHeaderType) & kMultiFunction) != 0;
      for (uint8_t function = 0; function < (multi ? 8 : 1); ++function) {
        ScanFunction(static_cast<uint8_t>(bus), static_cast<uint8_t>(devfn | function));
      }
    }
  }
}

void PciMemoryWindows::ScanFunction(uint8_t bus, uint8_t devfn) {
  if (access_.ReadPCIReg16(bus, devfn, 0x00) == 0xFFFF) return;
  // Only header type 1, a PCI-to-PCI bridge, is kept, with the multi-function bit masked off.
  if ((access_.ReadPCIReg8(bus, devfn, kHeaderType) & ~kMultiFunction) != kBridgeHeader) return;
  const uint32_t memory = access_.ReadPCIReg32(bus, devfn, kMemoryWindow);
  const uint32_t prefetchable = access_.ReadPCIReg32(bus, devfn, kPrefetchableWindow);
  Range prefetchRange{WindowBase(prefetchable), WindowLimit(prefetchable)};
  // Low nibble 0x1 marks a 64-bit prefetchable window, whose upper halves come from 0x28 and 0x2C;
  // the memory window stays 32-bit.
  if ((prefetchable & 0xF) == k64BitWindow) {
    prefetchRange.base |= uint64_t{access_.ReadPCIReg32(bus, devfn, kPrefetchableBaseHigh)} << 32;
    prefetchRange.limit |= uint64_t{access_.ReadPCIReg32(bus, devfn, kPrefetchableLimitHigh)} << 32;
  }
  bridges_->push_back(Bridge{.bus = bus,
                             .secondary = access_.ReadPCIReg8(bus, devfn, kSecondaryBus),
                             .memory = {WindowBase(memory), WindowLimit(memory)},
                             .prefetchable = prefetchRange});
}

}  // namespace devlib
