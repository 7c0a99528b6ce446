#pragma once
// The dynamic power management (DPM) registers of the Talmo chips, with the
// engine PLL's lock bit and the first display's vertical-blank status. One
// table of rows; the registers keep what they are given and written but for
// the two with behaviour:
//
//   0x0600 CG_SPLL_FUNC_CNTL   bits 2-4 reference divider, 5-12 feedback
//                              divider, 16-19/20-23 post-divider lengths,
//                              bit 24 post divider on, bit 25 the SPLL's
//                              sleep/reset request (set until the chip is
//                              posted), bit 29 SPLL locked: after each write
//                              that changes bit 25 the PLL relocks, bit 29
//                              reads 0 for 20 us, then 1. Until the first
//                              such change bit 29 reads as stored. Fault
//                              spll_never_locks: it stays 0 once bit 25 has
//                              changed.
//   0x0604-0x0624              skip control, MPLL control, GENERAL_PWRMGT
//                              (0x618: bit 0 DPM on), SCLK/MCLK_PWRMGT_CNTL
//   0x0648 + 8n, 0x064C + 8n   engine-clock steps 0-19, PART1 and PART2
//   0x06E8 + 4n                memory-PLL levels 0-3
//   0x06F8                     VID response time
//   0x06FC-0x070C              profile indexes (CTXSW, HIGH, MED, LOW) and
//                              TARGET_AND_CURRENT_PROFILE_INDEX
//   0x0710-0x0724              bus control and the regulator's GPIO/VID pins
//   0x07B0-0x07BC              the clock generator's performance monitor
//   0x07D8                     MPLL_FUNC_CNTL_2
//   0x6534 D1MODE_VBLANK_STATUS bit 12: a vertical blank of display 1 was
//                              seen (write 1 to clear). Display 1 scans at
//                              60 Hz of virtual time; the bit is set when,
//                              at a read, display 1 is enabled (0x6080 bit 0)
//                              and a frame has begun since the bit was last
//                              cleared (or power-on). Fault vblank_stuck: the
//                              bit is never set.
//
// The power-on value of every row is the plain register's (the machine
// file's `registers`), so a board gives its DPM state as plain registers.

#include <array>
#include <cstdint>

#include "sim/bus/Clock.h"
#include "sim/regs/RegisterTable.h"

namespace sim {

class DpmBlock : public RegisterBlock {
 public:
  static constexpr uint32_t kSpllFuncCntl = 0x600;
  static constexpr uint32_t kVblankStatus = 0x6534;
  static constexpr uint32_t kD1CrtcControl = 0x6080;
  static constexpr uint32_t kSpllSleep = 1u << 25;
  static constexpr uint32_t kSpllLocked = 1u << 29;
  static constexpr uint32_t kVblankSeen = 1u << 12;
  static constexpr uint64_t kRelockNs = 20'000;
  static constexpr uint64_t kFrameNs = 1'000'000'000 / 60;

  DpmBlock(const Clock& clock, bool never_locks, bool vblank_stuck);

  // Takes the plain registers' values as the power-on values, then claims.
  void Attach(RegisterFile& registers) override;

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  void OnWrite(const RegisterRow& row, uint32_t value) override;
  uint64_t Frame() const { return clock_.Now() / kFrameNs; }

  const Clock& clock_;
  const RegisterFile* registers_ = nullptr;
  bool never_locks_;
  bool vblank_stuck_;
  bool relocking_ = false;  // bit 25 has changed since power-on
  uint32_t sleep_ = 0;      // bit 25 as last stored
  uint64_t locked_at_ = 0;
  uint64_t cleared_frame_ = 0;
};

}  // namespace sim
