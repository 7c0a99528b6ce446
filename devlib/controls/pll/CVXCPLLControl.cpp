/*
 * Holds the XPLL logic the chips share. Divider state lives in the members: every setter and the
 * search change only those members, and register access goes through the layout's addressing.
 * Getters read the source selects from hardware and derive each clock from CurrentVco, which the
 * derived GetVCO computes from the member dividers. SetClocks steps the VCO down from the upper
 * bound, computes the feedback and post dividers at each step and scores the resulting clocks
 * against the targets. It then recomputes the best VCO and hands it to UpdateXPLL(1) to program.
 */
#include "devlib/controls/pll/CVXCPLLControl.h"

#include <algorithm>

#include "devlib/controls/pll/XpllRegisters.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {

using namespace xpll;

namespace {

constexpr uint32_t kFieldLimit = 15;  // HILEN and LOLEN have 4 bits in the PLL

uint32_t Ratio(const XPLLPostDivider& divider) {
  // DIV_EN 0 gives ratio 1; DIV_EN 1 with HILEN 3 and LOLEN 4 gives (3 + 4 + 1) x 1 + 1 = 9.
  return (uint32_t{divider.HILEN} + divider.LOLEN + 1) * divider.DIV_EN + 1;
}

bool Fits(const XPLLPostDivider& divider) {
  return divider.DIV_EN <= 1 && divider.HILEN <= kFieldLimit && divider.LOLEN <= kFieldLimit;
}

XPLLPostDivider DividerOfRatio(uint32_t d) {
  // Inverse of Ratio for 1 to 32: d 9 gives HILEN 3 and LOLEN 4, and d 32 gives 15 and 15, the
  // largest fields that fit; d 1 gives the disabled divider.
  if (d == 1) return {};
  const auto hilen = static_cast<uint16_t>((d - 2) / 2);
  return {1, hilen, static_cast<uint16_t>(d - hilen - 2)};
}

// The smallest post divider that brings the VCO to the target or below.
std::optional<uint32_t> RatioFor(uint32_t vco, uint32_t target) {
  for (uint32_t d = 1; d <= CXPLLControl::kLargestPostDivider; ++d) {
    // Uses integer division: VCO 120000 with target 27000 stops at d 5 (24000); target 3000 finds
    // none, since 120000 / 32 = 3750.
    if (vco / d <= target) return d;
  }
  return std::nullopt;
}

uint32_t Packed(const XPLLPostDivider& divider, int fieldShift, int enableBit) {
  // Each field is cut to 4 bits: HILEN sits at fieldShift, LOLEN four bits higher, and the enable
  // at enableBit.
  return (uint32_t{divider.HILEN} & 0xF) << fieldShift | (uint32_t{divider.LOLEN} & 0xF) << (fieldShift + 4) |
         (uint32_t{divider.DIV_EN} & 1) << enableBit;
}

XPLLPostDivider Unpacked(uint32_t value, int fieldShift, int enableBit) {
  return {static_cast<uint8_t>((value >> enableBit) & 1), static_cast<uint16_t>((value >> fieldShift) & 0xF),
          static_cast<uint16_t>((value >> (fieldShift + 4)) & 0xF)};
}

}  // namespace

int CVXCPLLControl::SetClockMode(uint32_t) { return StatusNotSupported; }
int CVXCPLLControl::GetClockMode(uint32_t*) { return StatusNotSupported; }

// A negative reference clock from the device becomes 0, which makes SetVCO, SetClocks and SetClock
// with flags bit 0 fail.
CXPLLControl::CXPLLControl(CDevice* device, uint32_t configuredReferenceDivider, const XpllLayout& layout)
    : CVXCPLLControl(device),
      m_ulReferenceClock(static_cast<uint32_t>(std::max(device->GetReferenceClock(), 0))),
      m_ulReferenceDivider(configuredReferenceDivider),
      m_layout(layout) {}

