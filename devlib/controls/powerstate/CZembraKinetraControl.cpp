/*
 * Configures the shared library-driven power-state control for the Talmo chips after the TX10 and
 * supplies the chip-specific decoding it calls. The kZembra descriptor hands the base class the
 * RLC image, registers, global controls and status fields. The overrides turn engine-clock step
 * registers and memory-PLL level registers into MHz, and print each enabled DPM profile.
 * ForceDPMState pins DPM to one profile through the profile registers and polls the
 * current-profile field until it matches.
 */
#include "devlib/controls/powerstate/CZembraKinetraControl.h"

#include <iterator>
#include <string>

#include "devlib/controls/powerstate/RlcMicrocode.h"
#include "devlib/core/CChipFamily.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

// Used in place of the default 2 on chips with doubled PLL feedback.
constexpr uint32_t kDoubledFeedbackFactor = 4;

// The DPM profile registers and the thresholds (byte offsets).
constexpr uint32_t kHighProfile = 0x700;
constexpr uint32_t kMediumProfile = 0x704;
constexpr uint32_t kLowProfile = 0x708;
constexpr uint32_t kTargetAndCurrentProfile = 0x70C;
// Dword indexes times 4: 484*4 is byte offset 0x790, 485*4 is 0x794.
constexpr uint32_t kRaisingThresholds = 484 * 4;
constexpr uint32_t kLoweringThresholds = 485 * 4;
constexpr uint32_t kProfileEnabled = 0x400;
// The current profile is bits 2-3 of 0x70C: profile 2 compares as 0x8 under mask 0xC.
constexpr uint32_t kCurrentProfileShift = 2;
constexpr uint32_t kCurrentProfileMask = 0xC;
constexpr uint32_t kProfilePolls = 100;
constexpr uint32_t kDpmEnabled = 0x1;

// The status printout's registers.
constexpr uint32_t kSclkPwrmgtCntl = 0x620;
constexpr uint32_t kMclkPwrmgtCntl = 0x624;
constexpr uint32_t kCtxswProfile = 0x6FC;
constexpr uint32_t kSclkStepPart1 = 0x648;
constexpr uint32_t kSclkStepPart2 = 0x64C;
constexpr uint32_t kMpllLevel = 0x6E8;
constexpr uint32_t kVidEnable = 0x710;
constexpr uint32_t kLowVid = 0x724;
// An index, not a byte offset, so it is read with ReadRegByIndex32.
constexpr uint32_t kVidResponseTime = 446;  // dword index
// The position here is the index PrintDpmLevels passes to LevelName.
constexpr uint32_t kProfiles[] = {kLowProfile, kMediumProfile, kHighProfile, kCtxswProfile};

constexpr uint32_t kGeneral = CZembraKinetraControl::kGeneralPwrmgt;
// loadsAtConstruction is true, so the RLC image goes in when the control is built.
constexpr CLibraryKinetraControl::Family kZembra = {
    .name = "CZembraKinetraControl",
    .microcode = kZembraRlcMicrocode,
    .rlcStatus = CZembraKinetraControl::kRlcStatus,
    .dpmControl = kGeneral,
    .loadsAtConstruction = true,
    .globalControls = {{{kGeneral, 1},
                        {kGeneral, 3},
                        {kGeneral, 5},
                        {kGeneral, 21},
                        {kGeneral, 18},
                        {kGeneral, 12},
                        {kGeneral, 13},
                        {kSclkPwrmgtCntl, 0},
                        {kMclkPwrmgtCntl, 0},
                        {kGeneral, 10},
                        {kSclkPwrmgtCntl, 10}}},
    .dpmStatus = kTargetAndCurrentProfile,
    .statusFields = {{{2, 3}, {0, 3}, {4, 3}, {8, 0x1F}, {6, 3}, {13, 3}, {16, 0xFFFF}}},
    .lowVid = kLowVid,
    .vidEnable = kVidEnable,
};

// Shift first, then mask: Bits(0x1234, 8, 0xFF) is 0x12.
uint32_t Bits(uint32_t value, uint32_t shift, uint32_t mask) { return value >> shift & mask; }

