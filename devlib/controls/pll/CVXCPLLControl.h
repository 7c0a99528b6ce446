#pragma once
// The video decoder's PLL (XPLL): one VCO from the reference clock, and the
// decoder's two clocks VCLK and DCLK, each through its post divider. Clocks
// and the VCO are in 10 kHz units.
//
// CVXCPLLControl is the interface (every operation answers a device-library
// status). CXPLLControl keeps what the chips share: the dividers as the
// control holds them, the clock and post-divider setters, and the VCO search
// of SetClocks that finds the VCO serving a pair of target clocks best. Only
// UpdateXPLL(1) writes the PLL (SetClocks through it); UpdateXPLL(0) reads it
// back. The implementations for the chips are in CZembraVXCPLLControl.h and
// CQuessaVXCPLLControl.h; the device owns its control.
//
// The setters refuse what the PLL's registers cannot hold: a clock of 0, a
// reference clock of 0, a post divider whose fields exceed their 4 bits, a
// target below the VCO / 32 that the largest post divider gives.

#include <cstdint>
#include <optional>

#include "devlib/core/CControl.h"

namespace devlib {

class CDevice;

struct XPLLPostDivider {
  uint8_t DIV_EN = 0;  // 0: the clock is the VCO; 1: divided by HILEN + LOLEN + 2
  uint16_t HILEN = 0;
  uint16_t LOLEN = 0;
};

class CVXCPLLControl : public CControl {
 public:
  ~CVXCPLLControl() override = default;
  CVXCPLLControl(const CVXCPLLControl&) = delete;
  CVXCPLLControl& operator=(const CVXCPLLControl&) = delete;

  // Flags bit 0 clear: keep the VCO and derive the post divider from it;
  // set: keep the given post divider and move the VCO.
  virtual int SetDCLK(uint32_t clock, XPLLPostDivider divider, uint32_t flags) = 0;
  virtual int GetDCLK(uint32_t* clock, XPLLPostDivider* divider) = 0;
  virtual int SetVCLK(uint32_t clock, XPLLPostDivider divider, uint32_t flags) = 0;
  virtual int GetVCLK(uint32_t* clock, XPLLPostDivider* divider) = 0;
  virtual int GetVCO(uint32_t* vco) = 0;
  virtual int SetVCO(uint32_t vco) = 0;
  virtual int SetDCLKPostDivider(XPLLPostDivider divider) = 0;
  virtual int GetDCLKPostDivider(XPLLPostDivider* divider) = 0;
  virtual int SetVCLKPostDivider(XPLLPostDivider divider) = 0;
  virtual int GetVCLKPostDivider(XPLLPostDivider* divider) = 0;
  virtual int GetClocks(int32_t* vclk, int32_t* dclk) = 0;
  // Flags 0x10 favour DCLK, 0x20 VCLK (0x20 wins).
  virtual int SetClocks(int32_t vclk, int32_t* vclkOut, int32_t dclk, int32_t* dclkOut, uint32_t flags) = 0;
  // Flags bit 0 set programs the PLL, clear reads it back.
  virtual int UpdateXPLL(uint32_t flags) = 0;
  virtual int SetMaxVCO(uint32_t vco) = 0;
  virtual int SetClockMode(uint32_t mode);
  virtual int GetClockMode(uint32_t* mode);

 protected:
  explicit CVXCPLLControl(CDevice* device) : m_pDevice(device) {}

  CDevice* m_pDevice;
};

// Where a chip keeps its PLL registers, and the bounds of its VCO search.
struct XpllLayout {
  uint32_t funcCntl;             // CG_XPLL_FUNC_CNTL
  uint32_t funcCntl2;            // CG_XPLL_FUNC_CNTL2
  bool byIndex;                  // dword indexes, else byte offsets of the register space
  uint32_t searchStep;           // of SetClocks' search
  uint32_t feedbackLimitFactor;  // the VCO stays below reference clock x this / (reference divider + 1)
};

class CXPLLControl : public CVXCPLLControl {
 public:
  static constexpr uint32_t kAcknowledgePolls = 10;
  static constexpr uint32_t kPollWaitUs = 1000;
  static constexpr uint32_t kVcoLowerBound = 80000;
  static constexpr uint32_t kVcoMaximum = 150000;
  static constexpr uint32_t kLargestPostDivider = 32;
  static constexpr uint32_t kFavourDCLK = 0x10;
  static constexpr uint32_t kFavourVCLK = 0x20;