uint32_t CXPLLControl::ReadPll(uint32_t reg) {
  return m_layout.byIndex ? m_pDevice->ReadRegByIndex32(reg) : m_pDevice->ReadReg32(reg);
}

void CXPLLControl::WritePll(uint32_t reg, uint32_t value) {
  LogStream() << "REGW : 0x" << HexManipulator << reg << " = 0x" << HexManipulator << value << std::endl;
  if (m_layout.byIndex) {
    m_pDevice->WriteRegByIndex32(reg, value);
  } else {
    m_pDevice->WriteReg32(reg, value);
  }
}

bool CXPLLControl::PollAcknowledge(uint32_t* last) {
  // Reads up to kAcknowledgePolls + 1 times with kPollWaitUs between reads, so 11 reads and 10
  // waits of 1000 us before giving up.
  for (uint32_t poll = 0;; ++poll) {
    *last = ReadPll(m_layout.funcCntl);
    LogStream() << "REGR : 0x" << HexManipulator << m_layout.funcCntl << " = 0x" << HexManipulator << *last
                << std::endl;
    if ((*last & kAcknowledges) == kAcknowledges) return true;
    if (poll == kAcknowledgePolls) return false;
    m_pDevice->Delay(kPollWaitUs);
  }
}

void CXPLLControl::ComputeDividers(uint32_t vco) {
  // The 64-bit product avoids overflow: reference clock 2700 x 4095 / 4 = 2764462, so the upper
  // bound 150000 is the limit. Only the top is clamped; a VCO below the lower bound passes
  // through.
  const auto limit = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{m_ulReferenceClock} * m_layout.feedbackLimitFactor / (m_ulReferenceDivider + 1),
                         m_ulVCOUpperBound));
  vco = std::min(vco, limit);
  // The reference divider is set first, since FeedbackDivider reads it.
  m_XPLL_REF_DIV = m_ulReferenceDivider;
  m_XPLL_FB_DIV = FeedbackDivider(vco);
  LogStream() << "VCO = " << std::dec << vco << ", REF_DIV = " << m_XPLL_REF_DIV << ", FB_DIV = " << m_XPLL_FB_DIV
              << ", ref_div = " << m_ulReferenceDivider << std::endl;
  FlushLog();
}

uint32_t CXPLLControl::CurrentVco() {
  // The status of GetVCO is ignored; a failing GetVCO leaves 0.
  uint32_t vco = 0;
  GetVCO(&vco);
  return vco;
}

uint32_t CXPLLControl::PackedPostDividers() const {
  return Packed(m_POST_DIV_VCLK, 0, 16) | Packed(m_POST_DIV_DCLK, 8, 17);
}

void CXPLLControl::UnpackPostDividers(uint32_t value) {
  m_POST_DIV_VCLK = Unpacked(value, 0, 16);
  m_POST_DIV_DCLK = Unpacked(value, 8, 17);
}

bool CXPLLControl::SourcesOnXpll(uint32_t value) {
  // Both 5-bit source selects must equal kXpllSource.
  return ((value >> kVclkSourceShift) & 0x1F) == kXpllSource && ((value >> kDclkSourceShift) & 0x1F) == kXpllSource;
}

int CXPLLControl::SetVCO(uint32_t vco) {
  // Only the member dividers change; the PLL keeps running unchanged until UpdateXPLL(1).
  if (m_ulReferenceClock == 0) return StatusFail;
  ComputeDividers(vco);
  return StatusOk;
}

int CXPLLControl::SetMaxVCO(uint32_t vco) {
  // E.g. 200000 becomes 150000, and 50000 becomes 80000.
  m_ulVCOUpperBound = std::clamp(vco, m_ulVCOLowerBound, m_ulVCOMaximum);
  return StatusOk;
}

int CXPLLControl::SetDCLKPostDivider(XPLLPostDivider divider) {
  if (!Fits(divider)) return StatusFail;
  m_POST_DIV_DCLK = divider;
  return StatusOk;
}

