/*
 * Models the counter on virtual time: a write that clears reset after it was set latches the
 * source's frequency, the window and the start time, and each read of the register deposits the
 * count computed from the time since then. Other rows pass through unchanged.
 */
#include "sim/engines/ClockMeasure.h"

#include <algorithm>

namespace sim {

ClockMeasure::ClockMeasure(const Clock& clock, std::span<const RegisterRow> rows, uint32_t reference_khz,
                           const std::map<uint32_t, uint32_t>& sources_khz)
    : RegisterBlock(rows),
      clock_(clock),
      offset_(rows.front().offset),
      reference_khz_(reference_khz),
      sources_khz_(sources_khz) {}

uint32_t ClockMeasure::Count() const {
  // Reads 0 while held or before any measurement; a zero reference would divide by zero.
  if (!measuring_ || reference_khz_ == 0) return 0;
  // Example: window 100, source 100000 kHz, reference 12500 kHz give 100 x 100000 / 12500 = 800.
  const uint64_t final_count = uint64_t{window_} * source_khz_ / reference_khz_;
  // The window's end, a nanosecond late at most; the count runs until then.
  const uint64_t window_ns = uint64_t{window_} * 1000000u / reference_khz_ + 1;
  const uint64_t elapsed_ns = std::min(clock_.Now() - started_ns_, window_ns);
  // At 4000 ns the example counts 4000 x 100000 / 1000000 = 400; past the window it stays at 800.
  const uint64_t count = std::min(elapsed_ns * source_khz_ / 1000000u, final_count);
  return static_cast<uint32_t>(count) & (kCount.Mask() >> kCount.shift);
}

uint32_t ClockMeasure::OnRead(const RegisterRow& row, uint32_t value) {
  return row.offset == offset_ ? kCount.Deposit(value, Count()) : value;
}

void ClockMeasure::OnWrite(const RegisterRow& row, uint32_t value) {
  if (row.offset != offset_) return;
  // Only the change from held to released starts a measurement; writes that keep bit 15 clear
  // leave a running one alone.
  const bool held = kReset.Extract(value) != 0;
  if (held) {
    measuring_ = false;
  } else if (held_) {
    measuring_ = true;
    started_ns_ = clock_.Now();
    const auto source = sources_khz_.find(kSource.Extract(value));
    // A source with no frequency counts at 0 kHz, so its count stays 0.
    source_khz_ = source == sources_khz_.end() ? 0 : source->second;
    window_ = kWindow.Extract(value);
  }
  held_ = held;
}

}  // namespace sim
