// Times the power-management library on the simulated PC, per back end
// (dummy, TX10, TX1x, TX20, TX23, TN20), with the tool log off: host CPU,
// virtual time and simulated calls of KT_Initialize, enable (dynamic state
// management; the SMC firmware load on TX20 and TX23), one power-state
// switch, disable and the tear-down, each the median of several rounds on
// the power tests' machines (tests/power/support). Then the device library's
// example devlib-list-adapters on the built-in machine, run in a child
// process of its own: its CPU and the virtual time of its ToolInitialize.
// Each row names its goal and whether it is met; the program exits 1 when a
// step failed (the goals only print).
//
// Build with -DVELMORAN_BENCH=ON and run build-bench/velmoran-power-bench
// (README.md, docs/power-library.md).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/AccessTiming.h"
#include "devlib/devices/Tool.h"
#include "devlib/machine/ToolMachine.h"
#include "platform/Platform.h"
#include "power/KT_Instance.h"
#include "power/core/CRegistryStore.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/support/AsicInfoTable.h"
#include "power/support/ExtendedHost.h"
#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "power/support/Tn20Board.h"
#include "sim/machine/SimMachine.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaDataTables.h"

namespace {

using namespace tools::qupa;
using power_test::Slot;

constexpr int kRounds = 7;
constexpr double kNoGoal = 0;

// What one step cost: host CPU and virtual time in milliseconds, simulated
// calls, and whether the library answered success.
struct Cost {
  double cpuMs = 0;
  double virtualMs = 0;
  uint64_t calls = 0;
  bool ok = true;
};

sim::SimMachine& Sim() { return dynamic_cast<sim::SimMachine&>(platform::Current()); }

Cost Measure(const std::function<bool()>& step) {
  const uint64_t calls = Sim().calls().total();
  const uint64_t virtualStart = platform::Current().Nanoseconds();
  const double cpuStart = bench::CpuSeconds();
  Cost cost;
  cost.ok = step();
  cost.cpuMs = (bench::CpuSeconds() - cpuStart) * 1e3;
  cost.virtualMs = static_cast<double>(platform::Current().Nanoseconds() - virtualStart) / 1e6;
  cost.calls = Sim().calls().total() - calls;
  return cost;
}

Cost Median(std::vector<Cost> rounds) {
  std::sort(rounds.begin(), rounds.end(), [](const Cost& a, const Cost& b) { return a.cpuMs < b.cpuMs; });
  Cost median = rounds[rounds.size() / 2];
  for (const Cost& round : rounds) median.ok = median.ok && round.ok;
  return median;
}

// The steps of one round of a back end, in order.
enum Step { kInitialize, kEnable, kSwitch, kDisable, kTearDown, kSteps };
constexpr const char* kStepNames[kSteps] = {"KT_Initialize", "enable", "one switch", "disable", "tear-down"};

struct Goals {
  double step[kSteps] = {kNoGoal, kNoGoal, kNoGoal, kNoGoal, kNoGoal};  // ms of CPU
  double nsPerCall = kNoGoal;                                          // of the switch
};

void PrintRow(const char* backEnd, const char* step, const Cost& cost, double goalMs, double goalNsPerCall) {
  const double nsPerCall = cost.calls == 0 ? 0 : cost.cpuMs * 1e6 / static_cast<double>(cost.calls);
  std::string goal = "-";
  bool met = cost.ok;
  if (goalMs != kNoGoal) {
    goal = "<= " + std::to_string(goalMs).substr(0, std::to_string(goalMs).find('.') + 2) + " ms";
    met = met && cost.cpuMs <= goalMs;
  }
  if (goalNsPerCall != kNoGoal) {
    goal += ", <= " + std::to_string(static_cast<int>(goalNsPerCall)) + " ns/call";
    met = met && nsPerCall <= goalNsPerCall;
  }
  const char* verdict = !cost.ok ? "FAILED" : goal == "-" ? "" : met ? "met" : "NOT MET";
  std::printf("%-6s %-13s %10.3f %12.3f %10llu %8.1f   %-26s %s\n", backEnd, step, cost.cpuMs, cost.virtualMs,
              static_cast<unsigned long long>(cost.calls), nsPerCall, goal.c_str(), verdict);
}

// Whether every step of the back end succeeded in every round.
bool PrintBackEnd(const char* name, const std::vector<std::vector<Cost>>& rounds, const Goals& goals) {
  bool ok = true;
  for (int step = 0; step < kSteps; ++step) {
    std::vector<Cost> costs;
    for (const std::vector<Cost>& round : rounds) costs.push_back(round[step]);
    const Cost median = Median(costs);
    PrintRow(name, kStepNames[step], median, goals.step[step], step == kSwitch ? goals.nsPerCall : kNoGoal);
    ok = ok && median.ok;
  }
  return ok;
}

// One state of one clock level each: boot, a performance state and the 3D
// performance state.
KinetraTable States() {
  KinetraTable table;
  table.states = {{0, 0}, {1, 1}, {2, 2}};
  table.clockInfos = {{.engineClock = 10000, .memoryClock = 30000, .vddc = 900},
                      {.engineClock = 50000, .memoryClock = 40000, .vddc = 1000},
                      {.engineClock = 75000, .memoryClock = 50000, .vddc = 1100}};
  table.nonClocks = {{.classification = 1 << 3 | 1}, {.classification = 5}, {.classification = 5 | 1 << 10}};
  return table;
}

std::vector<uint8_t> Bios(uint16_t device) {
  FirmwareInfo firmware;
  firmware.referenceClock = 2700;
  firmware.defaultEngineClock = 10000;  // the boot state's clocks
  firmware.defaultMemoryClock = 30000;
  firmware.bootVddc = 900;
  tools::BiosImageBuilder builder;
  builder.DeviceId(device).BiosSize(0x10000).DataTable(4, FirmwareInfoBody(firmware), 1, 4).DataTable(
      15, KinetraTableBody(States()));
  for (const auto& [index, body] : power_test::ReaderCommandTables()) builder.CommandTable(index, body);
  return builder.Build();
}

// One round on a started library: the states read, then enable, a switch
// from the boot state to the target state, disable, tear-down.
std::vector<Cost> Round(const std::function<bool()>& initialize, const std::function<KT_Instance*()>& instance,
                        const std::function<KT_PowerState*(uint32_t)>& state, uint32_t target = 1) {
  std::vector<Cost> costs(kSteps);
  costs[kInitialize] = Measure(initialize);
  if (!costs[kInitialize].ok) return costs;
  KHM_HwMgr* hw = instance()->hwMgr;
  const void* boot = state(0)->hardware;
  const void* performance = state(target)->hardware;
  costs[kEnable] = Measure([&] { return KHM_EnableDynamicStateManagement(hw, boot) == KT_Result_OK; });
  costs[kSwitch] = Measure([&] { return KHM_SetPowerState(hw, boot, performance) == KT_Result_OK; });
  costs[kDisable] = Measure([&] { return KHM_DisableDynamicStateManagement(hw, performance) == KT_Result_OK; });
  costs[kTearDown] = Measure([&] { return KT_UnInitialize(instance()) == 1; });
  return costs;
}

// The library on a slot of the power board, with the slot's video BIOS.
class SlotRun {
 public:
  SlotRun(Slot slot, uint16_t device) : slot_(slot), bios_(slot, Bios(device)) {}
  ~SlotRun() { Free(); }
  SlotRun(const SlotRun&) = delete;
  SlotRun& operator=(const SlotRun&) = delete;