int CXPLLControl::SetVCLKPostDivider(XPLLPostDivider divider) {
  if (!Fits(divider)) return StatusFail;
  m_POST_DIV_VCLK = divider;
  return StatusOk;
}

int CXPLLControl::GetDCLKPostDivider(XPLLPostDivider* divider) {
  if (divider == nullptr) return StatusFail;
  *divider = m_POST_DIV_DCLK;
  return StatusOk;
}

int CXPLLControl::GetVCLKPostDivider(XPLLPostDivider* divider) {
  if (divider == nullptr) return StatusFail;
  *divider = m_POST_DIV_VCLK;
  return StatusOk;
}

int CXPLLControl::SetDCLK(uint32_t clock, XPLLPostDivider divider, uint32_t flags) {
  return SetClock(m_POST_DIV_DCLK, "SetDCLK  = ", clock, divider, flags);
}

int CXPLLControl::SetVCLK(uint32_t clock, XPLLPostDivider divider, uint32_t flags) {
  return SetClock(m_POST_DIV_VCLK, "SetVCLK  = ", clock, divider, flags);
}

int CXPLLControl::SetClock(XPLLPostDivider& slot, const char* name, uint32_t clock, XPLLPostDivider divider,
                           uint32_t flags) {
  if (clock == 0 || !Fits(divider)) return StatusFail;
  if (flags & 1) {
    if (m_ulReferenceClock == 0) return StatusFail;
    slot = divider;
    // With bit 0 set, the VCO becomes ratio x clock, capped at UINT32_MAX and then clamped by
    // ComputeDividers, so the clock may end below the request; e.g. HILEN 3 and LOLEN 4 enabled
    // with clock 13500 ask for VCO 121500.
    ComputeDividers(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{Ratio(divider)} * clock, UINT32_MAX)));
  } else {
    const uint32_t vco = CurrentVco();
    XPLLPostDivider next = divider;
    if (uint64_t{clock} * 2 < vco) {
      // The ratio is rounded, less 2: VCO 120000 with clock 13500 gives 8.89 + 0.5 - 2 = 7, so
      // HILEN 3, LOLEN 4 and a clock of 13333.
      const auto n = static_cast<uint32_t>(static_cast<double>(vco) / clock + 0.5 - 2.0);
      const uint32_t hilen = n >> 1;
      // Fails when LOLEN would exceed 4 bits, that is for n of 31 or more.
      if (n - hilen > kFieldLimit) return StatusFail;
      next = {1, static_cast<uint16_t>(hilen), static_cast<uint16_t>(n - hilen)};
    } else {
      // At a ratio of 2 or less, or with a VCO of 0, the divider is turned off and the given
      // fields are kept.
      next.DIV_EN = 0;
    }
    slot = next;
  }
  // The logged VCO is ratio x clock, not the PLL's current VCO.
  LogStream() << name << std::dec << clock << ", VCO = " << uint64_t{Ratio(slot)} * clock
              << ", diven = " << int{slot.DIV_EN} << ", hilen = " << slot.HILEN << ", lolen = " << slot.LOLEN
              << std::endl;
  FlushLog();
  return StatusOk;
}

int CXPLLControl::GetClock(const XPLLPostDivider& slot, int sourceShift, uint32_t* clock,
                           XPLLPostDivider* divider) {
  if (clock == nullptr || divider == nullptr) return StatusFail;
  // The source select is read from hardware; a clock not on the XPLL reads 0, but its member
  // divider is still returned.
  const bool onXpll = ((ReadPll(m_layout.funcCntl2) >> sourceShift) & 0x1F) == kXpllSource;
  *clock = onXpll ? CurrentVco() / Ratio(slot) : 0;
  *divider = slot;
  return StatusOk;
}

int CXPLLControl::GetVCLK(uint32_t* clock, XPLLPostDivider* divider) {
  return GetClock(m_POST_DIV_VCLK, kVclkSourceShift, clock, divider);
}

