#pragma once
// The chip's clock-measurement counter (PLL_TEST_CNTL): it counts one of the
// chip's clock sources over a window of reference-clock cycles, so that a
// program can tell a clock's frequency from the count. One register, at
// 0x79C on Talmo chips and at 0x6DC (dword 0x1B7) on Quessa chips:
//
//   bits 0-3    the source to count (the board gives each one's frequency)
//   bits 4-7    kept
//   bits 8-14   the window, in reference-clock cycles
//   bit 15      reset: while set the count holds at 0; a write that clears
//               it starts a measurement of the source and window written
//   bit 16      kept
//   bits 17-31  the count, read only: it runs with the source from the
//               start of the measurement and stops at the window's end, at
//               window x source / reference (wrapping at 15 bits)
//
// The reference is the board's crystal, on the TN20 (9610-9617) its 12.5 MHz
// clock. Everything runs on the machine's virtual time. Power-on value
// 0x8000: held in reset.

#include <cstdint>
#include <map>

#include "sim/bus/Clock.h"
#include "sim/regs/RegisterTable.h"

namespace sim {

class ClockMeasure : public RegisterBlock {
 public:
  static constexpr uint32_t kTalmoOffset = 0x79C;
  static constexpr uint32_t kQuessaOffset = 0x6DC;
  static constexpr RegisterField kSource{.name = "SOURCE", .shift = 0, .width = 4};
  static constexpr RegisterField kWindow{.name = "WINDOW", .shift = 8, .width = 7};
  static constexpr RegisterField kReset{.name = "RESET", .shift = 15, .width = 1};
  static constexpr RegisterField kCount{.name = "COUNT", .shift = 17, .width = 15};
  static constexpr RegisterField kFields[] = {kSource, kWindow, kReset, kCount};
  static constexpr RegisterRow kTalmoRows[] = {
      {.offset = kTalmoOffset, .name = "PLL_TEST_CNTL", .reset = 0x8000, .read_only = kCount.Mask(),
       .hook = RegisterHook::kReadWrite, .fields = kFields},
  };
  static constexpr RegisterRow kQuessaRows[] = {
      {.offset = kQuessaOffset, .name = "PLL_TEST_CNTL", .reset = 0x8000, .read_only = kCount.Mask(),
       .hook = RegisterHook::kReadWrite, .fields = kFields},
  };

  // rows: kTalmoRows or kQuessaRows; sources_khz: each source's frequency
  // by number (others do not run).
  ClockMeasure(const Clock& clock, std::span<const RegisterRow> rows, uint32_t reference_khz,
               const std::map<uint32_t, uint32_t>& sources_khz);

  // The count now.
  uint32_t Count() const;

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  void OnWrite(const RegisterRow& row, uint32_t value) override;

  const Clock& clock_;
  uint32_t offset_;
  uint32_t reference_khz_;
  std::map<uint32_t, uint32_t> sources_khz_;
  bool held_ = true;       // bit 15 as last written
  bool measuring_ = false;  // a measurement started since the last reset
  uint64_t started_ns_ = 0;
  uint32_t source_khz_ = 0;  // the source and window latched at the start
  uint32_t window_ = 0;
};

}  // namespace sim
