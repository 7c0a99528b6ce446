#pragma once
// The device library's busy waits on the platform's 1,193,180 Hz timer count:
// waits up to 0xDBFF microseconds poll the count, longer ones go to the
// platform's sleep.

#include <cstdint>

namespace devlib {

constexpr uint32_t kLongestBusyWaitUs = 0xDBFF;

void DelayMicroseconds(uint32_t microseconds);
// DelayMicroseconds of milliseconds * 1000, in 32-bit arithmetic.
void DelayMilliseconds(uint32_t milliseconds);

}  // namespace devlib
