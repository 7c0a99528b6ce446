#pragma once
// The device library's device manager: built on first use, it installs the
// environment, scans PCI bus 0-255, device 0-31, function 0 for display
// adapters and host bridges of the maker, builds one family device per
// adapter (through the creator registry, else by the fixed device-ID
// ranges), numbers each device by its position in the list, and makes the
// first one current. It owns the devices until the process ends. A failed
// construction leaves nothing built; the next Instance tries again.

#include <cstdint>
#include <memory>

#include "devlib/core/CDeviceAccess.h"
#include "devlib/core/DeviceList.h"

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

  DeviceList devices_;
  std::unique_ptr<CDeviceAccess> scanAccess_;
};

}  // namespace devlib
