// The TX10 back end on a talmo 0x9420 adapter (the enumerator's fixed range)
// through the KT_ and KHM_ entry points and the device-library host, with a
// video BIOS whose command tables 10, 11 and 67 write what they were asked
// into one scratch register, so the order of the BIOS calls is the order of
// the bus writes to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "power/support/PowerBoard.h"
#include "devlib/devices/Tool.h"
#include "power/support/ReaderBios.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx10/KhwTX10.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/QupaDataTables.h"

namespace {

using namespace tools::qupa;
using power_test::Device;
using power_test::Machine;
using power_test::RegisterBase;
using power_test::Slot;

// The BIOS command tables address registers by dword, so Index turns this byte offset into 0x2148
// for the Reg operands, while Writes() matches the byte offset on the memory bus.
constexpr uint32_t kTrace = 0x8520;  // the scratch register of the BIOS calls
// The tags sit in the top nibble so BiosCalls can tell the two clock tables apart; a clock must
// fit in the low 24 bits, which BiosCalls keeps as the reported value.
constexpr uint32_t kEngineTag = 0xE0000000;
constexpr uint32_t kMemoryTag = 0xD0000000;
constexpr uint16_t kVariableVoltage = 0xFF01;  // profile 1 of table 31: fuse 0xA8B

// State 0 30/40 MHz x100 at the eFuse-mapped voltage, state 1 a faster engine
// at 1200 mV, state 2 also a faster memory at 1100 mV (VXC classified).
KinetraTable States() {
  KinetraTable table;
  table.states = {{0, 0}, {1, 1}, {2, 2}};
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = kVariableVoltage},
                      {.engineClock = 60000, .memoryClock = 40000, .vddc = 1200},
                      {.engineClock = 60000, .memoryClock = 80000, .vddc = 1100}};
  // Bit 10 of state 2's classification is what the 0x400 internal-flag check of the first test
  // depends on.
  table.nonClocks = {{.classification = 1}, {.classification = 5}, {.classification = 5 | 1 << 10}};
  return table;
}

uint16_t Index(uint32_t byteOffset) { return static_cast<uint16_t>(byteOffset / 4); }

std::vector<uint8_t> Traced(uint32_t tag) {
  // Copies parameter dword 0 (the requested clock) into workspace, ORs in the tag and stores it to
  // the trace register, so each call leaves exactly one tag|clock write.
  return CommandTable(4, 4)
      .Do(Op::Move, WS(0), PS(0))
      .Do(Op::Or, WS(0), Imm(tag))
      .Do(Op::Move, Reg(Index(kTrace)), WS(0))
      .End()
      .Body();
}

// Table 60 answers by clock: reference, feedback and post divider in dword 1.
std::vector<uint8_t> Dividers() {
  // A clock not in the switch reaches the End right after it and leaves dword 1 as it was; only
  // these four clocks get dividers.
  return CommandTable(0, 8)
      .Switch(PS(0), Src::Dword, {{30000, "e30"}, {60000, "e60"}, {40000, "m40"}, {80000, "m80"}})
      .End()
      .Label("e30").Do(Op::Move, PS(1), Imm(0x05001E01)).End()
      .Label("e60").Do(Op::Move, PS(1), Imm(0x03003C02)).End()
      .Label("m40").Do(Op::Move, PS(1), Imm(0x04002803)).End()
      .Label("m80").Do(Op::Move, PS(1), Imm(0x02005104)).End()
      .Body();
}

