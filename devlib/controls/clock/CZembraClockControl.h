#pragma once
// The clock control of the Talmo chips after the TX10 (and the base of the
// TN20's): the DPM clocks by the Zembra PLL layout, whose feedback divider is
// multiplied by 2, or by 4 on chips with doubled PLL feedback. SetClocks
// does no DPM handling; DisableDPM, UpdateDPMLevel and EnableDPM keep the
// Zembra register layout for callers of their own. Owned by the device.

#include <cstdint>

#include "devlib/controls/clock/CTalmoClockControl.h"

namespace devlib {

class CZembraClockControl : public CTalmoClockControl {
 public:
  explicit CZembraClockControl(CGraphicsDevice* device);

  CClockControl* Clone() const override { return new CZembraClockControl(*this); }

  int SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                uint32_t flags) override;
  int GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) override;
  bool DisableDPM() override;
  void UpdateDPMLevel() override;
  bool GetDPMEngClock(int32_t* clock) override;
  bool GetDPMMemClock(int32_t* clock) override;

  uint32_t FeedbackMultiplier() const { return feedbackMultiplier; }

 private:
  // Bits 0-1 of the first valid of MED, HIGH, else of LOW.
  uint32_t ProfileField() const;

  uint32_t feedbackMultiplier;
};

}  // namespace devlib
