#pragma once
// The voltage control of boards whose supplies are regulators on the
// adapter's I2C bus that the library knows by board design: the Brisko and
// Grendo code-table regulators and the VT1165. The Talmo and Quessa devices
// build it, call Detect once and keep it only when Detect answers true.
// Detect chooses the regulators by device ID and keeps those that answer.
//
// The regulators are shared: a clone refers to the same ones, and they go
// with the last control that refers to them. Getters answer 0.0 for a rail
// without a regulator or one that cannot be read; setters answer 0 when the
// regulator took the voltage and 1 otherwise.

#include <array>
#include <memory>

#include "devlib/controls/voltage/CI2CVoltageControl.h"
#include "devlib/controls/voltage/CVoltageControl.h"

namespace devlib {

class CHardwareVoltageControl : public CVoltageControl {
 public:
  explicit CHardwareVoltageControl(CGraphicsDevice* device) : CVoltageControl(device) {}

  bool Detect();

  double GetVDDC(uint32_t flags) override;
  int SetVDDC(double volts, uint32_t flags) override;
  double GetType4Voltage() override { return Get(kType4); }
  int SetType4Voltage(double volts) override { return Set(kType4, volts); }
  double GetMVDDC() override { return Get(kMVDDC); }
  int SetMVDDC(double volts) override { return Set(kMVDDC, volts); }
  double GetType3Voltage() override { return Get(kType3); }
  int SetType3Voltage(double volts) override { return Set(kType3, volts); }
  CVoltageControl* Clone() const override { return new CHardwareVoltageControl(*this); }

 private:
  enum Rail : size_t { kVDDC, kMVDDC, kType3, kType4, kRails };

  CHardwareVoltageControl(const CHardwareVoltageControl&) = default;

  // Keeps the regulator on the rail when its Detect answers true.
  void Keep(Rail rail, std::unique_ptr<CI2CVoltageControl> regulator);
  double Get(Rail rail);
  int Set(Rail rail, double volts);

  std::array<std::shared_ptr<CI2CVoltageControl>, kRails> regulators_{};
  bool found_ = false;
};

}  // namespace devlib