std::vector<uint8_t> Tx10Bios() {
  // Table 31's profile maps leakage 0 to 1000 mV and leakage 1 to 1150 mV, which the vddc checks
  // of state 0 rely on; table 67 stores its parameter unchanged, so a voltage call is decoded from
  // bits 16 and up.
  return tools::BiosImageBuilder()
      .DeviceId(0x9420)
      .BiosSize(0x10000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}))
      .DataTable(15, KinetraTableBody(States()))
      .DataTable(31, AsicProfilingBody({{.id = 1, .fuses = {0xA8B}, .entries = {{0, 1000}, {1, 1150}}}}))
      .CommandTable(10, Traced(kEngineTag))
      .CommandTable(11, Traced(kMemoryTag))
      .CommandTable(60, Dividers())
      .CommandTable(67, CommandTable(0, 4).Do(Op::Move, Reg(Index(kTrace)), PS(0)).End().Body())
      .Build();
}

// Engine step 0 and memory-PLL level 0 as the dividers above program them.
constexpr uint32_t kStep30000 = 0x1000u << 19 | 1 << 16 | 0x1E << 8 | 5;
// The step takes the divider word's bytes in reverse, for example 0x03003C02 gives 3 in bits 0-7,
// 0x3C in bits 8-15 and 2 from bit 16; the 0x1000 << 19 part does not come from table 60.
constexpr uint32_t kStep60000 = 0x1000u << 19 | 2 << 16 | 0x3C << 8 | 3;
constexpr uint32_t kLevel40000 = 3 << 16 | 0x28 << 8 | 4;
constexpr uint32_t kLevel80000 = 1 << 19 | 4 << 16 | 0x51 << 8 | 2;

class Tx10 : public ::testing::Test {
 protected:
  // The BIOS image must be in place before KT_Initialize reads its tables. An ASSERT here only
  // returns from Start, so the test body runs on and later state pointers can stay null.
  void Start(Slot slot = power_test::kTx10) {
    slot_ = slot;
    bios_.emplace(slot, Tx10Bios());
    power_test::Select(slot);
    power_test::LogAssertions();
    instance_ = static_cast<KT_Instance*>(std::calloc(1, KT_GetInstanceSize()));
    ASSERT_EQ(KT_Initialize(instance_, 0), 1);
    ASSERT_EQ(instance_->active, 1);
    hwMgr_ = instance_->hwMgr;
    for (uint32_t i = 0; i < 3; ++i) {
      // The hardware area is 64 bytes past the header; Hw() copies sizeof(KhwTX10PowerState) out
      // of it, so that size must not exceed 64.
      states_[i] = static_cast<KT_PowerState*>(std::calloc(1, offsetof(KT_PowerState, hardware) + 64));
      ASSERT_EQ(KHM_GetKinetraTableEntry(hwMgr_, i, states_[i]), KT_Result_OK) << i;
    }
  }
  void TearDown() override {
    for (KT_PowerState* state : states_) std::free(state);
    // KT_UnInitialize runs only when initialization produced a hardware manager; the instance
    // itself is always freed.
    if (instance_ != nullptr && instance_->hwMgr != nullptr) KT_UnInitialize(instance_);
    std::free(instance_);
    // Recording is switched off so later work on the shared machine is not logged; Record() turns
    // it back on.
    Machine().memory_log().Enable(false);
    Machine().pci().config_log().Enable(false);
  }
  KhwTX10PowerState Hw(int i) const {
    KhwTX10PowerState state;
    std::memcpy(&state, states_[i]->hardware, sizeof state);
    return state;
  }
  uint32_t Reg(uint32_t offset) { return Device(slot_).ReadReg32(offset); }
  static void Record() {
    // Both logs are cleared before they are enabled, so Writes, BiosCalls and BarWrites see only
    // accesses made after the last Record().
    for (sim::AccessLog* log : {&Machine().memory_log(), &Machine().pci().config_log()}) {
      log->Clear();
      log->Enable(true);
    }
  }
  // The values written to a register since Record().
  std::vector<uint32_t> Writes(uint32_t offset) const {
    std::vector<uint32_t> values;
    for (const sim::Access& a : Machine().memory_log().entries()) {
      // Only writes at this slot's register base count; accesses to other devices on the machine
      // are ignored.
      if (a.kind == sim::Access::Kind::MemoryWrite && a.address == RegisterBase(slot_) + offset) {
        values.push_back(a.value);
      }
    }
    return values;
  }
  // The BIOS calls since Record(): "E<clock>", "M<clock>", "V<mV>".
  std::vector<std::string> BiosCalls() const {
    std::vector<std::string> calls;
    for (uint32_t value : Writes(kTrace)) {
      if ((value & 0xF0000000) == kEngineTag) {
        calls.push_back("E" + std::to_string(value & 0xFFFFFF));
      } else if ((value & 0xF0000000) == kMemoryTag) {
        calls.push_back("M" + std::to_string(value & 0xFFFFFF));
      } else {
        // Anything without an engine or memory tag comes from table 67. For example a write of
        // 1200 << 16 reads back as "V1200".
        calls.push_back("V" + std::to_string(value >> 16));
      }
    }
    return calls;
  }
  // The prefetchable BAR's writes since Record().
  std::vector<uint32_t> BarWrites() const {
    std::vector<uint32_t> values;
    for (const sim::Access& a : Machine().pci().config_log().entries()) {
      // Config offset 0x10 is the first base address register in PCI configuration space.
      if (a.kind == sim::Access::Kind::ConfigWrite && a.address == (power_test::ConfigAddress(slot_) | 0x10)) {
        values.push_back(a.value);
      }
    }
    return values;
  }