constexpr const char* kForce = "CZembraKinetraControl::ForceDPMState() - ";

}  // namespace

CZembraKinetraControl::CZembraKinetraControl(CDevice* device) : CLibraryKinetraControl(device, kZembra) {
  // TN20 keeps 2 even when the device reports doubled feedback.
  if (device->HasDoubledPllFeedback() && !CChipFamily(device).IsTN20()) feedbackFactor_ = kDoubledFeedbackFactor;
}

uint32_t CZembraKinetraControl::GetDPMLevelEngineClock(uint32_t step) {
  const uint32_t a = device()->ReadReg32(kSclkStepPart1 + 8 * step);
  const uint32_t b = device()->ReadReg32(kSclkStepPart2 + 8 * step);
  // Reference clock times factor times half the feedback field (bits 8-15), over the divider field
  // (bits 16-18) plus 1, in 64 bits. Reference 2700, factor 2, feedback 80, divider 0 give 216000.
  const uint64_t vco = uint64_t{static_cast<uint32_t>(device()->GetReferenceClock())} *
                       (feedbackFactor_ * (Bits(a, 8, 0xFF) >> 1)) / (Bits(a, 16, 7) + 1);
  const uint32_t h = Bits(a, 4, 0xF) + (a & 0xF);
  // The post divider is the sum of the two 4-bit fields plus 2 only with bit 9 of the second
  // register set: fields 3 and 3 give 8, so 216000/8/100 = 270.
  const uint32_t divider = (b & 1u << 9) != 0 ? h + 2 : 1;
  return static_cast<uint32_t>(vco / divider / 100);
}

uint32_t CZembraKinetraControl::GetDPMLevelMemoryClock(uint32_t level) {
  const uint32_t a = device()->ReadReg32(kMpllLevel + 4 * level);
  const uint64_t vco = uint64_t{static_cast<uint32_t>(device()->GetReferenceClock())} *
                       (feedbackFactor_ * (Bits(a, 8, 0xFFF) >> 1)) / (Bits(a, 20, 0x3F) + 1);
  const uint32_t h = Bits(a, 4, 0xF) + (a & 0xF);
  uint32_t divider = 1;
  // Bit 8 clear means no post divider; set, it is the field sum plus 2 with bit 28 set, else 2.
  if ((a & 1u << 8) != 0) divider = (a & 1u << 28) != 0 ? h + 2 : 2;
  return static_cast<uint32_t>(vco / divider / 200);
}

std::ostringstream& CZembraKinetraControl::DescribeSPLL(uint32_t step, std::ostringstream& text) {
  const uint32_t a = device()->ReadReg32(kSclkStepPart1 + 8 * step);
  const uint32_t b = device()->ReadReg32(kSclkStepPart2 + 8 * step);
  if ((b & 1u << 31) == 0) {
    text << "Not Valid";
    return text;
  }
  const uint64_t vco = uint64_t{static_cast<uint32_t>(device()->GetReferenceClock())} *
                       (feedbackFactor_ * (Bits(a, 8, 0xFF) >> 1)) / (Bits(a, 16, 7) + 1);
  const uint32_t h = Bits(a, 4, 0xF) + (a & 0xF);
  // The step time is every bit from 19 up.
  const uint32_t stepTime = a >> 19;
  const uint32_t k = Bits(device()->ReadRegByIndex32(kVidResponseTime), 16, 7);
  text << "VCO = " << vco / 100 << ", PD = " << h << ", STEP_TIME = " << stepTime << " (";
  const uint32_t sclk = GetDPMLevelEngineClock(step);
  if (sclk == 0) {
    text << "n/a usec)";
  } else {
    // Microseconds are 4^k * STEP_TIME / SCLK, k from bits 16-18 of dword 446: k 1, STEP_TIME 100,
    // SCLK 400 give 1; a zero SCLK prints n/a instead of dividing.
    text << static_cast<double>(uint64_t{1} << (2 * k)) * stepTime / sclk << " usec)";
  }
  return text;
}

