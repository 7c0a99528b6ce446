#pragma once
// The capability bits a family publishes for its voltage, thermal and
// current controls, run after their rows: from the voltage control 0x2
// (VDDC; with 0x20 when 0x1, a 3D-performance state, is already set), 0x4
// (MVDDC), 0x8 (type-3 rail) and 0x10 (type-4 rail); from the thermal
// control 0x4000 (LM64), 0x800 (fan control) and 0x1000 (temperature); from
// the current control 0x8000 (controller 7), 0x20000 (controller 8 or 10),
// 0x40000 (ADS1112) and 0x2000 (current). An absent control adds nothing.
// The voltage steps the Talmo and Quessa families share trace with the
// family's prefix ("" or "CTalmoGraphicsDevice:: ") before each text.

#include <cstdint>
#include <memory>

#include "devlib/controls/voltage/CQupaBIOSVIDVoltageControl.h"
#include "devlib/core/CGraphicsDevice.h"

namespace devlib {

void AddVoltageCapabilities(CGraphicsDevice& device);
void AddThermalCapabilities(CGraphicsDevice& device);
void AddCurrentCapabilities(CGraphicsDevice& device);

// After the voltage row: "VoltageControl not available " without a voltage
// control, else "VoltageControl Detected " and its capability bits.
void ReportVoltageControl(CGraphicsDevice& device, const char* prefix);
// The video-BIOS VID voltage control when the BIOS describes the VDDC pins,
// with "using QupaBIOSVIDVoltageControl " and `capabilities` added; else
// null with "VID Voltage Control not supported ".
std::unique_ptr<CQupaBIOSVIDVoltageControl> MakeBIOSVIDVoltageControl(CGraphicsDevice& device, const char* prefix,
                                                                      uint32_t capabilities);

}  // namespace devlib
