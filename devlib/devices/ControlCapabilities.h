#pragma once
// The capability bits a family publishes for its thermal and current
// controls, run after their rows: from the thermal control 0x4000 (LM64),
// 0x800 (fan control) and 0x1000 (temperature); from the current control
// 0x8000 (controller 7), 0x20000 (controller 8 or 10), 0x40000 (ADS1112)
// and 0x2000 (current). An absent control adds nothing.

#include "devlib/core/CGraphicsDevice.h"

namespace devlib {

void AddThermalCapabilities(CGraphicsDevice& device);
void AddCurrentCapabilities(CGraphicsDevice& device);

}  // namespace devlib
