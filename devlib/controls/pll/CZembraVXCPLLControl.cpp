/*
 * Drives the video decoder's XPLL and, for the TN20, its clock-mode registers. The constructor
 * picks the feedback multiplier and then calls UpdateXPLL(0) to read the live dividers into the
 * cached m_XPLL_FB_DIV and m_XPLL_REF_DIV fields. GetVCO computes the VCO from those fields, and
 * FeedbackDivider turns the formula around for a target VCO. UpdateXPLL with flag bit 0 set writes
 * the cached dividers back through a reset, bypass and request/acknowledge sequence.
 * CTN20VXCPLLControl maps mode bits onto the gate register and a two-bit mode field.
 */
#include "devlib/controls/pll/CZembraVXCPLLControl.h"

#include "devlib/controls/pll/XpllRegisters.h"
#include "devlib/core/CChipFamily.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {

using namespace xpll;

namespace {

// Settle time passed to Delay after most register writes in the programming sequence.
constexpr uint32_t kWaitUs = 1000;
// Longer wait after the PLL leaves reset, before bypass is cleared.
constexpr uint32_t kResetWaitUs = 10000;
constexpr uint32_t kFeedbackLimitFactor = 4094;

// Gate groups of SetClockMode: mode bit and the bits of the gate register.
struct GateGroup {
  uint32_t modeBit;
  uint32_t gates;
};
// Each mode bit selects one group of gate-register bits, and the six groups do not overlap.
constexpr GateGroup kGateGroups[] = {
    {0x20, 0x0007}, {0x40, 0x3000}, {0x80, 0x0800}, {0x100, 0x0038}, {0x200, 0x01C0}, {0x400, 0x0600},
};
constexpr uint32_t kGroupValue = 0x8;
constexpr uint32_t kAllGates = 0x10;
constexpr uint32_t kAllGateBits = 0x3FFF;
constexpr uint32_t kModeZero = 0x4;
constexpr uint32_t kModeOne = 0x2;
constexpr uint32_t kModeField = 0x3;

}  // namespace

CZembraVXCPLLControl::CZembraVXCPLLControl(CDevice* device)
    : CXPLLControl(device, device->HasDoubledPllFeedback() ? 7 : 3,
                   {kFuncCntl, kFuncCntl2, false, kSearchStep, kFeedbackLimitFactor}) {
  // The TN20 test comes second so that a TN20 keeps multiplier 1 even with doubled feedback, while
  // its reference divider, passed to the base class above, is still 7.
  if (device->HasDoubledPllFeedback()) m_ulFBDIVMultiplier = 2;
  if (CChipFamily(device).IsTN20()) m_ulFBDIVMultiplier = 1;
  LogStream() << "RefClock  = " << std::dec << m_ulReferenceClock << std::endl;
  LogStream() << "RefDiv  = " << std::dec << m_ulReferenceDivider << std::endl;
  LogStream() << "m_ulFBDIVMultiplier  = " << std::dec << m_ulFBDIVMultiplier << std::endl;
  FlushLog();
  // Reads the PLL back so that GetVCO has the current dividers before anything is programmed.
  UpdateXPLL(0);
}

// Uses 64-bit math so the product cannot overflow, for example 2700 x 100 x 2 / (3 + 1) = 135000.
int CZembraVXCPLLControl::GetVCO(uint32_t* vco) {
  if (vco == nullptr) return StatusFail;
  *vco = static_cast<uint32_t>(uint64_t{m_ulReferenceClock} * m_XPLL_FB_DIV * m_ulFBDIVMultiplier /
                               (m_XPLL_REF_DIV + 1));
  return StatusOk;
}

uint32_t CZembraVXCPLLControl::FeedbackDivider(uint32_t vco) const {
  // Inverts GetVCO and truncates, so 4 x 135000 / (2 x 2700) gives 100 again.
  return static_cast<uint32_t>(uint64_t{m_XPLL_REF_DIV + 1} * vco /
                               (uint64_t{m_ulFBDIVMultiplier} * m_ulReferenceClock));
}

bool CZembraVXCPLLControl::WaitForAcknowledge() {
  uint32_t last = 0;
  return PollAcknowledge(&last);
}

