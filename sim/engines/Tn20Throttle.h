#pragma once
// The TN20 chip's engine-clock throttle registers 0x3000-0x30CC (register
// indexes 0xC00-0xC33). They keep what is written but for two read-only
// counters (byte offsets):
//
//   0x3074 (0xC1D)  bits 0-11 the feedback divider in use: between the
//                   minimum of 0x3040 (0xC10) bits 0-11 at idle and the
//                   maximum of 0x3048 (0xC12) bits 0-11 at full activity,
//                   in proportion to the board's `dpm.activity_percent`
//   0x307C (0xC1F)  bits 0-23 the idle count: the crystal ticks of the last
//                   millisecond the engine sat idle
//
// The other registers are the chip's plain ones.

#include <cstdint>

#include "sim/regs/RegisterTable.h"

namespace sim {

class RegisterFile;

class Tn20Throttle : public RegisterBlock {
 public:
  static constexpr uint32_t kMinimum = 0x3040;
  static constexpr uint32_t kMaximum = 0x3048;
  static constexpr uint32_t kDividerInUse = 0x3074;
  static constexpr uint32_t kIdleCount = 0x307C;

  Tn20Throttle(uint32_t crystal_khz, uint32_t activity_percent);
  void Attach(RegisterFile& registers) override;

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;

  const RegisterFile* registers_ = nullptr;
  uint32_t crystal_khz_;
  uint32_t activity_percent_;
};

}  // namespace sim
