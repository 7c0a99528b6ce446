// Host CPU of hostile ASIC_Init tables (tests/devlib/devices/HostileTables.h)
// posted through the flat interface: one unposted Talmo board per table on
// one simulated PC; ToolGetNextAdapter posts each in turn. Per table it
// prints the host CPU of the posting, then of one more run of the table
// straight through the interpreter with its status, and the machine's
// virtual time each took. Every run must end within a second of host CPU
// with the budget's status 0x89; it exits 1 when one does not.
//
// Build with -DVELMORAN_BENCH=ON and run build-bench/velmoran-hostile-bench
// (README.md).

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "devlib/core/QupaInterpreter.h"
#include "devlib/devices/HostileTables.h"
#include "devlib/devices/Tool.h"
#include "platform/Platform.h"
#include "sim/file/ConfigReader.h"
#include "sim/file/MachineFile.h"
#include "support/SimMachines.h"

namespace {

constexpr double kLimitSeconds = 1.0;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/velmoran-hostile-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const fs::path dir = pattern;
  const auto tables = devlib_test::HostileTables();
  for (size_t slot = 0; slot < tables.size(); ++slot) {
    std::ofstream(dir / devlib_test::ImageFile(slot), std::ios::binary)
        .write(reinterpret_cast<const char*>(tables[slot].image.data()),
               static_cast<std::streamsize>(tables[slot].image.size()));
  }
  const std::string text = testing_support::PlatformText("{}", testing_support::ListOf(devlib_test::HostileBoards(tables)));
  std::unique_ptr<sim::SimMachine> owned = sim::MachineFile(sim::ParseMachineText(text), dir.string()).TakeMachine();
  sim::SimMachine& machine = *owned;
  machine.console().SetEcho(false);
  platform::Install(std::move(owned));

  char error[256] = "";
  if (ToolInitialize(error) != 1) {
    std::fprintf(stderr, "ToolInitialize: %s\n", error);
    return 2;
  }
  std::printf("%-40s %10s %10s %10s %8s %10s\n", "table", "post CPU", "virtual", "run CPU", "status", "virtual");
  bool held = true;
  for (const devlib_test::HostileTable& table : tables) {
    double cpu = CpuSeconds();
    uint64_t virtualNs = machine.clock().Now();
    DeviceData* handle = ToolGetNextAdapter();
    const double postCpu = CpuSeconds() - cpu;
    const double postVirtual = static_cast<double>(machine.clock().Now() - virtualNs) / 1e9;
    if (handle == nullptr) return 2;

    ToolSelectAdapter(handle);
    uint32_t block[2] = {0, 0};
    devlib::QupaParserParams params{block, 2, handle->romImage};
    cpu = CpuSeconds();
    virtualNs = machine.clock().Now();
    const uint32_t status = devlib::QupaRunCommandTable(&params, 0);
    const double runCpu = CpuSeconds() - cpu;
    const double runVirtual = static_cast<double>(machine.clock().Now() - virtualNs) / 1e9;
    std::printf("%-40s %9.3fs %9.3fs %9.3fs %8s %9.3fs\n", table.name, postCpu, postVirtual, runCpu,
                status == devlib::kQupaStatusBudgetSpent ? "0x89" : "other", runVirtual);
    held = held && postCpu <= kLimitSeconds && runCpu <= kLimitSeconds && status == devlib::kQupaStatusBudgetSpent;
  }
  fs::remove_all(dir);
  return held ? 0 : 1;
}
