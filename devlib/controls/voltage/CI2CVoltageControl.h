#pragma once
// A voltage regulator on the adapter's I2C bus, known by board design: the
// hardware voltage control (CHardwareVoltageControl) owns one per rail it
// serves. Detect asks the regulator once whether it is there; every later
// operation of a regulator that did not answer fails. Volts are read from and
// written to the regulator every time, nothing is cached. It uses the
// device's I2C control, which it does not own.

#include <cstdint>

namespace devlib {

class CI2CControl;

class CI2CVoltageControl {
 public:
  explicit CI2CVoltageControl(CI2CControl* i2c) : i2c(i2c) {}
  virtual ~CI2CVoltageControl() = default;
  CI2CVoltageControl(const CI2CVoltageControl&) = delete;
  CI2CVoltageControl& operator=(const CI2CVoltageControl&) = delete;

  virtual bool SetVolt(double volts) = 0;
  virtual bool GetVolt(double* volts) = 0;
  virtual bool Detect() = 0;

 protected:
  CI2CControl* i2c;
};

}  // namespace devlib