  Slot slot_ = power_test::kTx10;
  std::optional<power_test::ScopedBios> bios_;
  KT_Instance* instance_ = nullptr;
  KHM_HwMgr* hwMgr_ = nullptr;
  // Zero-initialized so TearDown can free all three even if Start stopped early; free of a null
  // pointer does nothing.
  KT_PowerState* states_[3] = {};
};

TEST_F(Tx10, StartsOnFamily70AndReadsEachStatesSingleLevel) {
  Start();
  EXPECT_EQ(hwMgr_->chipFamily, 70u);
  EXPECT_EQ(KHM_GetNumberOfKinetraTableEntries(hwMgr_), 3u);
  EXPECT_EQ(KHM_GetPlatformDescriptor(hwMgr_)->performanceLevels, 1u);
  // 0xFF01: fuse 0xA8B is bit 3 of spare word 1 (0x8), leakage 1.
  EXPECT_EQ(Hw(0).vddc, 1150);
  EXPECT_EQ(Hw(0).engineClock, 30000u);
  EXPECT_EQ(Hw(0).memoryClock, 40000u);
  EXPECT_EQ(Hw(2).vddc, 1100);
  EXPECT_EQ(states_[2]->internalFlags & 0x600, 0x400u) << "VXC states get 0x400 in place of 0x200";

  KHM_PerformanceLevel level{};
  EXPECT_EQ(KHM_GetPerformanceLevel(hwMgr_, states_[1]->hardware, 0, 0, &level), KT_Result_OK);
  EXPECT_EQ(level.engineClock, 60000u);
  // With one performance level, only index 0 exists; index 1 and a nonzero first selector are both
  // rejected.
  EXPECT_EQ(KHM_GetPerformanceLevel(hwMgr_, states_[1]->hardware, 0, 1, &level), KT_Result_BadInput);
  EXPECT_EQ(KHM_SetPerformanceLevel(hwMgr_, states_[1]->hardware, 1, 0, &level), KT_Result_BadInput);
  // Comparison gives 3 when the second state's clocks are higher and 2 when they are lower: state
  // 2 is above state 0, and state 1 is below state 2 in memory clock.
  EXPECT_EQ(KHM_ComparePowerStates(hwMgr_, states_[0]->hardware, states_[2]->hardware), 3u);
  EXPECT_EQ(KHM_ComparePowerStates(hwMgr_, states_[2]->hardware, states_[1]->hardware), 2u);
}