  int SetDCLK(uint32_t clock, XPLLPostDivider divider, uint32_t flags) override;
  int GetDCLK(uint32_t* clock, XPLLPostDivider* divider) override;
  int SetVCLK(uint32_t clock, XPLLPostDivider divider, uint32_t flags) override;
  int GetVCLK(uint32_t* clock, XPLLPostDivider* divider) override;
  int SetVCO(uint32_t vco) override;
  int SetDCLKPostDivider(XPLLPostDivider divider) override;
  int GetDCLKPostDivider(XPLLPostDivider* divider) override;
  int SetVCLKPostDivider(XPLLPostDivider divider) override;
  int GetVCLKPostDivider(XPLLPostDivider* divider) override;
  int GetClocks(int32_t* vclk, int32_t* dclk) override;
  int SetClocks(int32_t vclk, int32_t* vclkOut, int32_t dclk, int32_t* dclkOut, uint32_t flags) override;
  // Kept within the search's range, kVcoLowerBound to kVcoMaximum.
  int SetMaxVCO(uint32_t vco) override;

  uint32_t GetFeedbackDivider() const { return m_XPLL_FB_DIV; }
  uint32_t GetReferenceDivider() const { return m_XPLL_REF_DIV; }
  uint32_t GetMaxVCO() const { return m_ulVCOUpperBound; }

 protected:
  CXPLLControl(CDevice* device, uint32_t configuredReferenceDivider, const XpllLayout& layout);

  // The feedback divider for a VCO already within the dividers' reach, with
  // the reference divider in m_XPLL_REF_DIV; the reference clock is not 0.
  virtual uint32_t FeedbackDivider(uint32_t vco) const = 0;
  // SetClocks' first step.
  virtual void BeginSearch(uint32_t) {}

  // A PLL register, and a logged write of one.
  uint32_t ReadPll(uint32_t reg);
  void WritePll(uint32_t reg, uint32_t value);
  // Polls CG_XPLL_FUNC_CNTL until both acknowledges are set, at most
  // kAcknowledgePolls waits; the last value read, and whether they came.
  bool PollAcknowledge(uint32_t* last);

  uint32_t CurrentVco();
  // Register fields of both post dividers (VCLK bits 0-7 and 16, DCLK bits
  // 8-15 and 17), and back; whether both clocks take the XPLL.
  uint32_t PackedPostDividers() const;
  void UnpackPostDividers(uint32_t value);
  static bool SourcesOnXpll(uint32_t value);

  uint32_t m_ulReferenceClock;
  uint32_t m_ulReferenceDivider;
  uint32_t m_ulVCOUpperBound = kVcoMaximum;
  uint32_t m_ulVCOLowerBound = kVcoLowerBound;
  uint32_t m_ulVCOMaximum = kVcoMaximum;
  XPLLPostDivider m_POST_DIV_VCLK;
  XPLLPostDivider m_POST_DIV_DCLK;
  uint32_t m_XPLL_FB_DIV = 0;
  uint32_t m_XPLL_REF_DIV = 0;

 private:
  // The feedback and reference dividers for a VCO, clamped to what the
  // dividers and the upper bound allow.
  void ComputeDividers(uint32_t vco);
  int SetClock(XPLLPostDivider& slot, const char* name, uint32_t clock, XPLLPostDivider divider, uint32_t flags);
  int GetClock(const XPLLPostDivider& slot, int sourceShift, uint32_t* clock, XPLLPostDivider* divider);
  // The post dividers for a pair of targets from the current VCO; false when
  // a target lies below what the largest post divider gives.
  bool ComputePostDividers(uint32_t targetVclk, uint32_t targetDclk, uint32_t* vclk, uint32_t* dclk);

  XpllLayout m_layout;
};

}  // namespace devlib
