#pragma once
// The GPIO VID setter of the TX20 chips: GPIO_21 on GENERAL_PWRMGT (dword
// 399) bit 19, GPIO_18, GPIO_15 and GPIO_20 on dword 414 bits 18, 15 and 19,
// enabled through dword 412. The board decides the table: a rev13 board,
// whose pad 18 reads 0 while it is an input under software control, runs
// from 1.180 V down to 0.892 V, other boards from 1.300 V down to 0.983 V
// (code 9 reads 1.119 V, out of step with its neighbours, as the board
// design gives it). The probe leaves the pad registers as it found them.

#include "devlib/controls/voltage/CVIDVolt.h"

namespace devlib {

class CVIDVoltTX20 : public CVIDVolt {
 public:
  static constexpr uint32_t kGeneralPwrMgt = 399;
  static constexpr uint32_t kOutputEnable = 412;
  static constexpr uint32_t kPinsRegister = 414;
  static constexpr uint32_t kPadMask = 1510;
  static constexpr uint32_t kPadEnable = 1512;

  explicit CVIDVoltTX20(CRegAccess* access);

  bool IsRev13Board() const { return rev13_; }

 private:
  bool ProbeRev13Board();

  bool rev13_ = false;
};

}  // namespace devlib
