#pragma once
// The interface of a device's current control: the current drawn from the
// board's regulator. A family device owns at most one and hands it out
// through GetCurrentControl; it publishes the flags as capability bits.
// CI2CCurrentControl reads a regulator controller, CADS1112CurrentControl an
// input of an ADS1112 converter.

#include <cstdint>

#include "devlib/core/CControl.h"

namespace devlib {

class CDevice;

class CCurrentControl : public CControl {
 public:
  explicit CCurrentControl(CDevice* device) : device(device) {}

  bool IsController8() const { return controller8; }
  bool IsController7() const { return controller7; }
  bool IsController10() const { return controller10; }
  bool IsADS1112() const { return ads1112; }
  bool IsCurrentSupported() const { return currentSupported; }

  virtual double GetCurrent(uint8_t rail) = 0;

 protected:
  CDevice* device;
  bool currentSupported = false;
  bool controller8 = false;
  bool controller7 = false;
  bool controller10 = false;
  bool ads1112 = false;
};

}  // namespace devlib
