#pragma once
// The clock control of the integrated TN20 chip: the Zembra control whose
// memory clock is the side-port memory clock (CTN20SPMclkControl), and whose
// DPM engine clock is the power-shift clock while power shift is on. The
// flags are applied before anything is set: 0x2 takes both default clocks,
// 0x4 leaves the side-port clock alone. Owned by the device; its copies
// share the side-port control.

#include <cstdint>
#include <memory>

#include "devlib/controls/clock/CTN20SPMclkControl.h"
#include "devlib/controls/clock/CZembraClockControl.h"

namespace devlib {

class CTN20ClockControl : public CZembraClockControl {
 public:
  // Power-shift registers, by byte offset.
  static constexpr uint32_t kPowerShiftControl = 0x3000;
  static constexpr uint32_t kPowerShiftFeedback = 0x3074;
  static constexpr uint32_t kPowerShiftAllowed = 0x3078;
  static constexpr uint32_t kPowerShiftScale = 0x3084;

  explicit CTN20ClockControl(CGraphicsDevice* device);

  CClockControl* Clone() const override { return new CTN20ClockControl(*this); }

  // An engine clock goes through the video BIOS; then, when that succeeded
  // (or no engine clock was asked), the memory clock through the side port.
  int SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                uint32_t flags) override;
  int GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) override;

  bool IsPowerShiftEnabled() const;
  bool GetPowerShiftEngineClock(int32_t* clock) const;
  // Null when it could not be built.
  CTN20SPMclkControl* SPMclkControl() const { return m_pSPMclkControl.get(); }

 private:
  std::shared_ptr<CTN20SPMclkControl> m_pSPMclkControl;
};

}  // namespace devlib
