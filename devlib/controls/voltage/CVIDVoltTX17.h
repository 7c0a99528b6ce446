#pragma once
// The GPIO VID setter of the TX17 chips: GPIO_21 on GENERAL_PWRMGT (dword
// 390) bit 17, GPIO_18, GPIO_15 and GPIO_20 on LOW_VID_LOWER_GPIO_CNTL
// (dword 457) bits 18, 15 and 19, enabled through LOWER_GPIO_ENABLE (dword
// 452); codes 0-15 from 1.258 V down to 0.953 V.

#include "devlib/controls/voltage/CVIDVolt.h"

namespace devlib {

class CVIDVoltTX17 : public CVIDVolt {
 public:
  static constexpr uint32_t kGeneralPwrMgt = 390;
  static constexpr uint32_t kLowerGpioEnable = 452;
  static constexpr uint32_t kLowVidLowerGpioCntl = 457;

  explicit CVIDVoltTX17(CRegAccess* access);
};

}  // namespace devlib
