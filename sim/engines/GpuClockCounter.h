#pragma once
// The chip's 64-bit GPU clock counter: it counts reference-clock ticks on the
// machine's virtual time from power-on. A write of 1 to the capture register
// latches the count into the two count registers.
//
//   0x3F38 RLC_GPU_CLOCK_COUNT_LSB      read only: low 32 bits of the latch
//   0x3F3C RLC_GPU_CLOCK_COUNT_MSB      read only: high 32 bits of the latch
//   0x3F40 RLC_CAPTURE_GPU_CLOCK_COUNT  write 1: latch the count (reads 0)
//
// A stopped counter (a board fault) latches 0 for ever.

#include <cstddef>
#include <cstdint>

#include "sim/regs/RegisterTable.h"
#include "sim/bus/Clock.h"

namespace sim {

class GpuClockCounter : public RegisterBlock {
 public:
  static constexpr uint32_t kCountLsb = 0x3F38;
  static constexpr uint32_t kCountMsb = 0x3F3C;
  static constexpr uint32_t kCapture = 0x3F40;
  static constexpr RegisterRow kRows[] = {
      {.offset = kCountLsb, .name = "RLC_GPU_CLOCK_COUNT_LSB", .read_only = ~0u},
      {.offset = kCountMsb, .name = "RLC_GPU_CLOCK_COUNT_MSB", .read_only = ~0u},
      {.offset = kCapture, .name = "RLC_CAPTURE_GPU_CLOCK_COUNT", .read_only = ~0u, .hook = RegisterHook::kWrite},
  };

  // reference_khz: the crystal the counter runs from.
  GpuClockCounter(const Clock& clock, uint32_t reference_khz, bool stopped)
      : RegisterBlock(kRows), clock_(clock), reference_khz_(reference_khz), stopped_(stopped) {}

  uint64_t Count() const;

 private:
  // The count registers' rows, which every capture sets.
  static constexpr size_t kLsbRow = 0;
  static constexpr size_t kMsbRow = 1;
  static_assert(kRows[kLsbRow].offset == kCountLsb && kRows[kMsbRow].offset == kCountMsb);

  void OnWrite(const RegisterRow& row, uint32_t value) override;

  const Clock& clock_;
  uint32_t reference_khz_;
  bool stopped_;
};

}  // namespace sim
