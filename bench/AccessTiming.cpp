#include "bench/AccessTiming.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {
namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

constexpr int kRounds = 5;

}  // namespace

Timing NanosecondsPer(const std::function<void()>& access, uint64_t count) {
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    const double start = CpuSeconds();
    for (uint64_t i = 0; i < count; ++i) access();
    rounds.push_back((CpuSeconds() - start) * 1e9 / static_cast<double>(count));
  }
  std::sort(rounds.begin(), rounds.end());
  return {rounds[kRounds / 2], rounds.front()};
}

double RegisterAccessNs(sim::SimMachine& machine, uint64_t address) {
  uint32_t value = 0;
  const Timing timing = NanosecondsPer(
      [&] {
        machine.MemoryWrite(address, value + 1, 4);
        value = machine.MemoryRead(address, 4);
      },
      250000);
  return timing.fastest / 2;
}

}  // namespace bench