int CXPLLControl::GetDCLK(uint32_t* clock, XPLLPostDivider* divider) {
  return GetClock(m_POST_DIV_DCLK, kDclkSourceShift, clock, divider);
}

int CXPLLControl::GetClocks(int32_t* vclk, int32_t* dclk) {
  if (vclk == nullptr || dclk == nullptr) return StatusFail;
  uint32_t v = 0;
  uint32_t d = 0;
  XPLLPostDivider divider;
  // The divider output is only scratch; only the clocks are returned.
  if (GetVCLK(&v, &divider) != StatusOk || GetDCLK(&d, &divider) != StatusOk) return StatusFail;
  *vclk = static_cast<int32_t>(v);
  *dclk = static_cast<int32_t>(d);
  return StatusOk;
}

bool CXPLLControl::ComputePostDividers(uint32_t targetVclk, uint32_t targetDclk, uint32_t* vclk, uint32_t* dclk) {
  // CurrentVco reflects the dividers ComputeDividers just set, not the running PLL.
  const uint32_t vco = CurrentVco();
  const auto vclkRatio = RatioFor(vco, targetVclk);
  const auto dclkRatio = RatioFor(vco, targetDclk);
  if (!vclkRatio || !dclkRatio) return false;
  m_POST_DIV_VCLK = DividerOfRatio(*vclkRatio);
  m_POST_DIV_DCLK = DividerOfRatio(*dclkRatio);
  *vclk = vco / Ratio(m_POST_DIV_VCLK);
  *dclk = vco / Ratio(m_POST_DIV_DCLK);
  LogStream() << "new_vclk = " << std::dec << *vclk << ", pd = " << *vclkRatio << std::endl;
  LogStream() << "new_dclk = " << std::dec << *dclk << ", pd = " << *dclkRatio << std::endl;
  return true;
}

