#pragma once
// The video decoder's PLL of the Talmo generation after the TX10
// (CZembraVXCPLLControl) and of the integrated TN20 (CTN20VXCPLLControl,
// which adds the decoder's clock-mode registers). The PLL registers:
// CG_XPLL_FUNC_CNTL 0x7E0 (reset, bypass, request and its acknowledges,
// feedback divider in bits 4-15, reference divider in bits 16-21) and
// 0x7E4 (post dividers and the clocks' source selects). The VCO is
// reference clock x feedback divider x multiplier / (reference divider + 1);
// the multiplier is 2 on chips with doubled PLL feedback but the TN20, whose
// reference divider is then 7 in place of 3.

#include <cstdint>

#include "devlib/controls/pll/CVXCPLLControl.h"

namespace devlib {

class CZembraVXCPLLControl : public CXPLLControl {
 public:
  static constexpr uint32_t kFuncCntl = 0x7E0;
  static constexpr uint32_t kFuncCntl2 = 0x7E4;
  static constexpr uint32_t kTN20LoadControl = 0x30C0;
  static constexpr uint32_t kSearchStep = 500;

  // Reads the PLL back.
  explicit CZembraVXCPLLControl(CDevice* device);

  int GetVCO(uint32_t* vco) override;
  // Program: StatusFail when the PLL does not acknowledge a request within
  // 10 ms (the sequence still completes). Read back: StatusCheckFailed when
  // a clock's source is not the XPLL.
  int UpdateXPLL(uint32_t flags) override;

 protected:
  uint32_t FeedbackDivider(uint32_t vco) const override;

 private:
  // Polls the acknowledges; false when they never come.
  bool WaitForAcknowledge();

  uint32_t m_ulFBDIVMultiplier = 1;
};

class CTN20VXCPLLControl : public CZembraVXCPLLControl {
 public:
  // Dword indexes of the clock-mode registers.
  static constexpr uint32_t kClockGates = 0x3D2A;
  static constexpr uint32_t kClockMode = 0x3D2C;

  explicit CTN20VXCPLLControl(CDevice* device) : CZembraVXCPLLControl(device) {}

  // Mode bits 1 and 2 choose the mode field; bits 5-10 select gate groups
  // that bit 3 sets or clears, bit 4 all gates at once.
  int SetClockMode(uint32_t mode) override;
  int GetClockMode(uint32_t* mode) override;
};

}  // namespace devlib
