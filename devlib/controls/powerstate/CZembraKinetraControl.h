#pragma once
// The power-state control of the Talmo chips after the TX10 (the integrated
// TN20 chips included, with their own table layout): the library-driven
// control with the Zembra RLC image, loaded when the control is built, RLC
// status 0x7C0 and DPM-enabled bit 0 of GENERAL_PWRMGT (0x618). Built by the
// Talmo device, which owns it.

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "devlib/controls/powerstate/CLibraryKinetraControl.h"

namespace devlib {

class CZembraKinetraControl : public CLibraryKinetraControl {
 public:
  static constexpr uint32_t kRlcStatus = 0x7C0;
  static constexpr uint32_t kGeneralPwrmgt = 0x618;

  // Throws std::runtime_error when the video BIOS has no power-state table
  // or the table cannot be imported.
  explicit CZembraKinetraControl(CDevice* device);

  CKinetraControl* Clone() const override { return new CZembraKinetraControl(*this); }
  // Makes DPM stay at level 0 (LOW), 1 (MED) or 2 (HIGH): both thresholds
  // all ones, DPM down to LOW, then only the wanted profile enabled. 1 when
  // DPM is off, for another level (nothing written) and when the chip does
  // not reach the level within 100 polls 1 ms apart.
  int ForceDPMState(int32_t state) override;

  // Clocks in MHz of engine-clock step i (0-19) and memory level i (0-3).
  uint32_t GetDPMLevelEngineClock(uint32_t step);
  uint32_t GetDPMLevelMemoryClock(uint32_t level);
  // The engine PLL's setting of step i, or "Not Valid".
  std::ostringstream& DescribeSPLL(uint32_t step, std::ostringstream& text);

  // 4 on chips whose PLL feedback is doubled (not TN20), else 2: it scales
  // the clocks of the status printout.
  uint32_t FeedbackFactor() const { return feedbackFactor_; }

 private:
  CZembraKinetraControl(const CZembraKinetraControl&) = default;

  // The status printout's enabled levels and clocks.
  void PrintDpmLevels(std::ostream& text) override;
  uint32_t StepEngineClock(uint32_t step) override { return GetDPMLevelEngineClock(step); }
  void DescribeStep(uint32_t step, std::ostringstream& text) override { DescribeSPLL(step, text); }
  uint32_t LevelMemoryClock(uint32_t level) override { return GetDPMLevelMemoryClock(level); }

  // Waits until the current DPM profile is `profile`.
  bool WaitForProfile(uint32_t profile);

  uint32_t feedbackFactor_ = 2;
};

}  // namespace devlib
