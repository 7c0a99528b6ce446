#pragma once
// The clock control of every family through its video BIOS: the engine and
// memory clocks are set by command tables 10 and 11 and read back by 48 and
// 47, with the displays blanked around a change; the default clocks and the
// clock information come from the firmware-information table (data table 4).
// A device whose image lacks a clock table it needs answers
// StatusNotSupported and changes nothing. The family clock controls derive
// from it. Owned by the device.

#include <array>
#include <cstdint>

#include "devlib/controls/clock/CClockControl.h"

namespace devlib {

class CQupaBIOSClockControl : public CClockControl {
 public:
  static constexpr size_t kTextSize = 1024;

  explicit CQupaBIOSClockControl(CGraphicsDevice* device) : CClockControl(device) {}

  virtual CClockControl* Clone() const { return new CQupaBIOSClockControl(*this); }

  int SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                uint32_t flags) override;
  // Ignores the flags.
  int GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) override;
  int Reserved4(int32_t, int32_t) override { return StatusFail; }
  int Reserved5(int32_t, int32_t) override { return StatusFail; }
  int GetDefaultClocks(int32_t* engineClock, int32_t* memoryClock) override;
  const char* GetAdapterInfoText() override;
  // Null when the image has no firmware-information table.
  const char* GetClockInfoText() override;

 private:
  bool HasCommandTable(uint8_t index) const;
  uint32_t FirmwareInfoOffset() const;

  std::array<char, kTextSize> m_adapterInfo{};
  std::array<char, kTextSize> m_clockInfo{};
};

}  // namespace devlib