  std::vector<Cost> Once(const std::function<void()>& powerOn) {
    Free();
    power_test::Select(slot_);
    powerOn();
    instance_ = static_cast<KT_Instance*>(std::calloc(1, KT_GetInstanceSize()));
    return Round([this] { return KT_Initialize(instance_, 0) == 1; }, [this] { return instance_; },
                 [this](uint32_t index) { return State(index); });
  }

 private:
  KT_PowerState* State(uint32_t index) {
    while (states_.size() <= index) {
      states_.push_back(static_cast<KT_PowerState*>(std::calloc(1, offsetof(KT_PowerState, hardware) + 64)));
      KHM_GetKinetraTableEntry(instance_->hwMgr, static_cast<uint32_t>(states_.size() - 1), states_.back());
    }
    return states_[index];
  }
  void Free() {
    for (KT_PowerState* state : states_) std::free(state);
    states_.clear();
    std::free(instance_);
    instance_ = nullptr;
  }

  Slot slot_;
  power_test::ScopedBios bios_;
  KT_Instance* instance_ = nullptr;
  std::vector<KT_PowerState*> states_;
};

std::vector<std::vector<Cost>> OnSlot(Slot slot, uint16_t device, const std::function<void()>& powerOn = [] {}) {
  SlotRun run(slot, device);
  std::vector<std::vector<Cost>> rounds;
  for (int i = 0; i < kRounds; ++i) rounds.push_back(run.Once(powerOn));
  return rounds;
}

// The TX20 board as powered on: its PLL registers, DPM off, the SMC stopped.
void Tx20PowerOn() {
  devlib::CGraphicsDevice& device = power_test::Device(power_test::kTx20);
  for (const auto& [offset, value] : power_test::Tx20Registers()) device.WriteReg32(offset, value);
  device.WriteReg32(399 * 4, 0);
  device.WriteReg32(130 * 4, 0);
}

// The TN20 board with the states above, switched to the 3D state: the
// memory clock and link of the defaults (the board's memory controller holds
// no timing set to copy).
std::vector<std::vector<Cost>> OnTn20() {
  std::vector<std::vector<Cost>> rounds;
  for (int i = 0; i < kRounds; ++i) {
    power_test::Tn20Setup setup;
    setup.states = power_test::Tn20States();
    power_test::Tn20Board board(setup);
    rounds.push_back(Round([&] { return board.Start() == 1; }, [&] { return board.instance(); },
                           [&](uint32_t index) { return board.State(index); }, 2));
  }
  return rounds;
}

// devlib-list-adapters' work (docs/examples/list_adapters.c) in a child
// process on the built-in machine, in a directory of its own: its CPU and
// ToolInitialize's virtual time, in milliseconds, through a pipe.
struct ListAdapters {
  double cpuMs = -1;
  double initializeVirtualMs = -1;
  int adapters = 0;
};

ListAdapters RunListAdapters() {
  char directory[] = "/tmp/velmoran-power-bench-XXXXXX";
  int channel[2];
  if (mkdtemp(directory) == nullptr || pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    ListAdapters result;
    char error[256] = "";
    if (chdir(directory) == 0 && ToolInstallMachine(error)) {
      const double cpuStart = bench::CpuSeconds();
      const uint64_t virtualStart = platform::Current().Nanoseconds();
      if (ToolInitialize(error)) {
        result.initializeVirtualMs = static_cast<double>(platform::Current().Nanoseconds() - virtualStart) / 1e6;
        while (ToolGetNextAdapter() != nullptr) ++result.adapters;
        if (ToolSaveMachine(error)) result.cpuMs = (bench::CpuSeconds() - cpuStart) * 1e3;
      }
    }
    const ssize_t written = write(channel[1], &result, sizeof result);
    _exit(written == sizeof result ? 0 : 1);
  }
  close(channel[1]);
  ListAdapters result;
  if (read(channel[0], &result, sizeof result) != sizeof result) result = {};
  close(channel[0]);
  waitpid(child, nullptr, 0);
  std::filesystem::remove_all(directory);
  return result;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // First, before anything installs the power board: the child starts clean.
  const ListAdapters list = RunListAdapters();

  std::printf("%-6s %-13s %10s %12s %10s %8s   %-26s %s\n", "back", "step", "CPU ms", "virtual ms", "calls",
              "ns/call", "goal (CPU, log off)", "");
  Goals fast;
  fast.step[kInitialize] = 0.1;
  fast.step[kSwitch] = 2;
  Goals tx10 = fast;
  tx10.step[kSwitch] = 15;
  tx10.nsPerCall = 8;
  Goals smc = fast;
  smc.step[kEnable] = 1.5;

  power_test::Machine();
  power_test::LogAssertions();
  CRegistryStore::Instance().SetValue("KT_KhmUseDummyBackEnd", 1);
  bool ok = PrintBackEnd("dummy", OnSlot(power_test::kBoard, 0x9400), fast);
  CRegistryStore::Instance().SetValue("KT_KhmUseDummyBackEnd", 0);
  ok = PrintBackEnd("TX10", OnSlot(power_test::kTx10, 0x9420), tx10) && ok;
  ok = PrintBackEnd("TX1x", OnSlot(power_test::kTx1xB, 0x9500), fast) && ok;
  ok = PrintBackEnd("TX20", OnSlot(power_test::kTx20, 0x9440, Tx20PowerOn), smc) && ok;
  {
    power_test::ExtendedHost host;
    power_test::AsicInfoTable asics(host);
    asics.SetRevision(0x9440, 21);  // a TX23 revision: image A
    ok = PrintBackEnd("TX23", OnSlot(power_test::kTx20, 0x9440, Tx20PowerOn), smc) && ok;
  }
  ok = PrintBackEnd("TN20", OnTn20(), fast) && ok;

  std::printf("\ndevlib-list-adapters on the built-in machine (%d adapters):\n", list.adapters);
  const bool cpuMet = list.cpuMs >= 0 && list.cpuMs <= 20;
  const bool virtualMet = list.initializeVirtualMs >= 0 && list.initializeVirtualMs <= 100;
  std::printf("  CPU                      %10.3f ms   goal <= 20 ms    %s\n", list.cpuMs, cpuMet ? "met" : "NOT MET");
  std::printf("  ToolInitialize virtual   %10.3f ms   goal <= 100 ms   %s\n", list.initializeVirtualMs,
              virtualMet ? "met" : "NOT MET");
  return ok && list.cpuMs >= 0 ? 0 : 1;
}
