#pragma once
// Host time of the simulated PC's access path: how many nanoseconds of host
// CPU one simulated register access costs, measured on a machine built for
// the purpose. Used by the access micro-benchmark and by the -p benchmark's
// floor column.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Machine.h"
#include "sim/machine/SimMachine.h"

namespace bench {

// Nanoseconds per call of access over several rounds of count calls: the
// median round, and the fastest (the one the shared machine disturbed least).
// The loop calls access directly, so that only the access is timed.
struct Timing {
  double median;
  double fastest;
};
double CpuSeconds();
Timing FromRounds(std::vector<double> rounds);
template <class Access>
Timing NanosecondsPer(Access&& access, uint64_t count) {
  constexpr int kRounds = 5;
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    const double start = CpuSeconds();
    for (uint64_t i = 0; i < count; ++i) access();
    rounds.push_back((CpuSeconds() - start) * 1e9 / static_cast<double>(count));
  }
  return FromRounds(std::move(rounds));
}

// The machine's host cost of one call of each kind, in nanoseconds, from the
// fastest round, called as the program calls it (through platform::Machine): a dword access to a plain register at a physical address
// (reads and writes alternating, the mix of a driver's polls and commands),
// a read of an I/O port a BAR decodes, a clock read, and for the rest (waits,
// BIOS and DPMI calls) a wait.
struct CallCosts {
  double memory;
  double port;
  double clock;
  double other;
};
CallCosts MeasureCallCosts(platform::Machine& machine, uint64_t register_address, uint16_t port);

// What the calls cost at those prices, in seconds.
double FloorSeconds(const CallCosts& costs, const sim::SimMachine::CallCounts& calls);

}  // namespace bench