int CXPLLControl::SetClocks(int32_t vclk, int32_t* vclkOut, int32_t dclk, int32_t* dclkOut, uint32_t flags) {
  // Runs before validation, so a failing call still records a fraction mask.
  BeginSearch(flags);
  if (vclk < 0 || dclk < 0 || vclkOut == nullptr || dclkOut == nullptr || m_ulReferenceClock == 0) return StatusFail;
  uint32_t currentVclk = 0;
  uint32_t currentDclk = 0;
  XPLLPostDivider divider;
  if (GetVCLK(&currentVclk, &divider) != StatusOk || GetDCLK(&currentDclk, &divider) != StatusOk) return StatusFail;
  // A value of 0 keeps the present clock; if that is 0 too (not on the XPLL), the other target is
  // used, and both 0 fails.
  uint32_t targetVclk = vclk != 0 ? static_cast<uint32_t>(vclk) : currentVclk;
  uint32_t targetDclk = dclk != 0 ? static_cast<uint32_t>(dclk) : currentDclk;
  if (targetVclk == 0 && targetDclk == 0) return StatusFail;
  if (targetVclk == 0) targetVclk = targetDclk;
  if (targetDclk == 0) targetDclk = targetVclk;
  LogStream() << "target vclk = " << std::dec << targetVclk << std::endl;
  LogStream() << "target dclk = " << std::dec << targetDclk << std::endl;

  const bool favour = (flags & (kFavourDCLK | kFavourVCLK)) != 0;
  uint32_t bestVco = m_ulVCOUpperBound;
  uint32_t bestScore = m_ulVCOUpperBound;
  uint32_t bestFavoured = m_ulVCOUpperBound;
  uint32_t favoured = 0;
  // Steps by searchStep from the upper bound down to the lower bound inclusive; a VCO is skipped
  // when a target lies below VCO / 32.
  for (uint32_t vco = m_ulVCOUpperBound; vco >= m_ulVCOLowerBound; vco -= m_layout.searchStep) {
    ComputeDividers(vco);
    uint32_t newVclk = 0;
    uint32_t newDclk = 0;
    if (!ComputePostDividers(targetVclk, targetDclk, &newVclk, &newDclk)) continue;
    if (newVclk > targetVclk || newDclk > targetDclk) continue;
    const uint32_t deltaV = targetVclk - newVclk;
    const uint32_t deltaD = targetDclk - newDclk;
    // Equals twice the larger delta: deltas 100 and 40 give 100 + 40 + 60 = 200.
    const uint32_t score = deltaV + deltaD + (deltaV > deltaD ? deltaV - deltaD : deltaD - deltaV);
    if (!favour) {
      // Only a strictly smaller score wins, so on ties the higher VCO, found first, stays.
      if (score < bestScore) {
        bestVco = vco;
        bestScore = score;
      }
    } else {
      // VCLK is favoured when both flags are set; ties in the favoured delta fall back to the
      // score.
      favoured = (flags & kFavourVCLK) ? deltaV : deltaD;
      if (favoured < bestFavoured || (favoured == bestFavoured && score < bestScore)) {
        bestVco = vco;
        bestScore = score;
        bestFavoured = favoured;
      }
    }
    LogStream() << "VCO = " << std::dec << vco / 100 << ", VCO_CALC = " << CurrentVco() / 100
                << ", DIFF_SCORE = " << score / 100 << ", DIFF_FAVORED = " << favoured / 100 << std::endl;
    // A score of 0 cannot be improved on, so the search stops.
    if (bestScore == 0) break;
  }
  LogStream() << "Optimal VCO = " << std::dec << bestVco / 100 << std::endl;
  LogStream() << "Optimal DIFF_SCORE = " << bestScore / 100 << std::endl;
  LogStream() << "Optimal DIFF_FAVORED = " << bestFavoured / 100 << std::endl;
  // The best VCO is recomputed because the loop left the members at its last step. With no
  // acceptable step, bestVco stays the upper bound, and failing post dividers there give
  // StatusFail.
  ComputeDividers(bestVco);
  uint32_t newVclk = 0;
  uint32_t newDclk = 0;
  if (!ComputePostDividers(targetVclk, targetDclk, &newVclk, &newDclk)) return StatusFail;
  LogStream() << "m_XPLL_FB_DIV          = " << m_XPLL_FB_DIV << std::endl;
  LogStream() << "m_XPLL_REF_DIV         = " << m_XPLL_REF_DIV << std::endl;
  LogStream() << "m_POST_DIV_VCLK.DIV_EN = " << int{m_POST_DIV_VCLK.DIV_EN} << std::endl;
  LogStream() << "m_POST_DIV_VCLK.HILEN  = " << m_POST_DIV_VCLK.HILEN << std::endl;
  LogStream() << "m_POST_DIV_VCLK.LOLEN  = " << m_POST_DIV_VCLK.LOLEN << std::endl;
  LogStream() << "m_POST_DIV_DCLK.DIV_EN = " << int{m_POST_DIV_DCLK.DIV_EN} << std::endl;
  LogStream() << "m_POST_DIV_DCLK.HILEN  = " << m_POST_DIV_DCLK.HILEN << std::endl;
  LogStream() << "m_POST_DIV_DCLK.LOLEN  = " << m_POST_DIV_DCLK.LOLEN << std::endl;

  uint32_t currentV = 0;
  uint32_t currentD = 0;
  // The reported clocks come from the new members but from the hardware's current source selects,
  // read before UpdateXPLL(1) programs the PLL; UpdateXPLL's status is returned.
  if (GetVCLK(&currentV, &divider) != StatusOk || GetDCLK(&currentD, &divider) != StatusOk) return StatusFail;
  *vclkOut = static_cast<int32_t>(currentV);
  *dclkOut = static_cast<int32_t>(currentD);
  LogStream() << "current vclk = " << currentV << std::endl;
  LogStream() << "current dclk = " << currentD << std::endl;
  FlushLog();
  return UpdateXPLL(1);
}

}  // namespace devlib
