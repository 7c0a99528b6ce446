#pragma once
// Where the PCI buses reach an adapter's register window: the memory and
// prefetchable windows of the PCI-to-PCI bridges, read once from their
// type 1 headers by a scan of every bus, device and function, and the test
// the enumerator runs on each adapter's register window (BAR 2) before the
// first register access. A window is unusable when it is unassigned, lies
// in conventional memory (the system RAM and BIOS area below 1 MB), or is
// not inside a window of every bridge on the way from the root bus down to
// the adapter's bus; the root bus itself reaches everything above 1 MB.
// Owned by the enumerator for one scan; configuration goes through its scan
// access.

#include <cstdint>
#include <optional>
#include <vector>

#include "devlib/core/CDeviceAccess.h"

namespace devlib {

class PciMemoryWindows {
 public:
  static constexpr const char* kUnassigned = "CDeviceEnumerator - register window unassigned";
  static constexpr const char* kInSystemRam = "CDeviceEnumerator - register window in system RAM";
  static constexpr const char* kOutsideWindows = "CDeviceEnumerator - register window outside every PCI memory window";

  explicit PciMemoryWindows(CDeviceAccess& access) : access_(access) {}

  // Why the register window at the base (the halves as the BAR gives them)
  // of an adapter on the bus cannot be used; nothing when it can.
  std::optional<const char*> Fault(uint8_t bus, uint32_t baseLow, uint32_t baseHigh);

 private:
  struct Range {
    uint64_t base;
    uint64_t limit;  // inclusive; below base for a closed window
    bool Holds(uint64_t first, uint64_t last) const { return base <= first && last <= limit; }
  };
  struct Bridge {
    uint8_t bus;
    uint8_t secondary;
    Range memory;
    Range prefetchable;
  };

  void ScanBridges();
  void ScanFunction(uint8_t bus, uint8_t devfn);
  const Bridge* BridgeTo(uint8_t bus) const;
  bool Reached(uint8_t bus, uint64_t first, uint64_t last);

  CDeviceAccess& access_;
  std::optional<std::vector<Bridge>> bridges_;
};

}  // namespace devlib
