/*
 * Drives the Quessa video-decoder PLL through the shared XPLL logic, with its registers addressed
 * by dword index. The constructor loads the dividers from hardware by a read-back. GetVCO and
 * FeedbackDivider convert between the VCO and a feedback divider with 14 fraction bits, and
 * BeginSearch records an optional fraction mask. UpdateXPLL either reads the dividers into the
 * base-class members or runs the programming sequence: a bypass handshake, reset, divider writes,
 * a lock wait and a second handshake back to normal mode.
 */
#include "devlib/controls/pll/CQuessaVXCPLLControl.h"

#include "devlib/controls/pll/XpllRegisters.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {

using namespace xpll;

namespace {

constexpr double kFractionOne = 16384.0;
constexpr uint32_t kStartUpFeedback = 0x50000;
constexpr uint32_t kResetWaitUs = 10000;
constexpr uint32_t kFeedbackLimitFactor = 4095;
constexpr uint32_t kMaskFlag = 1u << 31;

}  // namespace

CQuessaVXCPLLControl::CQuessaVXCPLLControl(CDevice* device)
    : CXPLLControl(device, 3, {kFuncCntl, kFuncCntl2, true, kSearchStep, kFeedbackLimitFactor}) {
  LogStream() << "CQuessaVXCPLLControl()" << std::endl;
  LogStream() << "RefClock  = " << std::dec << m_ulReferenceClock << std::endl;
  LogStream() << "RefDiv  = " << std::dec << m_ulReferenceDivider << std::endl;
  LogStream() << "CQuessaVXCPLLControl::this  = " << static_cast<const void*>(this) << std::endl;
  LogStream() << "CQuessaVXCPLLControl::m_pDevice  = " << static_cast<const void*>(m_pDevice) << std::endl;
  LogStream() << "CQuessaVXCPLLControl::pDevice  = " << static_cast<const void*>(device) << std::endl;
  FlushLog();
  // Loads the feedback, reference and post dividers from the PLL, so later getters and searches
  // start from its present state; the status of the read-back is dropped.
  UpdateXPLL(0);
  LogStream() << "CQuessaVXCPLLControl() complete" << std::endl;
  FlushLog();
}

int CQuessaVXCPLLControl::GetVCO(uint32_t* vco) {
  if (vco == nullptr) return StatusFail;
  *vco = static_cast<uint32_t>(m_XPLL_FB_DIV / kFractionOne * m_ulReferenceClock / (m_XPLL_REF_DIV + 1));
  return StatusOk;
}

uint32_t CQuessaVXCPLLControl::FeedbackDivider(uint32_t vco) const {
  // Inverse of GetVCO, truncated: VCO 13500 with reference divider 3 and reference clock 2700
  // gives 4 x 16384 x 13500 / 2700 = 327680.
  return static_cast<uint32_t>((m_XPLL_REF_DIV + 1) * kFractionOne * vco / m_ulReferenceClock);
}

void CQuessaVXCPLLControl::BeginSearch(uint32_t flags) {
  if (flags & kMaskFlag) {
    m_bFractionMask = true;
    // Once set, the mask applies to every later programming; a call without bit 31 does not clear
    // it.
    m_ulFractionMask = (flags >> 17) & kFractionBits;
    LogStream() << "FBDIV FRAC BIT MASK = 0x" << HexManipulator << m_ulFractionMask << std::endl;
  }
  LogStream() << "flag = 0x" << HexManipulator << flags << std::endl;
  FlushLog();
}

bool CQuessaVXCPLLControl::WaitForAcknowledge(uint32_t* last) {
  LogStream() << "poll CG_XPLL_FUNC_CNTL and check if CTLACK and CTLACK2 get asserted " << std::endl;
  if (PollAcknowledge(last)) return true;
  LogStream() << "ERROR - Time out waiting for CTLACK/CTLACK2" << std::endl;
  return false;
}

