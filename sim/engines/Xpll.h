#pragma once
// The video decoder's PLL (XPLL) of the Talmo generation after the TX10, the
// TN20 and the Quessa chips: one VCO from the board's crystal, VCLK and DCLK
// through their post dividers.
//
//   CG_XPLL_FUNC_CNTL (0x7E0; Quessa 0x718)
//     0 reset, 1 (cleared when programming starts), 2 bypass, 3 control
//     request, 4-15 feedback divider (not on Quessa), 16-21 reference
//     divider, 29, 30-31 acknowledges (read-only): set 50 us after bit 3 is
//     set, for as long as it stays set - or never, on a board whose PLL does
//     not acknowledge
//   CG_XPLL_FUNC_CNTL2 (0x7E4; Quessa 0x71C)
//     0-3/4-7/16 VCLK HILEN/LOLEN/DIV_EN, 8-11/12-15/17 DCLK, 20-24 VCLK
//     source, 25-29 DCLK source (2: the XPLL)
//   CG_XPLL_FUNC_CNTL3 (Quessa 0x720) 0-25 feedback divider, 14 fraction bits
//   0x30C0 (TN20)   bit 1 cleared once the dividers are loaded
//   0xF4A8 (TN20)   clock gates of the decoder (dword 0x3D2A), bits 0-13
//   0xF4B0 (TN20)   clock mode (dword 0x3D2C), bits 0-1
//
// The Quessa PLL powers up held in reset and bypassed (bits 0 and 2 of
// 0x718). The VCO is crystal x feedback x multiplier / (reference divider +
// 1); the multiplier is 2 on chips with doubled feedback. Every write is
// recorded in order.

#include <cstdint>
#include <map>
#include <span>

#include "sim/regs/RegisterTable.h"
#include "sim/regs/WriteRecord.h"
#include "sim/bus/Clock.h"

namespace sim {

struct XpllLayout {
  std::span<const RegisterRow> rows;
  uint32_t func_cntl;
  uint32_t func_cntl2;
  uint32_t func_cntl3;  // 0: the feedback divider is in func_cntl bits 4-15
};

class Xpll : public RegisterBlock {
 public:
  static const XpllLayout kZembra;
  static const XpllLayout kTN20;
  static const XpllLayout kQuessa;

  // crystal in 10 kHz units; values: power-on values by offset.
  Xpll(const Clock& clock, const XpllLayout& layout, uint32_t crystal, uint32_t multiplier, bool acknowledges,
       const std::map<uint32_t, uint32_t>& values);

  // The VCO the PLL runs at (10 kHz units): the crystal while bypassed, 0
  // while held in reset.
  uint32_t Vco() const;
  // A clock through its post divider (0: VCLK, 1: DCLK), or 0 when the clock
  // does not take the XPLL.
  uint32_t Clock(int which) const;
  WriteRecord& writes() { return writes_; }

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  void OnWrite(const RegisterRow& row, uint32_t value) override;
  bool Acknowledged() const;

  const sim::Clock& clock_;
  XpllLayout layout_;
  uint32_t crystal_;
  uint32_t multiplier_;
  bool acknowledges_;
  bool requested_ = false;
  uint64_t ack_at_ns_ = 0;
  WriteRecord writes_;
};

}  // namespace sim
