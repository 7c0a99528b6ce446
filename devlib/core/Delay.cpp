/*
 * Waits a number of microseconds: zero returns at once, waits above kLongestBusyWaitUs go to the
 * platform's delay, and shorter ones spin on the timer count.
 */
#include "devlib/core/Delay.h"

#include "platform/Platform.h"

namespace devlib {

void DelayMicroseconds(uint32_t microseconds) {
  if (microseconds == 0) return;
  if (microseconds > kLongestBusyWaitUs) {
    platform::DelayMicroseconds(microseconds);
    return;
  }
  const uint64_t end = platform::TimerCount() + uint64_t{microseconds} * platform::kTimerHz / 1000000u;
  while (platform::TimerCount() <= end) {
  }
}

void DelayMilliseconds(uint32_t milliseconds) { DelayMicroseconds(milliseconds * 1000u); }

}  // namespace devlib
