#pragma once
// The dynamic power management (DPM) block of the Talmo chips, with the
// parts of the chip its driver waits on: the engine PLL's lock, the RLC's
// answer, the spare-eFuse reader and the displays' vertical blank. One table
// of rows; the registers keep what they are given and written but for these
// (byte offsets):
//
//   0x0110 RCU_FCTRL           bits 4-12 the spare-eFuse word to read; a
//                              write that sets bit 2 (start) starts a read
//   0x011C RCU_STATUS          bit 7 (read only) the read started last is
//                              done: 10 us after the start. A write with
//                              bit 2 clear makes it 0 again. Fault
//                              efuse_never_done: never set
//   0x013C RCU_SPARE_EFUSE     (read only) the word of the finished read,
//                              from the board's `dpm.spare_efuses`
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
//                              (0x618: bit 0 DPM on, starting and stopping
//                              the profile engine), THERMAL_PROTECT_COUNTER,
//                              SCLK/MCLK_PWRMGT_CNTL
//   0x0648 + 8n, 0x064C + 8n   engine-clock steps 0-19, PART1 and PART2
//   0x06E8 + 4n                memory-PLL levels 0-3
//   0x06F8                     VID response time
//   0x06FC-0x0708              profile indexes CTXSW (3), HIGH (2), MED (1),
//                              LOW (0): bit 10 the profile is enabled; a
//                              write moves a target it leaves disabled
//   0x070C TARGET_AND_CURRENT_PROFILE_INDEX
//                              bits 0-1 target profile, 2-3 current profile,
//                              16-31 the busy count of the last sample (all
//                              read only); bits 4-5 as written. The profile
//                              engine runs while DPM is on: at the end of
//                              each busy-sampling period it counts the
//                              board's activity (`dpm.activity_percent` of
//                              half the period) and compares it with the
//                              thresholds of the target profile: above the
//                              raising threshold (low: 0x790 bits 0-15,
//                              medium: bits 16-31) the target moves to the
//                              next enabled profile up, below the lowering
//                              one (high: 0x794 bits 0-15, medium: bits
//                              16-31) to the next one down; with both
//                              threshold registers all ones it falls to the
//                              lowest enabled profile. A disabled target
//                              moves at once to the nearest enabled profile
//                              (the lower one of two as near). The current
//                              profile follows the target 100 us after each
//                              move. Fault profile_stuck: the current
//                              profile never moves
//   0x0710-0x0724              bus control and the regulator's GPIO/VID pins
//   0x078C CG_BUSY_SAMPLING_PARAMETERS
//                              bits 0-15 period, 16-19 unit: period x 4^unit
//                              crystal ticks; 1 ms while the period is 0
//   0x0790, 0x0794             raising and lowering thresholds
//   0x07B0-0x07BC              the clock generator's performance monitor
//   0x07C4 CG_RLC_REQ_AND_RSP  bits 0-3 request, 4-7 answer (read only): a
//                              request of 2 (graphics clock on) is answered
//                              with 1 after 10 us; another request clears
//                              the answer. Fault rlc_silent: never answered
//   0x07D8                     MPLL_FUNC_CNTL_2
//   0x07F0 CG_THERMAL_CTRL     bit 23 CTF polarity, bit 24 CTF disable
//   0x609C, 0x689C D1/D2CRTC_STATUS
//                              bit 0 (read only) vertical blank: the last
//                              1.5 ms of each 60 Hz frame of virtual time,
//                              while the display is enabled (0x6080 / 0x6880
//                              bit 0). Fault vblank_stuck: never in blank
//   0x6534 D1MODE_VBLANK_STATUS bit 12: a vertical blank of display 1 was
//                              seen (write 1 to clear). The bit is set when,
//                              at a read, display 1 is enabled and a frame
//                              has begun since the bit was last cleared (or
//                              power-on). Fault vblank_stuck: never set.
//
// The power-on value of every row is the plain register's (the machine
// file's `registers`), so a board gives its DPM state as plain registers.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/bus/Clock.h"
#include "sim/config/BlockChipConfig.h"
#include "sim/config/Fault.h"
#include "sim/regs/RegisterTable.h"

