#pragma once
// 32-bit access to a device's registers by dword index, for the GPIO VID
// voltage setters (CVIDVolt): the voltage control that owns a setter gives it
// an accessor on its device.

#include <cstdint>

namespace devlib {

class CRegAccess {
 public:
  virtual ~CRegAccess() = default;
  virtual uint32_t RegRead32(uint32_t index) = 0;
  virtual void RegWrite32(uint32_t index, uint32_t value) = 0;
};

}  // namespace devlib
