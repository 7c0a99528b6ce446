#pragma once
// The interface of a device's thermal control: the temperature in degrees
// Celsius and, with an external sensor, the fan's speed and PWM. A family
// device owns at most one and hands it out through GetThermalControl; it
// publishes the three flags as capability bits (LM64, fan control,
// temperature). CI2CThermalControl implements it.

#include <cstdint>

#include "devlib/core/CControl.h"

namespace devlib {

class CDevice;

class CThermalControl : public CControl {
 public:
  explicit CThermalControl(CDevice* device) : device(device) {}

  bool IsLM64() const { return lm64; }
  bool IsTemperatureSupported() const { return temperatureSupported; }
  bool IsFanControlSupported() const { return fanControlSupported; }

  virtual double GetRemoteTemperature() = 0;
  virtual int32_t GetFanSpeedRPM() = 0;
  virtual bool GetFanPWMMode() = 0;
  // The requested value.
  virtual bool SetFanPWMMode(bool enable) = 0;
  virtual uint8_t GetFanPWM() = 0;
  // The I2C status after the write (0 success).
  virtual uint32_t SetFanPWM(uint8_t value) = 0;

 protected:
  CDevice* device;
  bool temperatureSupported = false;
  bool pwmProgramming = false;  // bit 5 of sensor register 0x4A, last seen or written
  bool fanControlSupported = false;
  bool lm64 = false;
  bool sensorFound = false;
};

}  // namespace devlib