void CZembraKinetraControl::PrintDpmLevels(std::ostream& text) {
  for (uint32_t j = 0; j < std::size(kProfiles); ++j) {
    const uint32_t p = device()->ReadReg32(kProfiles[j]);
    // Profiles with bit 10 clear are skipped; engine step is bits 4-8, memory level bits 2-3, VID
    // bits 0-1.
    if ((p & kProfileEnabled) == 0) continue;
    const uint32_t step = Bits(p, 4, 0x1F);
    const uint32_t memory = Bits(p, 2, 3);
    text << "         [DPM STATE " << LevelName(j) << " ENABLED]" << std::endl << std::endl;
    text << "             SCLK = " << GetDPMLevelEngineClock(step) << " Mhz (" << step << ")" << std::endl;
    text << "             MCLK = " << GetDPMLevelMemoryClock(memory) << " Mhz (" << memory << ")" << std::endl;
    text << "              VID = " << GetDPMLevelVID(p & 3) << " (" << (p & 3) << ")" << std::endl;
    text << "         GEN2PCIE = " << ((p & 1u << 12) != 0 ? "COMPATIBLE" : "NOT COMPATIBLE") << std::endl;
    text << "       SPLL RESET = " << ((p & 1u << 9) != 0 ? "ENABLED" : "DISABLED") << std::endl;
    text << "DISPLAY WATERMARK = " << ((p & 1u << 11) != 0 ? "HIGH" : "LOW") << " PERFORMANCE STATE" << std::endl
         << std::endl;
  }
}

bool CZembraKinetraControl::WaitForProfile(uint32_t profile) {
  return device()->WaitForRegister(kTargetAndCurrentProfile, profile << kCurrentProfileShift, kCurrentProfileMask,
                                   kProfilePolls, kWaitEqual);
}

int CZembraKinetraControl::ForceDPMState(int32_t state) {
  CDevice& chip = *device();
  // Nothing is written when DPM is off or the state is out of range.
  if ((chip.ReadReg32(kGeneralPwrmgt) & kDpmEnabled) == 0) {
    Trace(std::string(kForce) + "DPM not enabled");
    return StatusFail;
  }
  if (state < 0 || state > 2) {
    Trace(std::string(kForce) + "unknown state = " + std::to_string(state));
    return StatusFail;
  }
  chip.WriteReg32(kRaisingThresholds, ~0u);
  chip.WriteReg32(kLoweringThresholds, ~0u);
  chip.WriteReg32(kLowProfile, chip.ReadReg32(kLowProfile) | kProfileEnabled);
  if (!WaitForProfile(0)) {
    Trace(std::string(kForce) + "timeout waiting for DPM to transition to LOW state");
    return StatusFail;
  }
  // State 0 ends at LOW, with the medium and high enable bits as they were.
  if (state == 0) return StatusOk;
  const uint32_t low = chip.ReadReg32(kLowProfile);
  const uint32_t medium = chip.ReadReg32(kMediumProfile);
  const uint32_t high = chip.ReadReg32(kHighProfile);
  if (state == 2) {
    // The target is enabled before the other two are disabled, so after each write at least one
    // profile stays enabled.
    chip.WriteReg32(kHighProfile, high | kProfileEnabled);
    chip.WriteReg32(kLowProfile, low & ~kProfileEnabled);
    chip.WriteReg32(kMediumProfile, medium & ~kProfileEnabled);
  } else {
    chip.WriteReg32(kMediumProfile, medium | kProfileEnabled);
    chip.WriteReg32(kLowProfile, low & ~kProfileEnabled);
    chip.WriteReg32(kHighProfile, high & ~kProfileEnabled);
  }
  // The state number is the profile the current field must reach: 1 MED, 2 HIGH.
  if (!WaitForProfile(static_cast<uint32_t>(state))) {
    Trace(std::string(kForce) + "timeout waiting for DPM to force transition to " + (state == 2 ? "HIGH" : "MED") + " state");
    return StatusFail;
  }
  return StatusOk;
}

}  // namespace devlib