int CZembraVXCPLLControl::UpdateXPLL(uint32_t flags) {
  uint32_t r = ReadPll(kFuncCntl);
  uint32_t r2 = ReadPll(kFuncCntl2);
  LogStream() << "xpll_func_cntl  = 0x" << HexManipulator << r << std::endl;
  LogStream() << "xpll_func_cntl2 = 0x" << HexManipulator << r2 << std::endl;
  FlushLog();
  // With flag bit 0 clear, only reads back: it caches both dividers and the post dividers and
  // checks that both clocks use the XPLL.
  if ((flags & 1) == 0) {
    m_XPLL_FB_DIV = (r & kFeedbackField) >> kFeedbackShift;
    m_XPLL_REF_DIV = (r & kReferenceField) >> kReferenceShift;
    UnpackPostDividers(r2);
    return SourcesOnXpll(r2) ? StatusOk : StatusCheckFailed;
  }
  int result = StatusOk;
  CDevice& device = *m_pDevice;
  // Sets the programming bit and moves both clocks to the bypass source before the reset is
  // pulsed.
  r = (r & ~kStartBit) | kProgrammingBit;
  WritePll(kFuncCntl, r);
  device.Delay(kWaitUs);
  r2 = (r2 & ~kSourceSelects) | kSourcesBypass;
  WritePll(kFuncCntl2, r2);
  device.Delay(kWaitUs);
  r &= ~kReset;
  WritePll(kFuncCntl, r);
  device.Delay(kWaitUs);
  r |= kReset;
  WritePll(kFuncCntl, r);
  device.Delay(kWaitUs);
  r &= ~(kReset | kRequest);
  WritePll(kFuncCntl, r);
  device.Delay(kWaitUs);
  r |= kBypass | 1u << kFeedbackShift;
  WritePll(kFuncCntl, r);
  device.Delay(kWaitUs);
  r |= kRequest;
  WritePll(kFuncCntl, r);
  // A missing acknowledge is recorded, but the sequence still runs to the end.
  if (!WaitForAcknowledge()) result = StatusFail;
  r &= ~kAcknowledges;
  r &= ~kRequest;
  WritePll(kFuncCntl, r);
  r |= kReset;
  WritePll(kFuncCntl, r);
  // Bit 0 of the feedback divider is forced on, and both values are masked to their fields so they
  // cannot spill into other bits.
  r = (r & ~(kFeedbackField | kReferenceField)) | ((m_XPLL_FB_DIV | 1) << kFeedbackShift & kFeedbackField) |
      (m_XPLL_REF_DIV << kReferenceShift & kReferenceField);
  WritePll(kFuncCntl, r);
  r2 = (r2 & 0xC00C0000) | PackedPostDividers() | kSourcesXpll;
  WritePll(kFuncCntl2, r2);
  device.Delay(kWaitUs);
  r &= ~kReset;
  WritePll(kFuncCntl, r);
  device.Delay(kResetWaitUs);
  r &= ~(kBypass | 1u << kFeedbackShift);
  WritePll(kFuncCntl, r);
  // On the TN20, clears bit 1 of the load-control register before the second request.
  if (CChipFamily(m_pDevice).IsTN20()) WritePll(kTN20LoadControl, device.ReadReg32(kTN20LoadControl) & ~2u);
  r |= kRequest;
  WritePll(kFuncCntl, r);
  if (!WaitForAcknowledge()) result = StatusFail;
  r &= ~(kAcknowledges | kRequest);
  WritePll(kFuncCntl, r);
  r2 = (r2 & 0xC00FFFFF) | kSourcesXpll;
  WritePll(kFuncCntl2, r2);
  FlushLog();
  return result;
}

// For example, mode 0x28 sets gates 0x0007 and mode 0x20 clears them. kModeZero wins over
// kModeOne. Both registers are rewritten even when nothing changed.
int CTN20VXCPLLControl::SetClockMode(uint32_t mode) {
  uint32_t control = m_pDevice->ReadRegByIndex32(kClockMode);
  uint32_t gates = m_pDevice->ReadRegByIndex32(kClockGates);
  const bool on = (mode & kGroupValue) != 0;
  for (const GateGroup& group : kGateGroups) {
    if (mode & group.modeBit) gates = on ? gates | group.gates : gates & ~group.gates;
  }
  if (mode & kAllGates) gates = on ? gates | kAllGateBits : gates & ~kAllGateBits;
  if (mode & kModeZero) {
    control &= ~kModeField;
  } else if (mode & kModeOne) {
    control = (control & ~kModeField) | 1;
  }
  m_pDevice->WriteRegByIndex32(kClockMode, control);
  m_pDevice->WriteRegByIndex32(kClockGates, gates);
  return StatusOk;
}

// A group's bit is reported when any of its gates is set. Mode-field values 2 and 3 report neither
// mode bit, and bits 3 and 4 are never returned.
int CTN20VXCPLLControl::GetClockMode(uint32_t* mode) {
  if (mode == nullptr) return StatusFail;
  const uint32_t control = m_pDevice->ReadRegByIndex32(kClockMode) & kModeField;
  const uint32_t gates = m_pDevice->ReadRegByIndex32(kClockGates);
  uint32_t result = 0;
  if (control == 1) result |= kModeOne;
  if (control == 0) result |= kModeZero;
  for (const GateGroup& group : kGateGroups) {
    if (gates & group.gates) result |= group.modeBit;
  }
  *mode = result;
  return StatusOk;
}

}  // namespace devlib
