#pragma once
// The side-port memory clock of the integrated TN20 chip, made by one of two
// memory PLLs in the north bridge (bus 0, device 0, function 0), whose
// memory-controller registers are reached through the index/data pair at
// configuration offsets 0xE8/0xEC (bit 9 of the index: write):
//
//   0  MC_SYSTEM_STATUS      bit 3: the clock comes from register 11's PLL
//   7  MC_MPLL_CONTROL2      first PLL: bits 0-2 M-1, 3-8 F-1, 9-13 R-1,
//                            14-15 P-1, 16-19 A, 20-21 C, 28-31 B
//   9  MC_MPLL_FREQ_CONTROL  bit 0 switch enable, bit 1 select register 11's
//                            PLL; bits 8-11 A, 12-13 C, 14-17 B of it
//   11 MC_MPLL_DIV_CONTROL   second PLL: M, F, R, P as register 7
//
// A PLL gives reference x M x F x 2 / (P x 2) / R (100 MHz reference). A
// clock is changed without a glitch: the clock moves to the other PLL, the
// idle one is programmed from a table of 77 settings (the highest clock not
// above the request) and the clock moves back. Requests below the table's
// first clock (10000) are refused. Owned by the TN20 clock control and
// shared with its copies.

#include <cstdint>
#include <span>

#include "devlib/core/DeviceStatus.h"

namespace devlib {

class CDevice;

struct SPMclkEntry {
  uint32_t clock;  // 10 kHz
  uint32_t referenceDivider;
  uint32_t multiplier;
  uint32_t feedbackDivider;
  uint32_t postDivider;
  uint32_t a;
  uint32_t b;
  uint32_t c;
};

class CTN20SPMclkControl {
 public:
  static constexpr uint32_t kSystemStatus = 0;
  static constexpr uint32_t kMpllControl2 = 7;
  static constexpr uint32_t kMpllFreqControl = 9;
  static constexpr uint32_t kMpllDivControl = 11;
  static constexpr uint32_t kIndex = 0xE8;
  static constexpr uint32_t kData = 0xEC;
  static constexpr uint32_t kReferenceClock = 10000;

  explicit CTN20SPMclkControl(CDevice* device) : device(device) {}
  virtual ~CTN20SPMclkControl() = default;

  // memoryClock 0 reads the clock (GetMclk). Otherwise 0 with the
  // programmed clock in actualClock, or 1: a request below the table, or a
  // switch to the other PLL that never came (actualClock left alone).
  virtual int SetMclk(uint32_t memoryClock, uint32_t* actualClock, int flags);
  // The clock of the PLL that register 9 selects; always 0.
  virtual int GetMclk(uint32_t* clock, int flags);

  uint32_t MCRegRead32(uint32_t reg) const;
  void MCRegWrite32(uint32_t reg, uint32_t value) const;

  static std::span<const SPMclkEntry> Table();
  // The row for a request: the highest clock not above it; null below the
  // table.
  static const SPMclkEntry* SelectRow(uint32_t memoryClock);
  static uint32_t ClockOf(uint32_t multiplier, uint32_t feedback, uint32_t post, uint32_t reference);

 private:
  static const SPMclkEntry* TracedRow(uint32_t memoryClock);
  bool WaitForSwitch(bool toSecond) const;

  CDevice* device;
};

}  // namespace devlib