namespace sim {

class DpmBlock : public RegisterBlock {
 public:
  static constexpr uint32_t kFuseControl = 0x110;
  static constexpr uint32_t kFuseStatus = 0x11C;
  static constexpr uint32_t kSpareFuse = 0x13C;
  static constexpr uint32_t kSpllFuncCntl = 0x600;
  static constexpr uint32_t kGeneralPwrmgt = 0x618;
  static constexpr uint32_t kCtxswProfile = 0x6FC;
  static constexpr uint32_t kTargetAndCurrent = 0x70C;
  static constexpr uint32_t kLowerGpioEnable = 0x710;
  static constexpr uint32_t kUpperGpioEnable = 0x714;
  static constexpr uint32_t kCtxswVidLowerGpio = 0x718;
  static constexpr uint32_t kVidUpperGpio = 0x740;
  static constexpr uint32_t kBusySampling = 0x78C;
  static constexpr uint32_t kRaising = 0x790;
  static constexpr uint32_t kLowering = 0x794;
  static constexpr uint32_t kRlc = 0x7C4;
  static constexpr uint32_t kThermalCtrl = 0x7F0;
  static constexpr uint32_t kD1CrtcControl = 0x6080;
  static constexpr uint32_t kD1CrtcStatus = 0x609C;
  static constexpr uint32_t kVblankStatus = 0x6534;
  static constexpr uint32_t kD2CrtcControl = 0x6880;
  static constexpr uint32_t kD2CrtcStatus = 0x689C;
  static constexpr uint32_t kSpllSleep = 1u << 25;
  static constexpr uint32_t kSpllLocked = 1u << 29;
  static constexpr uint32_t kVblankSeen = 1u << 12;
  static constexpr uint64_t kRelockNs = 20'000;
  static constexpr uint64_t kFrameNs = 1'000'000'000 / 60;
  static constexpr uint64_t kBlankNs = 1'500'000;
  static constexpr uint64_t kAnswerNs = 10'000;
  static constexpr uint64_t kFollowNs = 100'000;

  DpmBlock(const Clock& clock, uint32_t crystal_khz, const DpmConfig& config, const FaultConfig& faults);

  // Takes the plain registers' values as the power-on values, then claims.
  void Attach(RegisterFile& registers) override;

  // For tests: the profile the chip runs in (0x70C bits 2-3) and what its
  // profile index register points at: engine-clock step (bits 4-8),
  // memory-PLL level (bits 2-3) and voltage step (bits 0-1); and the VID
  // pattern that voltage step drives: its GPIO control (0x718 + 4 x (3 -
  // step), upper pins in 0x740 bits 3 x (3 - step)), on the enabled pins
  // (0x710, upper 0x714 bits 0-2). Bits 0-31 lower pins, 32-34 upper ones.
  uint32_t CurrentProfile();
  uint32_t EngineStep();
  uint32_t MemoryLevel();
  uint32_t VoltageStep();
  uint64_t VidPattern();

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  void OnWrite(const RegisterRow& row, uint32_t value) override;
  uint64_t Frame() const { return clock_.Now() / kFrameNs; }
  uint32_t ProfileIndexOfCurrent() {
    Update();
    return Value(kCtxswProfile + 4 * (3 - current_));
  }
  uint32_t CrtcStatus(uint32_t control, uint32_t value) const;

  // The profile engine.
  bool Enabled(uint32_t profile) const;
  uint64_t SamplePeriodNs() const;
  uint32_t BusyCount() const;
  std::optional<uint32_t> Nearest(uint32_t profile) const;
  std::optional<uint32_t> NextUp(uint32_t profile) const;
  std::optional<uint32_t> NextDown(uint32_t profile) const;
  void Move(uint32_t profile, uint64_t at);
  void Sample(uint64_t at);
  void Follow();
  void Update();

  const Clock& clock_;
  const RegisterFile* registers_ = nullptr;
  uint32_t crystal_khz_;
  uint32_t activity_percent_;
  std::vector<uint32_t> spare_fuses_;  // one per word, 0-511
  bool never_locks_;
  bool vblank_stuck_;
  bool rlc_silent_;
  bool fuse_never_done_;
  bool profile_stuck_;
  bool relocking_ = false;  // bit 25 has changed since power-on
  uint32_t sleep_ = 0;      // bit 25 as last stored
  uint64_t locked_at_ = 0;
  uint64_t cleared_frame_ = 0;
  std::optional<uint64_t> answer_at_;  // the RLC's answer to request 2
  std::optional<uint64_t> fuse_done_at_;
  uint32_t fuse_word_ = 0;
  bool running_ = false;  // DPM on
  uint32_t target_ = 0;
  uint32_t current_ = 0;
  bool following_ = false;  // the current profile follows a move of the target
  uint64_t follow_at_ = 0;
  uint64_t next_sample_ = 0;
  uint32_t busy_ = 0;
};

}  // namespace sim