TEST_F(Tx10, EnablingDynamicStateManagementRunsTheChipInTheMediumProfileAtStepZero) {
  Start();
  Record();
  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  const std::vector<uint32_t> spll = Writes(0x600);
  int pulses = 0;
  // Counts 1-to-0 falls of bit 25 in the writes to 0x600, so each raise-and-drop of that bit
  // counts once.
  for (size_t i = 0; i + 1 < spll.size(); ++i) pulses += (spll[i] >> 25 & 1) == 1 && (spll[i + 1] >> 25 & 1) == 0;
  EXPECT_EQ(pulses, 2);
  // Both displays are on: the vertical blank is waited for on the first.
  int d1 = 0, d2 = 0;
  for (const sim::Access& a : Machine().memory_log().entries()) {
    d1 += a.kind == sim::Access::Kind::MemoryRead && a.address == RegisterBase(slot_) + 0x609C;
    d2 += a.kind == sim::Access::Kind::MemoryRead && a.address == RegisterBase(slot_) + 0x689C;
  }
  EXPECT_GT(d1, 0);
  EXPECT_EQ(d2, 0);
  EXPECT_EQ(Reg(0x618) & 1, 1u) << "DPM on";
  // Only the medium profile's register 0x704 keeps its enable bit 10; the others stay off.
  for (uint32_t offset : {0x6FCu, 0x700u, 0x708u}) EXPECT_EQ(Reg(offset) & 0x400, 0u) << std::hex << offset;
  EXPECT_EQ(Reg(0x704) & 0xFFF, 0xC00u) << "medium: enabled, bit 11, step 0, level 0, voltage 0";
  EXPECT_EQ(Reg(0x70C) & 0x3F, 0x10u | 1 << 2 | 1) << "target and current profile 1";
  EXPECT_EQ(Reg(0x648), kStep30000);
  EXPECT_EQ(Reg(0x64C) >> 31, 1u);
  EXPECT_EQ(Reg(0x6E8), kLevel40000);
  // The busy-sampling register holds the unit 2 from bit 16 and the period 0x41EB in the low 16
  // bits.
  EXPECT_EQ(Reg(0x78C), 2u << 16 | 0x41EB);

  // Already running: the enable list ends at its first step.
  Record();
  EXPECT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  // With bit 0 of 0x618 already set, the enable list's first step exits, so no PLL pulse is
  // written.
  EXPECT_TRUE(Writes(0x600).empty());
  // The host cannot unregister interrupts: two assertions, the list goes on.
  power_test::LogMark mark;
  EXPECT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  EXPECT_TRUE(mark.Has("Assertion '(KT_Result_OK == result)' has failed: Failed to unregister graphics busy interrupt."));
  EXPECT_TRUE(mark.Has("Assertion '(KT_Result_OK == result)' has failed: Failed to unregister graphics idle interrupt."));
  // DPM is switched off although both interrupt unregistrations failed.
  EXPECT_EQ(Reg(0x618) & 1, 0u);
}

