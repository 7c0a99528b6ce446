#pragma once
// The interface of a device's voltage controls: read and set the supply
// rails in volts. A family device owns up to two, the voltage control and
// the VID voltage control, and hands them out through GetVoltageControl and
// GetVIDVoltageControl. Setters answer a device-library status; a getter
// answers 0.0 when it cannot read its rail. flags carries the rail bits of
// the flat interface (VoltageRailFlag); only the VID voltage control reads
// them.

#include <cstdint>

#include "devlib/core/CControl.h"

namespace devlib {

class CGraphicsDevice;

class CVoltageControl : public CControl {
 public:
  explicit CVoltageControl(CGraphicsDevice* device) : device(device) {}

  virtual double GetVDDC(uint32_t flags) = 0;
  virtual int SetVDDC(double volts, uint32_t flags) = 0;
  virtual double GetType4Voltage() = 0;
  virtual int SetType4Voltage(double volts) = 0;
  virtual double GetMVDDC() = 0;
  virtual int SetMVDDC(double volts) = 0;
  virtual double GetType3Voltage() = 0;
  virtual int SetType3Voltage(double volts) = 0;
  // A copy that works on the same device; null where a control cannot be
  // copied.
  virtual CVoltageControl* Clone() const = 0;

  bool HasVDDC() const { return hasVDDC; }
  bool HasType4Voltage() const { return hasType4; }
  bool HasMVDDC() const { return hasMVDDC; }
  bool HasType3Voltage() const { return hasType3; }

 protected:
  CGraphicsDevice* device;
  bool hasVDDC = false;
  bool hasType4 = false;
  bool hasMVDDC = false;
  bool hasType3 = false;
};

}  // namespace devlib
