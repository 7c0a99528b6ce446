#pragma once
// A PCI-to-PCI bridge (type 1 header): bus numbers and the three forwarding
// windows (I/O, memory, prefetchable memory), all writable as on hardware.

#include <cstdint>

#include "sim/pci/PciFunction.h"

namespace sim {

struct Window {
  uint64_t base = 1;
  uint64_t limit = 0;  // base > limit: the window is closed
};

class PciBridge : public PciFunction {
 public:
  PciBridge(uint16_t vendor, uint16_t device);

  void SetBuses(uint8_t primary, uint8_t secondary, uint8_t subordinate);
  void SetIoWindow(uint32_t base, uint32_t limit);
  void SetMemoryWindow(uint32_t base, uint32_t limit);
  void SetPrefetchableWindow(uint32_t base, uint32_t limit);

  uint8_t secondary() const { return static_cast<uint8_t>(Raw(0x19, 1)); }
  uint8_t subordinate() const { return static_cast<uint8_t>(Raw(0x1A, 1)); }
  bool Routes(uint8_t bus) const { return bus >= secondary() && bus <= subordinate() && secondary() != 0; }
  Window IoWindow() const;
  Window MemoryWindow() const;
  Window PrefetchableWindow() const;
};

}  // namespace sim
