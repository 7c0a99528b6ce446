/*
 * Prices the simulated machine's calls in host CPU time: CpuSeconds reads process CPU time,
 * NanosecondsPer turns rounds into per-call figures that FromRounds reduces, MeasureCallCosts
 * times each kind of call, and FloorSeconds multiplies counted calls by those prices.
 */
#include "bench/AccessTiming.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Timing FromRounds(std::vector<double> rounds) {
  std::sort(rounds.begin(), rounds.end());
  // After sorting, the middle element is the median (index 2 of five rounds) and the front is the
  // fastest.
  return {rounds[rounds.size() / 2], rounds.front()};
}

CallCosts MeasureCallCosts(platform::Machine& machine, uint64_t register_address, uint16_t port) {
  constexpr uint64_t kCount = 250000;
  uint32_t value = 0;
  const Timing memory = NanosecondsPer(
      [&] {
        // Writing the last value read plus one keeps each write different from the register's
        // contents.
        machine.MemoryWrite(register_address, value + 1, 4);
        value = machine.MemoryRead(register_address, 4);
      },
      kCount);
  const Timing ports = NanosecondsPer([&] { machine.PortIn(port, 1); }, kCount);
  const Timing clock = NanosecondsPer([&] { machine.Nanoseconds(); }, kCount);
  const Timing other = NanosecondsPer([&] { machine.Sleep(0); }, kCount);
  // Each memory iteration makes a write and a read, so its fastest time is halved to give one
  // access.
  return {memory.fastest / 2, ports.fastest, clock.fastest, other.fastest};
}

double FloorSeconds(const CallCosts& costs, const sim::SimMachine::CallCounts& calls) {
  const double ns = static_cast<double>(calls.memory) * costs.memory + static_cast<double>(calls.port) * costs.port +
                    static_cast<double>(calls.clock) * costs.clock + static_cast<double>(calls.other) * costs.other;
  return ns / 1e9;
}

}  // namespace bench