TEST_F(Tx10, SetPowerStateOrdersVoltageAroundTheClocksAndParksTheDisplaysOnlyForAMemoryChange) {
  struct Case {
    int from;
    int to;
    std::vector<std::string> calls;
    uint32_t step;
    uint32_t level;
  };
  // Voltage is raised before the clocks and lowered after them: 0 to 1 goes to 1200 mV first,
  // while 1 to 0 drops to 1150 mV last. A clock that does not change produces no call.
  const Case cases[] = {
      {0, 1, {"V1200", "E60000"}, kStep60000, kLevel40000},
      {1, 0, {"E30000", "V1150"}, kStep30000, kLevel40000},
      {1, 2, {"M80000", "V1100"}, kStep60000, kLevel80000},
      {2, 0, {"V1150", "E30000", "M40000"}, kStep30000, kLevel40000},
  };
  Start();
  uint32_t bar = 0;
  // The BAR value read before any switch is what the parking sequence is expected to write back
  // after writing 0.
  ToolReadPCIConfig(1, static_cast<uint8_t>(slot_), 0, 0x10, &bar);
  for (const Case& c : cases) {
    Record();
    EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[c.from]->hardware, states_[c.to]->hardware), KT_Result_OK);
    const bool memory = Hw(c.from).memoryClock != Hw(c.to).memoryClock;
    EXPECT_EQ(BiosCalls(), c.calls) << c.from << "->" << c.to;
    EXPECT_EQ(Reg(0x648), c.step);
    EXPECT_EQ(Reg(0x6E8), c.level);
    EXPECT_EQ(Reg(0x618) & 1, 1u) << "DPM running again";
    // Only a memory-clock change writes both CRTC control registers, first with bit 24 added and
    // then with 1 alone, and writes the BAR as 0 and then restores it.
    const std::vector<uint32_t> crtc = memory ? std::vector<uint32_t>{1u | 1u << 24, 1} : std::vector<uint32_t>{};
    EXPECT_EQ(Writes(0x6080), crtc);
    EXPECT_EQ(Writes(0x6880), crtc);
    const std::vector<uint32_t> barWrites = memory ? std::vector<uint32_t>{0, bar} : std::vector<uint32_t>{};
    EXPECT_EQ(BarWrites(), barWrites);
  }
}

TEST_F(Tx10, AFailedMemoryClockCheckLeavesTheDisplayApertureAndMemoryStepsIdle) {
  Start();
  KHM_PerformanceLevel level{};
  ASSERT_EQ(KHM_GetPerformanceLevel(hwMgr_, states_[2]->hardware, 0, 0, &level), KT_Result_OK);
  // Bit 24 lies outside the clock-frequency mask in the assertion, so the memory change is refused
  // while the engine change and the voltage change still happen.
  level.memoryClock = 0x01000000;
  ASSERT_EQ(KHM_SetPerformanceLevel(hwMgr_, states_[2]->hardware, 0, 0, &level), KT_Result_OK);
  Record();
  power_test::LogMark mark;
  EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[0]->hardware, states_[2]->hardware), KT_Result_Failed);
  EXPECT_TRUE(mark.Has("Assertion '(0 == (newClock & ~(SET_CLOCK_FREQ_MASK)))' has failed: "
                       "New clock frequency is out of range!"));
  EXPECT_EQ(BiosCalls(), (std::vector<std::string>{"E60000", "V1100"}));
  // The failed check comes before any display parking, so neither CRTC nor the BAR is touched.
  EXPECT_TRUE(Writes(0x6080).empty());
  EXPECT_TRUE(BarWrites().empty());
  EXPECT_EQ(Reg(0x618) & 1, 1u);
}

TEST_F(Tx10, WaitsOnAPllThatNeverLocksASilentRlcAndAStuckEFuseEndAfterAboutOneSecond) {
  Start(power_test::kTx10Faults);
  EXPECT_EQ(Hw(0).vddc, 1000) << "the eFuse word was never read: leakage 0";
  sim::Clock& clock = Machine().clock();
  // Each wait that never ends takes 1001 polls 1 ms apart, a little more
  // than a second of virtual time.
  const auto takesWaits = [&clock](uint64_t before, uint64_t waits) {
    const uint64_t spent = clock.Now() - before;
    // The bounds allow each stuck wait between 1000 and 1250 ms of virtual time.
    EXPECT_GT(spent, waits * sim::Milliseconds(1000));
    EXPECT_LT(spent, waits * sim::Milliseconds(1250));
  };
  uint64_t before = clock.Now();
  EXPECT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  takesWaits(before, 4);  // two relocks, each waited for twice
  before = clock.Now();
  EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[0]->hardware, states_[1]->hardware), KT_Result_OK);
  takesWaits(before, 5);  // the RLC's answer and the four lock waits
  // The graphics clock is switched on all the same.
  EXPECT_EQ(Reg(0x800C) & 0xF, 1u);
  EXPECT_EQ(Reg(0x618) & 1, 1u);
}

}  // namespace
