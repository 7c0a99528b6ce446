#pragma once
// The device library's device manager: built on first use, it installs the
// environment, scans PCI bus 0-255, device 0-31, function 0 for display
// adapters and host bridges of the maker, builds one family device per
// adapter (through the creator registry, else by the fixed device-ID
// ranges; an adapter whose register window cannot be used is left out),
// numbers each device by its position in the list, and makes the
// first one current. It owns the devices until the process ends. A failed
// construction leaves nothing built; the next Instance tries again.

#include <cstdint>
#include <memory>

#include "devlib/core/CDeviceAccess.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/PciMemoryWindows.h"

namespace devlib {

class CDeviceEnumerator {
 public:
  static constexpr const char* kNoDevices = "No valid devices found!";

  // Builds the enumerator on the first successful call; throws what the
  // construction throws (a CToolException when no device is found).
  static CDeviceEnumerator* Instance();

  DeviceList& devices() { return devices_; }

  ~CDeviceEnumerator();
  CDeviceEnumerator(const CDeviceEnumerator&) = delete;
  CDeviceEnumerator& operator=(const CDeviceEnumerator&) = delete;

 private:
  CDeviceEnumerator();
  void EnumerateDevices();
  std::unique_ptr<CGraphicsDevice> ConstructDevice(uint8_t bus, uint8_t devfn);
  std::unique_ptr<CGraphicsDevice> ConstructDisplay(uint16_t deviceId, uint8_t bus, uint8_t devfn);
  // A register window (BAR 2) that the buses do not reach (PciMemoryWindows)
  // would send register accesses to whatever lies at its address: the
  // adapter is left out with a trace naming it and the reason (false), and
  // the scan goes on. Memory decoding that is merely off is switched on
  // (with I/O and bus mastering) before the first register access.
  bool PrepareRegisterWindow(uint8_t bus, uint8_t devfn, uint32_t regLo, uint32_t regHi);

  DeviceList devices_;
  std::unique_ptr<CDeviceAccess> scanAccess_;
  std::unique_ptr<PciMemoryWindows> windows_;
};

}  // namespace devlib
