#pragma once
// The video decoder's PLL of the Quessa chips: a feedback divider with 14
// fraction bits (VCO = feedback / 16384 x reference clock / (reference
// divider + 1)) in CG_XPLL_FUNC_CNTL3, three PLL registers by dword index
// (0x1C6 control, 0x1C7 post dividers and source selects, 0x1C8 feedback),
// a search in steps of 0.5 MHz, an optional mask on the fraction bits (set
// for good by the first SetClocks with flags bit 31, the mask in flags bits
// 17-30), and a one-time start-up step for a PLL found in its power-up state
// (held in reset and bypassed).

#include <cstdint>

#include "devlib/controls/pll/CVXCPLLControl.h"

namespace devlib {

class CQuessaVXCPLLControl : public CXPLLControl {
 public:
  static constexpr uint32_t kFuncCntl = 0x1C6;
  static constexpr uint32_t kFuncCntl2 = 0x1C7;
  static constexpr uint32_t kFuncCntl3 = 0x1C8;
  static constexpr uint32_t kSearchStep = 50;

  // Reads the PLL back.
  explicit CQuessaVXCPLLControl(CDevice* device);

  int GetVCO(uint32_t* vco) override;
  int UpdateXPLL(uint32_t flags) override;

  bool HasFractionMask() const { return m_bFractionMask; }
  uint32_t GetFractionMask() const { return m_ulFractionMask; }

 protected:
  uint32_t FeedbackDivider(uint32_t vco) const override;
  void BeginSearch(uint32_t flags) override;

 private:
  // Polls the acknowledges, logged; the last value read, and whether they
  // came.
  bool WaitForAcknowledge(uint32_t* last);

  bool m_bFractionMask = false;
  uint32_t m_ulFractionMask = 0;
};

}  // namespace devlib
