/*
 * Turns the presence checks of a device's voltage, thermal and current controls into capability
 * bits ORed into its device data, and builds the BIOS VID voltage control. Every bit goes through
 * Add, which only sets bits and never clears one, so bits from earlier calls stay. Each trace is
 * the prefix followed by the text, flushed at once.
 */
#include "devlib/devices/ControlCapabilities.h"

#include "devlib/controls/current/CCurrentControl.h"
#include "devlib/controls/thermal/CThermalControl.h"
#include "devlib/controls/voltage/CVoltageControl.h"
#include "devlib/core/CEnvironment.h"

namespace devlib {
namespace {

void Add(CGraphicsDevice& device, bool present, uint32_t bit) {
  if (present) device.GetDeviceData()->capabilities |= bit;
}

void Trace(const char* prefix, const char* text) {
  LogStream() << prefix << text << std::endl;
  FlushLog();
}

}  // namespace

void AddVoltageCapabilities(CGraphicsDevice& device) {
  const CVoltageControl* voltage = device.GetVoltageControl();
  if (voltage == nullptr) return;
  // The 3D-performance bit is read before any bit here is added, so it counts only if it was set
  // before this runs; VDDC3D then needs both it and VDDC.
  const bool threeD = (device.GetDeviceData()->capabilities & kCapability3DPerformanceState) != 0;
  Add(device, voltage->HasVDDC(), kCapabilityVDDC);
  Add(device, voltage->HasVDDC() && threeD, kCapabilityVDDC3D);
  Add(device, voltage->HasMVDDC(), kCapabilityMVDDC);
  Add(device, voltage->HasType3Voltage(), kCapabilityType3Rail);
  Add(device, voltage->HasType4Voltage(), kCapabilityType4Rail);
}

void AddThermalCapabilities(CGraphicsDevice& device) {
  const CThermalControl* thermal = device.GetThermalControl();
  if (thermal == nullptr) return;
  Add(device, thermal->IsLM64(), kCapabilityLM64);
  Add(device, thermal->IsFanControlSupported(), kCapabilityFanControl);
  Add(device, thermal->IsTemperatureSupported(), kCapabilityTemperature);
}

void AddCurrentCapabilities(CGraphicsDevice& device) {
  const CCurrentControl* current = device.GetCurrentControl();
  if (current == nullptr) return;
  Add(device, current->IsController7(), kCapabilityController7);
  // Controller 8 and controller 10 publish the same bit, so the bit alone does not tell them
  // apart.
  Add(device, current->IsController8() || current->IsController10(), kCapabilityController8);
  Add(device, current->IsADS1112(), kCapabilityADS1112);
  Add(device, current->IsCurrentSupported(), kCapabilityCurrent);
}

void ReportVoltageControl(CGraphicsDevice& device, const char* prefix) {
  if (device.GetVoltageControl() == nullptr) {
    Trace(prefix, "VoltageControl not available ");
    return;
  }
  Trace(prefix, "VoltageControl Detected ");
  AddVoltageCapabilities(device);
}

std::unique_ptr<CQupaBIOSVIDVoltageControl> MakeBIOSVIDVoltageControl(CGraphicsDevice& device, const char* prefix,
                                                                      uint32_t capabilities) {
  // The control is built before the check because the check asks the built control; without VDDC
  // it is destroyed on return and the capability bits stay as they were. On success the caller
  // owns the returned control.
  auto vid = std::make_unique<CQupaBIOSVIDVoltageControl>(&device);
  if (!vid->HasVDDC()) {
    Trace(prefix, "VID Voltage Control not supported ");
    return nullptr;
  }
  Trace(prefix, "using QupaBIOSVIDVoltageControl ");
  device.GetDeviceData()->capabilities |= capabilities;
  return vid;
}

}  // namespace devlib