int CQuessaVXCPLLControl::UpdateXPLL(uint32_t flags) {
  LogStream() << "UpdateXPLL(), flag  = 0x" << HexManipulator << flags << std::endl;
  LogStream() << "CQuessaVXCPLLControl::this  = " << static_cast<const void*>(this) << std::endl;
  LogStream() << "CQuessaVXCPLLControl::m_pDevice  = " << static_cast<const void*>(m_pDevice) << std::endl;
  uint32_t c = ReadPll(kFuncCntl);
  const uint32_t c2 = ReadPll(kFuncCntl2);
  uint32_t c3 = ReadPll(kFuncCntl3);
  LogStream() << "xpll_func_cntl  = 0x" << HexManipulator << c << std::endl;
  LogStream() << "xpll_func_cntl2 = 0x" << HexManipulator << c2 << std::endl;
  LogStream() << "xpll_func_cntl3 = 0x" << HexManipulator << c3 << std::endl;
  FlushLog();
  // Read-back path: the fields are stored even when a clock source is not the XPLL, which only
  // changes the returned status.
  if ((flags & 1) == 0) {
    m_XPLL_FB_DIV = c3 & kFeedbackBits;
    m_XPLL_REF_DIV = (c & kReferenceField) >> kReferenceShift;
    UnpackPostDividers(c2);
    return SourcesOnXpll(c2) ? StatusOk : StatusCheckFailed;
  }
  int result = StatusOk;
  CDevice& device = *m_pDevice;
  // Bypass and reset both set mark the power-up state; reset is cleared and the start-up feedback
  // value is loaded before the normal sequence.
  if ((c & (kBypass | kReset)) == (kBypass | kReset)) {
    LogStream() << "STEP 0 - XPLL in power up default state. Applying one time sequence." << std::endl;
    c &= ~kReset;
    c3 = (c3 & ~kFeedbackBits) | kStartUpFeedback;
    WritePll(kFuncCntl3, c3);
    WritePll(kFuncCntl, c);
  }
  const uint32_t s = c;
  // Both clock sources are switched to kSourcesBypass before the control register changes.
  WritePll(kFuncCntl2, (c2 & 0xC00FFFFF) | kSourcesBypass);
  WritePll(kFuncCntl, s & ~kStartBit);
  LogStream() << "STEP 1 - put PLL in bypass mode" << std::endl;
  WritePll(kFuncCntl, (s & ~(kStartBit | kRequest)) | kBypass);
  WritePll(kFuncCntl3, c3);
  device.Delay(kResetWaitUs);
  // The request is raised with bypass held; on time-out the sequence continues, but the result
  // becomes StatusFail.
  WritePll(kFuncCntl, (s & ~(kStartBit | kRequest)) | kBypass | kRequest);
  uint32_t r = 0;
  if (!WaitForAcknowledge(&r)) result = StatusFail;
  // The last control value read, stripped of request and acknowledges, is the base of every later
  // control write.
  r &= ~(kRequest | kAcknowledges);
  WritePll(kFuncCntl, r);
  LogStream() << "STEP 2 - assert PLL_RESET" << std::endl;
  WritePll(kFuncCntl, r | kReset);
  LogStream() << "STEP 3 - set FB/REF/POST divider values" << std::endl;
  uint32_t feedback = m_XPLL_FB_DIV & kFeedbackBits;
  // Only fraction bits set in the mask survive, and the integer bits are untouched; e.g. fraction
  // bits 0b0111 under mask 0b0101 become 0b0101.
  if (m_bFractionMask) feedback = (feedback & ~kFractionBits) | (feedback & kFractionBits & m_ulFractionMask);
  const uint32_t reference = (m_XPLL_REF_DIV << kReferenceShift) & kReferenceField;
  const uint32_t postDividers = (c2 & 0xC00C0000) | PackedPostDividers() | kSourcesXpll;
  // The reference divider is written with reset held; the feedback and post dividers follow while
  // the PLL stays in reset.
  WritePll(kFuncCntl, (r & 0x3FC0FFF7) | kReset | reference);
  WritePll(kFuncCntl3, (c3 & ~kFeedbackBits) | feedback);
  WritePll(kFuncCntl2, postDividers);
  LogStream() << "STEP 4 - wait for minimum reset time" << std::endl;
  device.Delay(kResetWaitUs);
  LogStream() << "STEP 5 - deassert PLL_RESET" << std::endl;
  WritePll(kFuncCntl, (r & 0x3FC0FFF6) | reference);
  LogStream() << "STEP 6 - wait for PLL to lock" << std::endl;
  device.Delay(kResetWaitUs);
  LogStream() << "STEP 7 - switch from bypass to normal mode" << std::endl;
  const uint32_t normal = (r & 0x3FC0FFF2) | reference;
  WritePll(kFuncCntl, normal);
  // Normal mode is written first, then the request is raised for the second handshake. The post
  // dividers are rewritten after it, and the result reflects a time-out in either handshake.
  WritePll(kFuncCntl, normal | kRequest);
  uint32_t last = 0;
  if (!WaitForAcknowledge(&last)) result = StatusFail;
  WritePll(kFuncCntl, last & ~(kRequest | kAcknowledges));
  WritePll(kFuncCntl2, postDividers);
  FlushLog();
  return result;
}

}  // namespace devlib
