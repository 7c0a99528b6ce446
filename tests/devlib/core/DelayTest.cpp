// The library's waits on the timer count: busy waits up to 0xDBFF
// microseconds, the platform's sleep above, each advancing virtual time by
// the asked amount.

#include "devlib/core/Delay.h"

#include <gtest/gtest.h>

#include "support/SimMachines.h"

using testing_support::InstalledMachine;
using testing_support::PlatformWith;

namespace {

TEST(Delay, AdvancesVirtualTimeByTheAskedAmount) {
  struct Case {
    uint32_t microseconds;
    bool busy;  // polls the timer (many clock reads) rather than sleeping
  };
  for (const Case c : {Case{1, true}, Case{500, true}, Case{0xDBFF, true}, Case{0xDC00, false}, Case{250000, false}}) {
    InstalledMachine m = PlatformWith();
    const uint64_t start = m->clock().Now();
    devlib::DelayMicroseconds(c.microseconds);
    const uint64_t spent = m->clock().Now() - start;
    EXPECT_GE(spent, uint64_t{c.microseconds} * 1000) << c.microseconds;
    // A busy wait overshoots by at most a timer period and a clock read or two.
    EXPECT_LE(spent, uint64_t{c.microseconds} * 1000 + 2000) << c.microseconds;
  }
}

TEST(Delay, ZeroReturnsAtOnceAndMillisecondsScale) {
  InstalledMachine m = PlatformWith();
  uint64_t start = m->clock().Now();
  devlib::DelayMicroseconds(0);
  devlib::DelayMilliseconds(0);
  EXPECT_EQ(m->clock().Now(), start);
  devlib::DelayMilliseconds(57);
  EXPECT_GE(m->clock().Now() - start, 57000000u);
  EXPECT_LE(m->clock().Now() - start, 57002000u);
}

}  // namespace
