// The TX1x back end on talmo adapters of revision 0 (0x94C0, one clock-info
// entry per state) and 41 (0x9500, three) through the KT_ and KHM_ entry
// points and the device-library host; its current profile and activity come
// from the chip's DPM block, its CTF and DC mode from the board's pads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "power/support/InterruptHost.h"
#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "power/backends/tx1x/KhwTX1xEngineSteps.h"
#include "power/backends/tx1x/KhwTX1xSpreadSpectrum.h"
#include "power/backends/tx1x/KhwTX1xStepping.h"
#include "power/backends/tx1x/KhwTX1xSteppingTables.h"
#include "power/backends/tx1x/KhwTX1xVoltageSteps.h"
#include "power/backends/tx1x/KhwTX1xTuning.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/QupaDataTables.h"
#include "tools/VoltageTables.h"

namespace {

using namespace tools::qupa;
using power_test::Device;
using power_test::Machine;
using power_test::Slot;

constexpr uint16_t kBoot = 1 << 3;
constexpr uint32_t kDcModeReported = 1 << 5;  // platform flag of cap 25
constexpr uint8_t kGen2 = KhwTX1x_LevelFlagPCIeGen2;

// Revision 0: a boot state and two states around the gen-2 voltage, all with
// PCI Express gen 2 in the table but the last.
KinetraTable OneEntryStates() {
  KinetraTable table;
  table.states = {{0, 0}, {1, 1}, {2, 2}};
  table.clockInfos = {{.engineClock = 20000, .memoryClock = 30000, .vddc = 1099, .flags = 1},
                      {.engineClock = 30000, .memoryClock = 40000, .vddc = 1099, .flags = 1},
                      {.engineClock = 60000, .memoryClock = 80000, .vddc = 1100, .flags = 0}};
  table.nonClocks = {{.classification = kBoot | 1}, {.classification = 1}, {.classification = 5}};
  table.platformFlags = kDcModeReported;
  return table;
}

// Revision 41: one state of three levels; the table's gen-2 flags stay.
KinetraTable ThreeEntryStates() {
  KinetraTable table;
  table.states = {{0, 0, 1, 2}};
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000, .flags = 0},
                      {.engineClock = 45000, .memoryClock = 60000, .vddc = 1050, .flags = 1 | 4},
                      {.engineClock = 60000, .memoryClock = 80000, .vddc = 1150, .flags = 0}};
  table.nonClocks = {{.classification = 5}};
  return table;
}

// With the divider table 60 of the readers' BIOS (reference divider 2) on
// revision 41 only.
std::vector<uint8_t> Bios(uint16_t device, const KinetraTable& states) {
  tools::BiosImageBuilder builder;
  builder.DeviceId(device)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(states));
  if (device == 0x9500) builder.CommandTable(60, power_test::ReaderCommandTables().at(60));
  return builder.Build();
}

class Tx1x : public ::testing::Test {
 protected:
  void Start(Slot slot, std::optional<std::vector<uint8_t>> image = std::nullopt) {
    slot_ = slot;
    if (!image) image = slot == power_test::kTx1x ? Bios(0x94C0, OneEntryStates()) : Bios(0x9500, ThreeEntryStates());
    bios_.emplace(slot, *image);
    power_test::Select(slot);
    power_test::LogAssertions();
    instance_ = static_cast<KT_Instance*>(std::calloc(1, KT_GetInstanceSize()));
    ASSERT_EQ(KT_Initialize(instance_, 0), 1);
    ASSERT_EQ(instance_->active, 1);
    hwMgr_ = instance_->hwMgr;
    const uint32_t count = KHM_GetNumberOfKinetraTableEntries(hwMgr_);
    for (uint32_t i = 0; i < count; ++i) {
      states_.push_back(static_cast<KT_PowerState*>(std::calloc(1, offsetof(KT_PowerState, hardware) + 64)));
      ASSERT_EQ(KHM_GetKinetraTableEntry(hwMgr_, i, states_.back()), KT_Result_OK) << i;
    }
  }
  void TearDown() override {
    for (KT_PowerState* state : states_) std::free(state);
    if (instance_ != nullptr && instance_->hwMgr != nullptr) KT_UnInitialize(instance_);
    std::free(instance_);
  }
  static KhwTX1xPowerState Hw(const KT_PowerState* state) {
    KhwTX1xPowerState hardware;
    std::memcpy(&hardware, state->hardware, sizeof hardware);
    return hardware;
  }
  static void SetHw(KT_PowerState* state, const KhwTX1xPowerState& hardware) {
    std::memcpy(state->hardware, &hardware, sizeof hardware);
  }
  KHM_PerformanceLevel Level(const KT_PowerState* state, uint32_t index) {
    KHM_PerformanceLevel level{};
    EXPECT_EQ(KHM_GetPerformanceLevel(hwMgr_, state->hardware, 0, index, &level), KT_Result_OK);
    return level;
  }
  void Write(uint32_t offset, uint32_t value) { Device(slot_).WriteReg32(offset, value); }
  uint32_t Read(uint32_t offset) { return Device(slot_).ReadReg32(offset); }
  uint32_t ReadIndexed(uint32_t indexOffset, uint32_t index) {
    Write(indexOffset, index);
    return Read(indexOffset + 4);
  }
  void WriteIndexed(uint32_t indexOffset, uint32_t index, uint32_t value) {
    Write(indexOffset, index);
    Write(indexOffset + 4, value);
  }
  KhwTX1xPrivate& Private() { return *static_cast<KhwTX1xPrivate*>(hwMgr_->pBackEndPrivateData); }
  // Caps decide at construction which items a table keeps.
  void Rebuild(const KHM_MasterTableHeader& list, KHM_RuntimeTable& table) {
    ASSERT_EQ(KHM_DestroyTable(hwMgr_, &table), KT_Result_OK);
    ASSERT_EQ(KHM_ConstructTable(hwMgr_, &list, &table), KT_Result_OK);
  }
  void Run(KHM_TableFunction function, const void* input = nullptr) {
    EXPECT_EQ(function(hwMgr_, input, nullptr, nullptr, KT_Result_OK), KT_Result_OK);
  }

  Slot slot_ = power_test::kTx1x;
  std::optional<power_test::ScopedBios> bios_;
  KT_Instance* instance_ = nullptr;
  KHM_HwMgr* hwMgr_ = nullptr;
  std::vector<KT_PowerState*> states_;
};

TEST_F(Tx1x, OneClockInfoEntryFillsThreeLevelsAndBelowRevision41VddcDecidesGen2) {
  Start(power_test::kTx1x);
  EXPECT_EQ(hwMgr_->chipFamily, 71u);
  EXPECT_EQ(KHM_GetPowerStateSize(hwMgr_), 40u);
  EXPECT_EQ(KHM_GetPlatformDescriptor(hwMgr_)->performanceLevels, 3u);
  ASSERT_EQ(states_.size(), 3u);
  for (uint32_t index = 0; index < 3; ++index) {
    EXPECT_EQ(Level(states_[1], index).engineClock, 30000u);
    EXPECT_EQ(Level(states_[1], index).memoryClock, 40000u);
  }
  // The boot state keeps the table's flag; 1099 mV loses it, 1100 mV gains it.
  EXPECT_EQ(Hw(states_[0]).low.flags & kGen2, kGen2);
  EXPECT_EQ(Hw(states_[1]).medium.flags & kGen2, 0);
  EXPECT_EQ(Hw(states_[2]).high.flags & kGen2, kGen2);

  KHM_PerformanceLevel level{};
  EXPECT_EQ(KHM_GetPerformanceLevel(hwMgr_, states_[1]->hardware, 0, 3, &level), KT_Result_BadInput);
  EXPECT_EQ(KHM_GetPerformanceLevel(hwMgr_, states_[1]->hardware, 1, 0, &level), KT_Result_BadInput);
}

TEST_F(Tx1x, ThreeClockInfoEntriesFillOneLevelEachAndFromRevision41TheTableSaysGen2) {
  Start(power_test::kTx1xB);
  EXPECT_EQ(hwMgr_->hwRevision, 41u);
  ASSERT_EQ(states_.size(), 1u);
  EXPECT_EQ(Level(states_[0], 0).engineClock, 30000u);
  EXPECT_EQ(Level(states_[0], 1).engineClock, 45000u);
  EXPECT_EQ(Level(states_[0], 2).memoryClock, 80000u);
  const KhwTX1xPowerState hardware = Hw(states_[0]);
  EXPECT_EQ(hardware.low.flags, 0);
  EXPECT_EQ(hardware.medium.flags, kGen2 | KhwTX1x_LevelFlagBackBias);
  EXPECT_EQ(hardware.high.flags, 0) << "1150 mV and no gen 2 in the table";
}

TEST_F(Tx1x, StatesCompareHighLowMediumAndAreEqualOnClocksVoltageAndTwoFlags) {
  struct Case {
    const char* change;
    void (*apply)(KhwTX1xPowerState&);
    uint32_t compare;  // of the table's state against the changed one
    uint8_t equal;
  };
  const Case cases[] = {
      {"nothing", [](KhwTX1xPowerState&) {}, 1, 1},
      {"medium engine up", [](KhwTX1xPowerState& s) { s.medium.engineClock += 1; }, 3, 0},
      {"medium engine down", [](KhwTX1xPowerState& s) { s.medium.engineClock -= 1; }, 2, 0},
      {"high incomparable, medium down",
       [](KhwTX1xPowerState& s) {
         s.high.engineClock += 1;
         s.high.memoryClock -= 1;
         s.medium.engineClock -= 1;
       },
       4, 0},
      {"low up, medium down", [](KhwTX1xPowerState& s) {
         s.low.memoryClock += 1;
         s.medium.engineClock -= 1;
       }, 3, 0},
      {"low voltage", [](KhwTX1xPowerState& s) { s.low.vddc += 25; }, 1, 0},
      {"high gen 2", [](KhwTX1xPowerState& s) { s.high.flags ^= KhwTX1x_LevelFlagPCIeGen2; }, 1, 0},
      {"medium back bias", [](KhwTX1xPowerState& s) { s.medium.flags ^= KhwTX1x_LevelFlagBackBias; }, 1, 0},
      {"flag bit 0 only", [](KhwTX1xPowerState& s) { s.low.flags ^= KhwTX1x_LevelFlagEntryBit1; }, 1, 1},
  };
  Start(power_test::kTx1xB);
  KT_PowerState* changed = static_cast<KT_PowerState*>(std::calloc(1, offsetof(KT_PowerState, hardware) + 64));
  for (const Case& c : cases) {
    std::memcpy(changed, states_[0], offsetof(KT_PowerState, hardware) + 40);
    KhwTX1xPowerState hardware = Hw(changed);
    c.apply(hardware);
    SetHw(changed, hardware);
    EXPECT_EQ(KHM_ComparePowerStates(hwMgr_, states_[0]->hardware, changed->hardware), c.compare) << c.change;
    uint8_t equal = 9;
    EXPECT_EQ(KHM_CheckStatesEqual(hwMgr_, states_[0]->hardware, changed->hardware, &equal), KT_Result_OK);
    EXPECT_EQ(equal, c.equal) << c.change;
  }
  std::free(changed);
}

TEST_F(Tx1x, CurrentSettingsAndActivityComeFromTheDpmBlock) {
  Start(power_test::kTx1xB);
  uint32_t percent = 99;
  EXPECT_EQ(KHM_GetCurrentActivityPercent(hwMgr_, &percent), KT_Result_OK);
  EXPECT_EQ(percent, 0u) << "no sample period before DPM";

  // Low and medium profiles, a 1.2 ms period, up from low above 0x1000.
  Write(0x78C, 0x8000);
  Write(0x790, 0x1000);
  Write(0x704, 0x400);
  Write(0x708, 0x400);
  Write(0x618, 1);
  Machine().clock().Advance(sim::Milliseconds(10));
  EXPECT_EQ(KHM_GetCurrentActivityPercent(hwMgr_, &percent), KT_Result_OK);
  EXPECT_EQ(percent, 50u);
  KHM_PerformanceLevel level{};
  uint32_t designation = 9, index = 9;
  EXPECT_EQ(KHM_GetCurrentPerformanceSettings(hwMgr_, states_[0]->hardware, &level, &designation, &index),
            KT_Result_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(designation, 0u);
  EXPECT_EQ(level.engineClock, 45000u);
  EXPECT_EQ(level.memoryClock, 60000u);

  // Only the context-switch profile left: the chip runs there, which no level is.
  Write(0x704, 0);
  Write(0x708, 0);
  Write(0x6FC, 0x400);
  Machine().clock().Advance(sim::Milliseconds(1));
  index = 9;
  EXPECT_EQ(KHM_GetCurrentPerformanceSettings(hwMgr_, states_[0]->hardware, &level, &designation, &index),
            KT_Result_Failed);
  EXPECT_EQ(index, 9u);
}

TEST_F(Tx1x, CtfAndDcModeComeFromThePadsAndTheThermalControl) {
  // The board holds pad 19 (CTF) high and pad 17 (DC, low active) low; the
  // chip's own GPIO outputs can drive them the other way.
  constexpr uint32_t kPads = 1 << 19 | 1 << 17;
  struct Case {
    uint32_t thermalCtrl;  // 0x7F0: bit 23 polarity, bit 24 against strap 0x130 bit 18
    uint32_t straps;
    bool driven;  // pads 19 and 17 driven low and high through 0x1798, 0x17A0, 0x179C
    bool supported;
    uint8_t ctf;
    uint8_t dc;
  };
  const Case cases[] = {
      {0, 0, false, false, 0, 1},
      {1 << 24, 0, false, true, 0, 1},
      {1 << 23, 1 << 18, false, true, 1, 1},
      {1 << 23 | 1 << 24, 1 << 18, true, false, 0, 0},
      {0, 0, true, false, 1, 0},
  };
  Start(power_test::kTx1x);
  for (const Case& c : cases) {
    Write(0x7F0, c.thermalCtrl);
    Write(0x130, c.straps);
    Write(0x179C, 1 << 17);
    Write(0x17A0, c.driven ? kPads : 0);
    Write(0x1798, c.driven ? kPads : 0);
    EXPECT_EQ(KHM_IsHardwareReportedCTFActive(hwMgr_), c.ctf) << c.thermalCtrl << " " << c.driven;
    EXPECT_EQ(KHM_IsHardwareReportedDCModeActive(hwMgr_), c.dc) << c.driven;
    // The host registers anything and unregisters nothing: only a supported
    // CTF reaches it.
    EXPECT_EQ(KHM_RegisterCTFInterrupt(hwMgr_, nullptr, nullptr), KT_Result_OK);
    EXPECT_EQ(KHM_UnregisterCTFInterrupt(hwMgr_), c.supported ? KT_Result_Failed : KT_Result_OK) << c.thermalCtrl;
  }
  Write(0x1798, 0);
  Write(0x17A0, 0);
  Write(0x179C, 0);
  // No thermal controller: its interrupt hooks do nothing.
  EXPECT_EQ(hwMgr_->thermalControllerType, 0);
  const KHM_ThermalInterruptInfo info = {1, 2};
  EXPECT_EQ(KHM_RegisterThermalInterrupt(hwMgr_, &info), KT_Result_OK);
  EXPECT_EQ(KHM_UnregisterThermalInterrupt(hwMgr_), KT_Result_OK);
  EXPECT_EQ(KHM_UnregisterExternalThrottleInterrupt(hwMgr_), KT_Result_Failed);
}

void CountCall(void* calls) { ++*static_cast<int*>(calls); }

TEST_F(Tx1x, ThrottleAndCtfCallbacksRunOnceAtRegistrationAndWhenTheirSourceIsRaised) {
  Start(power_test::kTx1x);
  struct Case {
    const char* what;
    KT_Result (*registerCallback)(KHM_HwMgr*, KHM_InterruptCallback, void*);
    uint32_t thermalCtrl;  // 0x7F0 bit 24 against strap 0x130 bit 18: CTF supported when they differ
    uint32_t source;
    int calls;  // at registration
  };
  const Case cases[] = {
      {"throttle", KHM_RegisterExternalThrottleInterrupt, 0, 0x80020000, 1},
      {"CTF supported", KHM_RegisterCTFInterrupt, 1 << 24, 0xFF00004E, 1},
      {"CTF not supported", KHM_RegisterCTFInterrupt, 0, 0xFF00004E, 0},
  };
  for (const Case& c : cases) {
    power_test::InterruptHost host;
    Write(0x7F0, c.thermalCtrl);
    Write(0x130, 0);
    int calls = 0;
    EXPECT_EQ(c.registerCallback(hwMgr_, CountCall, &calls), KT_Result_OK) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(host.Raise(c.source), c.calls == 1) << c.what;
    EXPECT_EQ(calls, 2 * c.calls) << c.what;
  }
  // Without a callback the registration and the source call nothing.
  power_test::InterruptHost host;
  EXPECT_EQ(KHM_RegisterExternalThrottleInterrupt(hwMgr_, nullptr, nullptr), KT_Result_OK);
  EXPECT_TRUE(host.Raise(0x80020000));
}

TEST_F(Tx1x, ValueAndUnitScalingAndThresholdArithmetic) {
  Start(power_test::kTx1xB);
  const power_test::LogMark mark;
  struct UnitCase {
    uint32_t interval, referenceClock, period, unit;
  };
  for (const UnitCase& c : {UnitCase{10000, 2700, 16875, 2}, UnitCase{0, 2700, 0, 0}, UnitCase{100, 2700, 2700, 0},
                            UnitCase{1000000, 10000, 24414, 6}}) {
    uint32_t period = 9, unit = 9;
    KhwTX1x_CalculateValueAndUnit(c.interval, c.referenceClock, 16, &period, &unit);
    EXPECT_EQ(period, c.period) << c.interval;
    EXPECT_EQ(unit, c.unit) << c.interval;
    EXPECT_LT(period, 0x10000u) << c.interval;
  }

  struct ScaleCase {
    uint32_t value, unit, scaled;
  };
  // Units past 15 would divide by the low 32 bits of 4^unit, which are 0.
  for (const ScaleCase& c : {ScaleCase{100, 1, 25}, ScaleCase{101, 1, 26}, ScaleCase{16384, 3, 256},
                             ScaleCase{0, 0, 0}, ScaleCase{0xFFFFFFFF, 20, 4}, ScaleCase{1, 31, 1}}) {
    EXPECT_EQ(KhwTX1x_ScaleToUnit(nullptr, c.value, c.unit), c.scaled) << c.value << " " << c.unit;
  }
  EXPECT_EQ(KhwTX1x_ClocksPerUnit(nullptr, 15), uint64_t{1} << 30);
  EXPECT_EQ(KhwTX1x_ClocksPerUnit(nullptr, 40), uint64_t{1} << 30);
  EXPECT_TRUE(power_test::Logged(mark, "Unit is too large to handle."));

  struct ThresholdCase {
    int32_t lower, higher, hysteresis, lowering, raising;
    uint8_t loweringOut, raisingOut;
  };
  const ThresholdCase cases[] = {
      {30000, 50000, 5, 15, 25, 15, 28},
      {30000, 45000, 5, 15, 25, 15, 26},
      {45000, 60000, 5, 40, 65, 43, 63},  // negative numerator: truncation toward 0
      {0, 50000, 5, 0, 25, 7, 7},         // zero denominator: outputs kept
  };
  for (const ThresholdCase& c : cases) {
    uint8_t lowering = 7, raising = 7;
    KhwTX1x_CalculateThresholds(c.lower, c.higher, c.hysteresis, c.lowering, c.raising, &lowering, &raising);
    EXPECT_EQ(lowering, c.loweringOut) << c.lower << " " << c.higher;
    EXPECT_EQ(raising, c.raisingOut) << c.lower << " " << c.higher;
  }
  EXPECT_TRUE(power_test::Logged(mark, "Threshold adjustment failed."));
}

TEST_F(Tx1x, EnableListFunctionsProgramTheDefaultsAndDerivedTimes) {
  Start(power_test::kTx1xB);
  // Table 60 gives reference divider 2 for both PLLs. The response delays
  // default to the table's times, but the registry keeps the first default
  // any adapter stored: set them here.
  KhwTX1xPrivate& data = Private();
  EXPECT_EQ(data.engineReferenceDividerPlus1, 3u);
  EXPECT_EQ(data.memoryReferenceDividerPlus1, 3u);
  EXPECT_EQ(data.referenceClock, 2700u);
  EXPECT_EQ(data.spllStepTimeInUnits, 4096u * 3 / 64);
  EXPECT_EQ(data.upTrendCoefficients[0], 36u);
  EXPECT_EQ(data.downTrendCoefficients[14], 34u);
  data.tuning[KhwTX1xTuning_VoltageResponseDelay] = 200;
  data.tuning[KhwTX1xTuning_BackbiasResponseDelay] = 1000;

  for (KHM_TableFunction f : {TF_KhwTX1x_ProgramMPLLTime, TF_KhwTX1x_ProgramBusySampling,
                              TF_KhwTX1x_ProgramGfxIdleThreshold, TF_KhwTX1x_ProgramTrendFilter,
                              TF_KhwTX1x_ProgramThermalProtection, TF_KhwTX1x_ProgramStaticScreen,
                              TF_KhwTX1x_ProgramFreqChangeTimeout, TF_KhwTX1x_ProgramRamps,
                              TF_KhwTX1x_ProgramVoltageResponseTime, TF_KhwTX1x_ProgramSPLLStepUnit}) {
    Run(f);
  }
  EXPECT_EQ(Read(0x634), 300u | 150u << 16) << "MPLL lock x divider, reset";
  EXPECT_EQ(Read(0x78C), 16875u | 2u << 16) << "10 ms at 27 MHz";
  EXPECT_EQ(Read(0x798), 512u) << "GFX idle";
  EXPECT_EQ(Read(0x61C), 512u) << "thermal protect";
  EXPECT_EQ(Read(0x7A8), 200u) << "static screen";
  EXPECT_EQ(Read(0x7CC), 1024u) << "frequency-change timeout";
  EXPECT_EQ(Read(0x748), 256u | 7u << 9) << "VDDC ramp";
  EXPECT_EQ(Read(0x744), 32u | 64u << 9) << "3D ramp";
  // 200 us x 27 ticks in units of 64, rounded up: 85; back bias 1000 us:
  // 422, then (422 + 31) >> 5.
  EXPECT_EQ(Read(0x6F8), 85u | 3u << 13 | 3u << 16 | 14u << 24);
  EXPECT_EQ(Read(0x60C) & 1u << 5, 1u << 5);

  // Engine clocks 300, 450, 600 MHz: thresholds in half-percent of the period.
  data.stepping.engineClocks[0] = 30000;
  data.stepping.engineClocks[1] = 45000;
  data.stepping.engineClocks[2] = 60000;
  ASSERT_EQ(KhwTX1x_InitThresholds(hwMgr_), KT_Result_OK);
  EXPECT_EQ(data.stepping.raisingThresholds[0], 26);
  EXPECT_EQ(data.stepping.raisingThresholds[1], 63);
  EXPECT_EQ(data.stepping.raisingThresholds[2], 100);
  EXPECT_EQ(data.stepping.loweringThresholds[1], 15);
  EXPECT_EQ(data.stepping.loweringThresholds[2], 43);
  Run(TF_KhwTX1x_ProgramThresholds);
  EXPECT_EQ(Read(0x790), 26u * 16875 / 200 | (63u * 16875 / 200) << 16);
  EXPECT_EQ(Read(0x794), 43u * 16875 / 200 | (15u * 16875 / 200) << 16);

  // A zero engine clock leaves the thresholds alone.
  data.stepping.engineClocks[1] = 0;
  EXPECT_EQ(KhwTX1x_InitThresholds(hwMgr_), KT_Result_OK);
  EXPECT_EQ(data.stepping.raisingThresholds[0], 26);

  // Registry units only the field bounds: a thermal-protect unit of 20 is written as given.
  data.tuning[KhwTX1xTuning_ThermalProtectUnit] = 20;
  data.tuning[KhwTX1xTuning_FreqChangeTimeoutUnit] = 31;
  Run(TF_KhwTX1x_ProgramThermalProtection);
  Run(TF_KhwTX1x_ProgramFreqChangeTimeout);
  EXPECT_EQ(Read(0x61C), 512u | 20u << 23);
  EXPECT_EQ(Read(0x7CC), 1024u | 31u << 16);
}

TEST_F(Tx1x, SetupListProgramsLinkPowerByTheAspmCaps) {
  struct Case {
    std::vector<uint32_t> caps;
    uint32_t port;  // port register 0xA0
    uint32_t core;  // core register 0x40
  };
  const Case cases[] = {
      {{}, 0x01010000, 0x210},
      {{10}, 0x01010300, 0x210},
      {{11}, 0x4000, 0x210},
      {{36}, 0x01010000, 0x210},
      {{11, 36}, 0x6000, 0x1008},
      {{10, 11, 36}, 0x6300, 0x1008},
  };
  Start(power_test::kTx1xB);
  uint32_t* caps = hwMgr_->platformDescriptor.platformCaps;
  const auto saved = std::vector<uint32_t>(caps, caps + 2);
  for (const Case& c : cases) {
    std::copy(saved.begin(), saved.end(), caps);
    for (uint32_t cap : c.caps) KHM_SetCap(caps, cap);
    Rebuild(KhwTX1x_SetupAsicMasterTable, hwMgr_->setupAsicTable);
    WriteIndexed(0x38, 0xA0, 0x01010000);
    WriteIndexed(0x30, 0x40, 0x210);
    Write(0x618, 0);
    EXPECT_EQ(KHM_DispatchTable(hwMgr_, &hwMgr_->setupAsicTable, nullptr, nullptr), KT_Result_OK);
    EXPECT_EQ(ReadIndexed(0x38, 0xA0), c.port) << c.caps.size();
    EXPECT_EQ(ReadIndexed(0x30, 0x40), c.core) << c.caps.size();
    EXPECT_EQ(Read(0x618), 0x2u) << "general power management bit 1 in every case";
  }
  std::copy(saved.begin(), saved.end(), caps);
}

TEST_F(Tx1x, EventSourcesSelectTheThrottlingCode) {
  struct Step {
    bool enable;
    uint32_t source;
    uint32_t code;       // 0x7F0 bits 0-2
    uint32_t generalBit3;
  };
  const Step steps[] = {
      {true, 0, 2, 1}, {true, 1, 4, 1}, {false, 0, 1, 1}, {false, 1, 0, 1},
  };
  Start(power_test::kTx1xB);
  const power_test::LogMark mark;
  for (const Step& s : steps) {
    Write(0x7F0, 0);
    Write(0x618, 0);
    EXPECT_EQ(s.enable ? KHM_EnableDPMEventSource(hwMgr_, s.source) : KHM_DisableDPMEventSource(hwMgr_, s.source),
              KT_Result_OK);
    EXPECT_EQ(Read(0x7F0) & 7, s.code) << s.enable << s.source;
    EXPECT_EQ(Read(0x618) >> 3 & 1, s.generalBit3) << s.enable << s.source;
  }
  // Nothing changes: nothing is written.
  Write(0x618, 0);
  EXPECT_EQ(KHM_DisableDPMEventSource(hwMgr_, 1), KT_Result_OK);
  EXPECT_EQ(Read(0x618), 0u);
  EXPECT_EQ(KHM_EnableDPMEventSource(hwMgr_, 2), KT_Result_OK);
  EXPECT_EQ(KHM_EnableDPMEventSource(hwMgr_, 2), KT_Result_OK);
  EXPECT_TRUE(power_test::Logged(mark, "Unknown throttling event sources."));
  // With GFX clock gating (caps 20 and 25) a throttling code keeps bit 3 clear.
  KHM_SetCap(hwMgr_->platformDescriptor.platformCaps, 20);
  KHM_SetCap(hwMgr_->platformDescriptor.platformCaps, 25);
  EXPECT_EQ(KHM_DisableDPMEventSource(hwMgr_, 2), KT_Result_OK);
  Write(0x618, 1u << 3);
  EXPECT_EQ(KHM_EnableDPMEventSource(hwMgr_, 1), KT_Result_OK);
  EXPECT_EQ(Read(0x7F0) & 7, 1u);
  EXPECT_EQ(Read(0x618) >> 3 & 1, 0u);
}

TEST_F(Tx1x, BlockGatingRunsTheBlocksClockTablesOnlyWithMultimediaGating) {
  struct Case {
    uint32_t block, gate, offset, bit;
    bool set;
  };
  const Case cases[] = {
      {1, 0, 0x618, 12, true}, {1, 1, 0x618, 12, false}, {3, 2, 0x618, 13, true},
      {3, 1, 0x618, 13, false}, {2, 0, 0x7EC, 19, true}, {2, 1, 0x7EC, 19, false},
  };
  Start(power_test::kTx1xB);
  KhwTX1xPrivate& data = Private();
  // Without cap 21 the tables are empty.
  Write(0x618, 0);
  EXPECT_EQ(KHM_SetAsicBlockGating(hwMgr_, 1, 0), KT_Result_OK);
  EXPECT_EQ(Read(0x618), 0u);

  KHM_SetCap(hwMgr_->platformDescriptor.platformCaps, 21);
  for (uint32_t i = 0; i < 6; ++i) Rebuild(KhwTX1x_BlockGatingMasterTables[i], data.blockGating[i]);
  for (const Case& c : cases) {
    Write(c.offset, c.set ? 0 : ~0u);
    EXPECT_EQ(KHM_SetAsicBlockGating(hwMgr_, c.block, c.gate), KT_Result_OK);
    EXPECT_EQ(Read(c.offset), c.set ? 1u << c.bit : ~(1u << c.bit)) << c.block << " " << c.gate;
  }
  Write(0x618, 0x5A5A);
  EXPECT_EQ(KHM_SetAsicBlockGating(hwMgr_, 4, 1), KT_Result_OK);
  EXPECT_EQ(Read(0x618), 0x5A5Au);
  EXPECT_EQ(KHM_IsSafeForAsicBlock(hwMgr_, states_[0]->hardware, 9), 1);
}

// Table 60 answers post divider 7 with an odd feedback divider: every clock
// runs its VCO at 9 times the clock, through reference divider 2 + 1; above
// revision 40 the feedback divider is halved, and the step keeps its low 8
// bits.
uint32_t StepPart1(uint32_t vco) { return 0x43u | ((vco * 3 / 2700) >> 1 & 0xFF) << 8 | 2u << 16 | 192u << 19; }

TEST_F(Tx1x, EngineClockWalksStepTheVcoAndLandOnTheTarget) {
  struct Case {
    const char* name;
    uint32_t from, to, first, percent;
    std::vector<uint32_t> vcos;  // programmed from the first step on
  };
  const Case cases[] = {
      {"rising", 30000, 60000, 0, 20, {270000, 324000, 388800, 466560, 514286, 540000}},
      {"falling", 60000, 30000, 0, 20, {540000, 450000, 375000, 312500, 283500, 270000}},
      {"same clock", 45000, 45000, 3, 20, {405000, 405000}},
      {"no VCO step", 30000, 60000, 0, 0, {270000, 514286, 540000}},
  };
  Start(power_test::kTx1xB);
  KhwTX1xPrivate& data = Private();
  for (const Case& c : cases) {
    for (uint32_t n = 0; n < 20; ++n) {
      Write(0x648 + 8 * n, 0);
      Write(0x64C + 8 * n, 0);
    }
    data.vcoStepPercent = c.percent;
    uint8_t last = 0xFF;
    EXPECT_EQ(KhwTX1x_ProgramEngineClockStepping(hwMgr_, c.from, c.to, c.first, &last), KT_Result_OK);
    EXPECT_EQ(last, c.first + c.vcos.size() - 1) << c.name;
    for (uint32_t i = 0; i < c.vcos.size(); ++i) {
      const uint32_t n = c.first + i;
      EXPECT_EQ(Read(0x648 + 8 * n), StepPart1(c.vcos[i])) << c.name << " step " << n;
      EXPECT_EQ(Read(0x64C + 8 * n), 1u << 31 | 1u << 9) << c.name << " step " << n;
    }
    EXPECT_EQ(Read(0x64C + 8 * (last + 1)), 0u) << c.name;
  }

  // A 1 % step would need 70 steps: the walk keeps to the 20 registers and
  // still ends on the target after the ending step.
  data.vcoStepPercent = 1;
  uint8_t last = 0;
  EXPECT_EQ(KhwTX1x_ProgramEngineClockStepping(hwMgr_, 30000, 60000, 2, &last), KT_Result_OK);
  EXPECT_LE(last, 19);
  EXPECT_EQ(Read(0x648 + 8 * last), StepPart1(540000));
  EXPECT_EQ(Read(0x648 + 8 * (last - 1)), StepPart1(514286));
  EXPECT_EQ(KhwTX1x_ProgramEngineClockStepping(hwMgr_, 30000, 60000, 19, &last), KT_Result_OK);
  EXPECT_EQ(last, 19);
  EXPECT_EQ(Read(0x648 + 8 * 19), StepPart1(540000));
  data.vcoStepPercent = 20;

  // Steps after the first up to the count lose their valid bit.
  EXPECT_EQ(KhwTX1x_DisableEngineClockSteps(hwMgr_, 1, 4), KT_Result_OK);
  EXPECT_EQ(Read(0x64C + 8 * 1) >> 31, 1u);
  EXPECT_EQ(Read(0x64C + 8 * 2) >> 31, 0u);
  EXPECT_EQ(Read(0x64C + 8 * 3) >> 31, 0u);
  EXPECT_EQ(Read(0x64C + 8 * 4) >> 31, 1u);
}

TEST_F(Tx1x, AnUndividedStepClearsDivenAndAZeroReferenceClockWritesNoStep) {
  Start(power_test::kTx1xB);
  Write(0x648, 0x55);
  Write(0x64C, 1u << 30 | 1u << 9);
  const KhwTX1xEngineClockStep undivided = {54000, 1};
  EXPECT_EQ(KhwTX1x_ProgramEngineClockStep(hwMgr_, 0, &undivided), KT_Result_OK);
  EXPECT_EQ(Read(0x648), 0x55u | 30u << 8 | 2u << 16 | 192u << 19) << "post-divider lengths stay";
  EXPECT_EQ(Read(0x64C), 1u << 31);

  Private().referenceClock = 0;
  Write(0x650, 0);
  Write(0x654, 0);
  EXPECT_EQ(KhwTX1x_ProgramEngineClockStep(hwMgr_, 1, &undivided), KT_Result_Failed);
  EXPECT_EQ(Read(0x650), 0u);
  EXPECT_EQ(Read(0x654), 0u);
}

TEST_F(Tx1x, ProfilesShareMemoryLevelsAndVoltageStepsOfEqualLevels) {
  struct Case {
    const char* name;
    uint32_t memory[3];  // low, medium, high
    uint16_t vddc[3];
    uint8_t backBias[3];
    uint32_t cap;  // 8 memory, 6 voltage transitions disabled; 0 none
    uint8_t memoryLevel[3];  // high, medium, low profile
    uint8_t voltageStep[3];
  };
  const Case cases[] = {
      {"all differ", {40000, 60000, 80000}, {900, 1000, 1100}, {0, 0, 0}, 0, {2, 1, 0}, {2, 1, 0}},
      {"all equal", {80000, 80000, 80000}, {1100, 1100, 1100}, {1, 1, 1}, 0, {2, 2, 2}, {2, 2, 2}},
      {"low like medium", {60000, 60000, 80000}, {1000, 1000, 1100}, {0, 0, 0}, 0, {2, 1, 1}, {2, 1, 1}},
      {"back bias splits", {40000, 80000, 80000}, {1100, 1100, 1100}, {0, 1, 0}, 0, {2, 2, 0}, {2, 1, 0}},
      {"memory fixed", {40000, 60000, 80000}, {900, 1000, 1100}, {0, 0, 0}, 8, {2, 2, 2}, {2, 1, 0}},
      {"voltage fixed", {40000, 60000, 80000}, {900, 1000, 1100}, {0, 0, 0}, 6, {2, 1, 0}, {2, 2, 2}},
  };
  Start(power_test::kTx1xB);
  uint32_t* caps = hwMgr_->platformDescriptor.platformCaps;
  const std::vector<uint32_t> saved(caps, caps + 2);
  KhwTX1xStepping& stepping = Private().stepping;
  for (const Case& c : cases) {
    std::copy(saved.begin(), saved.end(), caps);
    if (c.cap != 0) KHM_SetCap(caps, c.cap);
    KhwTX1xPowerState state = Hw(states_[0]);
    KhwTX1xPerformanceLevel* levels[3] = {&state.low, &state.medium, &state.high};
    for (uint32_t i = 0; i < 3; ++i) {
      levels[i]->memoryClock = c.memory[i];
      levels[i]->vddc = c.vddc[i];
      levels[i]->flags = c.backBias[i] != 0 ? KhwTX1x_LevelFlagBackBias : 0;
    }
    EXPECT_EQ(KhwTX1x_InitEngineClockSteps(hwMgr_, &state), KT_Result_OK);
    EXPECT_EQ(KhwTX1x_InitMemoryClockLevels(hwMgr_, &state), KT_Result_OK);
    EXPECT_EQ(KhwTX1x_InitVoltageSteps(hwMgr_, &state), KT_Result_OK);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(stepping.memoryLevel[i], c.memoryLevel[i]) << c.name << " profile " << i;
      EXPECT_EQ(stepping.voltageStep[i], c.voltageStep[i]) << c.name << " profile " << i;
      EXPECT_EQ(stepping.engineStep[i], 2 - i) << c.name;
    }
    EXPECT_EQ(stepping.memoryClocks[3], c.memory[2]) << c.name;
    EXPECT_EQ(stepping.voltages[3], c.vddc[2]) << c.name;
    EXPECT_EQ(stepping.engineClocks[1], 45000u) << c.name;

    // Back bias of steps 0, 1, 2 in bits 15, 14, 13.
    Write(0x740, 0);
    EXPECT_EQ(KhwTX1x_ProgramBackBiasSteppingParametersLowestEntry(hwMgr_), KT_Result_OK);
    EXPECT_EQ(KhwTX1x_ProgramBackBiasSteppingParameters(hwMgr_), KT_Result_OK);
    EXPECT_EQ(Read(0x740), uint32_t{c.backBias[0]} << 15 | uint32_t{c.backBias[1]} << 14 |
                               uint32_t{c.backBias[2]} << 13)
        << c.name;
  }
  std::copy(saved.begin(), saved.end(), caps);
}

TEST_F(Tx1x, MemoryLevelsAndTimingFollowTheBiosAndTheMemoryConfiguration) {
  Start(power_test::kTx1xB);
  KhwTX1xStepping& stepping = Private().stepping;
  const uint32_t memory[4] = {40000, 60000, 80000, 80000};
  std::copy(memory, memory + 4, stepping.memoryClocks);
  for (uint32_t level = 0; level < 4; ++level) Write(0x6E8 + 4 * level, 1u << 31);
  EXPECT_EQ(KhwTX1x_ProgramMCLKSteppingParametersLowestEntry(hwMgr_), KT_Result_OK);
  EXPECT_EQ(KhwTX1x_ProgramMCLKSteppingParameters(hwMgr_), KT_Result_OK);
  // Table 60: reference divider 2, feedback divider 0x12D (odd), post divider 7.
  for (uint32_t level = 0; level < 4; ++level) {
    EXPECT_EQ(Read(0x6E8 + 4 * level), 1u << 31 | 1u << 28 | 2u << 20 | 0x12Du << 8 | 7u) << level;
  }
  const power_test::LogMark mark;
  stepping.memoryClocks[0] = 0;
  Write(0x6E8, 0);
  EXPECT_EQ(KhwTX1x_ProgramMCLKSteppingParametersLowestEntry(hwMgr_), KT_Result_OK);
  EXPECT_EQ(Read(0x6E8), 0u);
  EXPECT_TRUE(power_test::Logged(mark, "Lowest state memory clock is not valid."));

  struct Case {
    uint32_t reserve;  // MC_SEQ_RESERVE_M bits 0-1
    uint32_t ramcfg;   // RAMCFG bits 2-4
    uint32_t refresh;  // ARB_RFSH_RATE
  };
  // Engine clocks 300, 450, 600 MHz: the memory runs at min(600, 300 x 255 / 64)
  // = 600 MHz, ratios (600 << 6) / e; refresh ((e x 2^(r + 3) x 10) / 2^(c + 10) - 32) >> 6,
  // each byte cut to 8 bits.
  const Case cases[] = {
      {0, 0, 36u | 54u << 8 | 72u << 16 | 72u << 24},
      {3, 0, 36u | 182u << 8 | 73u << 16 | 73u << 24},
      {0, 2 << 2, 8u | 13u << 8 | 17u << 16 | 17u << 24},
  };
  stepping.engineClocks[0] = 30000;
  stepping.engineClocks[1] = 45000;
  stepping.engineClocks[2] = 60000;
  for (const Case& c : cases) {
    Write(0x2894, c.reserve);
    Write(0x2408, c.ramcfg);
    EXPECT_EQ(KhwTX1x_ProgramMemoryTimingParameters(hwMgr_), KT_Result_OK);
    EXPECT_EQ(Read(0x2424), 128u | 85u << 8 | 64u << 16 | 64u << 24);
    EXPECT_EQ(Read(0x2464), c.refresh) << c.reserve << " " << c.ramcfg;
  }
  stepping.engineClocks[1] = 0;
  Write(0x2424, 0);
  Write(0x2464, 0);
  EXPECT_EQ(KhwTX1x_ProgramMemoryTimingParameters(hwMgr_), KT_Result_OK);
  EXPECT_EQ(Read(0x2424), 0u);
  EXPECT_EQ(Read(0x2464), 0u);
}

// Revision 41's BIOS with a GPIO-controlled VDDC object from 900 mV in 25 mV
// steps (flag 1: half steps) and a command 67 that answers GPIO mask 0xF0
// and the voltage itself as the GPIO value, adding each value it gives to
// the register at 0x8514.
std::vector<uint8_t> VoltageBios(uint16_t step, uint8_t flag, uint8_t entries) {
  tools::voltage::ObjectEntry vddc{.controlId = 0x80, .baseLevel = 900, .step = step, .flag = flag};
  vddc.vids.assign(entries, 0);
  tools::BiosImageBuilder builder;
  builder.DeviceId(0x9500)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(ThreeEntryStates()))
      .DataTable(32, tools::voltage::ObjectInfoBody({vddc}))
      .CommandTable(60, power_test::ReaderCommandTables().at(60));
  constexpr uint16_t kWitness = 0x8514 / 4;
  builder.CommandTable(67, tools::qupa::CommandTable(4, 16)
                               .Switch(PS(0), Src::Byte8, {{1, "value"}, {2, "mask"}})
                               .End()
                               .Label("value")
                               .Do(Op::Move, WS(0), PS(0), Src::Word16)
                               .Do(Op::Add, Reg(kWitness), WS(0))
                               .Do(Op::Move, PS(0), WS(0))
                               .End()
                               .Label("mask")
                               .Do(Op::Move, PS(0), Imm(0xF0))
                               .End()
                               .Body());
  return builder.Build();
}

TEST_F(Tx1x, VoltageWalksStepToTheTargetAndWaitAfterEachStep) {
  struct Case {
    const char* name;
    uint16_t step;
    uint8_t flag, entries;
    uint32_t from, to;
    KT_Result result;
    uint32_t sum;    // of the voltages programmed
    uint32_t steps;  // waits of 2 ms
  };
  const Case cases[] = {
      {"rising", 25, 0, 9, 1000, 1100, KT_Result_OK, 1025 + 1050 + 1075 + 1100, 4},
      {"falling", 25, 0, 9, 1100, 1000, KT_Result_OK, 1075 + 1050 + 1025 + 1000, 4},
      // Half steps of 13 mV from 991 (1000 rounded) never meet 1100: the last step is clamped.
      {"half steps", 25, 1, 17, 1000, 1100, KT_Result_OK, 8 * 991 + 13 * 36 + 1100, 9},
      {"same voltage", 25, 0, 9, 1000, 1010, KT_Result_OK, 0, 0},
      {"zero step", 0, 0, 9, 1000, 1100, KT_Result_Failed, 0, 0},
  };
  Start(power_test::kTx1xB);
  Private().tuning[KhwTX1xTuning_VoltageResponseDelay] = 1500;
  for (const Case& c : cases) {
    bios_.reset();
    bios_.emplace(slot_, VoltageBios(c.step, c.flag, c.entries));
    Write(0x8514, 0);
    const uint64_t start = Machine().clock().Now();
    EXPECT_EQ(KhwTX1x_StepVoltage(hwMgr_, c.from, c.to), c.result) << c.name;
    const uint64_t elapsed = Machine().clock().Now() - start;
    EXPECT_EQ(Read(0x8514), c.sum) << c.name;
    EXPECT_GE(elapsed, sim::Milliseconds(2 * c.steps)) << c.name;
    EXPECT_LT(elapsed, sim::Milliseconds(2 * c.steps + 1)) << c.name;
  }

  // The pads the four steps' patterns use.
  bios_.reset();
  bios_.emplace(slot_, VoltageBios(25, 0, 9));
  EXPECT_EQ(KhwTX1x_GetMasterVoltageMask(hwMgr_), 0xF0u);
}

// Revision 41's BIOS with spread-spectrum assignments for VCOs up to 6 GHz.
std::vector<uint8_t> SpreadSpectrumBios(uint16_t rate, uint8_t mode) {
  return tools::BiosImageBuilder()
      .DeviceId(0x9500)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(ThreeEntryStates()))
      .DataTable(26,
                 SpreadSpectrumBody({{.targetClock = 600000, .percentage = 50, .rate = rate, .clockId = 2, .mode = mode},
                                     {.targetClock = 600000, .percentage = 40, .rate = rate, .clockId = 1, .mode = mode}}))
      .CommandTable(60, power_test::ReaderCommandTables().at(60))
      .Build();
}

TEST_F(Tx1x, SpreadSpectrumFieldsFollowTheVcoAndStayOffWithoutADivisor) {
  // Table 60: feedback divider 0x12D, reference divider 2: VCO (0x12C << 1) x
  // 2700 / 3 = 540000, fref 900. High field (600^2 x pct x rate x 4) /
  // ((540000 x 10 / 2048) x 5375); low field ((900 x 10) / (2 x rate) - 1) >> 2.
  const auto fields = [](uint32_t percentage, uint32_t rate) {
    const uint32_t high = 600u * 600 * (percentage * rate) * 4 / (5400000u / 2048 * 5375);
    const uint32_t low = (9000 / (2 * rate) - 1) >> 2;
    return high << 11 | low << 3 | 1;
  };
  struct Case {
    const char* name;
    uint16_t rate;
    bool engineCap, memoryCap;
    uint32_t engine;  // 0x208 + profile for low, medium, high
    uint32_t memory;  // 0x20C
  };
  const Case cases[] = {
      {"both", 30, true, true, fields(50, 30), fields(40, 30)},
      {"no caps", 30, false, false, 0, 0},
      {"zero rate", 0, true, true, 0, 0},
  };
  Start(power_test::kTx1xB);
  uint32_t* caps = hwMgr_->platformDescriptor.platformCaps;
  const std::vector<uint32_t> saved(caps, caps + 2);
  KhwTX1xStepping& stepping = Private().stepping;
  stepping.engineClocks[0] = 30000;
  stepping.engineClocks[1] = 45000;
  stepping.engineClocks[2] = 60000;
  const uint32_t memory[4] = {40000, 60000, 80000, 80000};
  std::copy(memory, memory + 4, stepping.memoryClocks);
  const uint8_t levels[3] = {2, 1, 0};
  std::copy(levels, levels + 3, stepping.memoryLevel);
  for (const Case& c : cases) {
    bios_.reset();
    bios_.emplace(slot_, SpreadSpectrumBios(c.rate, 0));
    std::copy(saved.begin(), saved.end(), caps);
    if (c.engineCap) KHM_SetCap(caps, 28);
    if (c.memoryCap) KHM_SetCap(caps, 27);
    for (uint32_t offset : {0x820u, 0x824u, 0x828u, 0x830u}) Write(offset, 1);
    KhwTX1x_ProgramEngineSpreadSpectrumMediumHigh(hwMgr_);
    KhwTX1x_ProgramEngineSpreadSpectrumLow(hwMgr_);
    EXPECT_EQ(KhwTX1x_ProgramMCLKSpreadSpectrumParameters(hwMgr_), KT_Result_OK);
    for (uint32_t profile = 0; profile < 3; ++profile) {
      EXPECT_EQ(Read(0x820 + 4 * profile), c.engine) << c.name << " profile " << profile;
    }
    EXPECT_EQ(Read(0x830), c.memory) << c.name;
  }

  Write(0x618, 0);
  Run(TF_KhwTX1x_EnableEngineSpreadSpectrum);
  EXPECT_EQ(Read(0x618), 1u << 21);
  Run(TF_KhwTX1x_DisableSpreadSpectrum);
  EXPECT_EQ(Read(0x618), 0u);
  std::copy(saved.begin(), saved.end(), caps);
}

TEST_F(Tx1x, AStateFillsTheSteppingBlockAndWalksLowToMediumToHigh) {
  Start(power_test::kTx1xB);
  // 300 -> 450 MHz: VCO 270000, 324000, 388800, then 405000 (the ending
  // step would not pass 388800); 450 -> 600 MHz from there: 486000, the
  // ending 514286, then 540000.
  const std::vector<uint32_t> vcos = {270000, 324000, 388800, 405000, 486000, 514286, 540000};
  Run(TF_KhwTX1x_InitSteppingFromState, states_[0]->hardware);
  Run(TF_KhwTX1x_ProgramEngineSteps, states_[0]->hardware);
  const KhwTX1xStepping& stepping = Private().stepping;
  EXPECT_EQ(stepping.engineStep[0], 6);
  EXPECT_EQ(stepping.engineStep[1], 3);
  EXPECT_EQ(stepping.engineStep[2], 0);
  for (uint32_t n = 0; n < vcos.size(); ++n) EXPECT_EQ(Read(0x648 + 8 * n), StepPart1(vcos[n])) << n;
  EXPECT_EQ(stepping.raisingThresholds[0], 26);
  EXPECT_EQ(stepping.loweringThresholds[2], 43);
  EXPECT_EQ(TF_KhwTX1x_ProgramEngineSteps(hwMgr_, nullptr, nullptr, nullptr, KT_Result_OK), KT_Result_Failed);

  // Only steps 1 and 2 lie between the low step and the medium one.
  Run(TF_KhwTX1x_DisableTransitionEngineSteps, nullptr);
  EXPECT_EQ(Read(0x64C + 8 * 1) >> 31, 0u);
  EXPECT_EQ(Read(0x64C + 8 * 2) >> 31, 0u);
  EXPECT_EQ(Read(0x64C + 8 * 3) >> 31, 1u);
}

// Two states of revision 41 with GPIO voltage (a 25 mV VDDC object from 900
// mV), back bias and voltage stepping in the platform flags, spread spectrum
// and PCI Express gen 2 on the low level of the second state only.
// State 0: 300/450/600 MHz engine, 400/600/800 MHz memory, 1000/1050/1150 mV.
// State 1: 200/300/450 MHz engine, 300/400/600 MHz memory, 1100/1100/1150 mV,
// its low level with back bias.
constexpr uint32_t kVoltageMask = 0xF0;
uint32_t GpioValue(uint16_t millivolts) { return (millivolts - 900u) / 25 << 4 & kVoltageMask; }

std::vector<uint8_t> SwitchingBios() {
  KinetraTable table;
  table.states = {{0, 0, 1, 2}, {1, 3, 4, 5}};
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000, .flags = 0},
                      {.engineClock = 45000, .memoryClock = 60000, .vddc = 1050, .flags = 0},
                      {.engineClock = 60000, .memoryClock = 80000, .vddc = 1150, .flags = 0},
                      {.engineClock = 20000, .memoryClock = 30000, .vddc = 1100, .flags = 1 | 4},
                      {.engineClock = 30000, .memoryClock = 40000, .vddc = 1100, .flags = 0},
                      {.engineClock = 45000, .memoryClock = 60000, .vddc = 1150, .flags = 0}};
  table.nonClocks = {{.classification = 5}, {.classification = 1}};
  table.platformFlags = 1 | 1 << 7;  // back bias, voltage stepping
  tools::voltage::ObjectEntry vddc{.controlId = 0x80, .baseLevel = 900, .step = 25};
  vddc.vids.assign(12, 0);
  std::vector<tools::voltage::GpioVoltage> voltages;
  for (uint16_t mv = 900; mv <= 1175; mv += 25) voltages.push_back({mv, GpioValue(mv), kVoltageMask});
  tools::BiosImageBuilder builder;
  builder.DeviceId(0x9500)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(table))
      .DataTable(26, SpreadSpectrumBody({{.targetClock = 600000, .percentage = 50, .rate = 30, .clockId = 2},
                                         {.targetClock = 600000, .percentage = 40, .rate = 30, .clockId = 1}}))
      .DataTable(32, tools::voltage::ObjectInfoBody({vddc}))
      .CommandTable(60, power_test::ReaderCommandTables().at(60));
  builder.CommandTable(67, tools::voltage::GpioVoltageTableBody(voltages, 0x8514 / 4));
  return builder.Build();
}

TEST_F(Tx1x, EnablingAndSwitchingProgramTheNewStateBehindTheLowProfile) {
  Start(power_test::kTx1xB, SwitchingBios());
  ASSERT_EQ(states_.size(), 2u);
  const uint32_t* caps = hwMgr_->platformDescriptor.platformCaps;
  for (uint32_t cap : {16u, 27u, 28u, 29u, 30u}) ASSERT_TRUE(KHM_CapEnabled(caps, cap)) << cap;
  ASSERT_EQ(Private().voltageControlledByGPIO, 1);
  // A chip with DPM off, its step and profile registers clear.
  Write(0x618, 0);
  for (uint32_t offset = 0x648; offset < 0x6F8; offset += 4) Write(offset, 0);
  for (uint32_t offset = 0x6FC; offset <= 0x708; offset += 4) Write(offset, 0);
  for (uint32_t offset : {0x710u, 0x718u, 0x71Cu, 0x720u, 0x724u, 0x740u, 0x2408u, 0x2894u}) Write(offset, 0);
  sim::DpmBlock& dpm = *dynamic_cast<sim::ChipTalmo&>(
                            *dynamic_cast<sim::Adapter&>(*Machine().pci().Find(1, slot_ << 3)).chip())
                            .dpm();

  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  // 300 -> 450 -> 600 MHz rising by 20 % of the VCO (post divider 9).
  const uint32_t enabledSteps[] = {270000, 324000, 388800, 405000, 486000, 514286, 540000};
  for (uint32_t n = 0; n < 7; ++n) EXPECT_EQ(Read(0x648 + 8 * n), StepPart1(enabledSteps[n])) << n;
  EXPECT_EQ(Read(0x618) & 1, 1u) << "DPM runs";
  EXPECT_EQ(Read(0x710), kVoltageMask);

  Write(0x8514, 0);
  Machine().memory_log().Clear();
  Machine().memory_log().Enable(true);
  ASSERT_EQ(KHM_SetPowerState(hwMgr_, states_[0]->hardware, states_[1]->hardware), KT_Result_OK);
  Machine().memory_log().Enable(false);

  // The low profile is reached (target and current 0) before any step
  // register is written; the low levels' gen-2 flags differ, so the link
  // speed changes once (one port write with bit 7).
  const uint64_t base = power_test::RegisterBase(slot_);
  bool inLow = false;
  bool stepWritten = false;
  int speedRequests = 0;
  for (const sim::Access& access : Machine().memory_log().entries()) {
    const bool read = access.kind == sim::Access::Kind::MemoryRead;
    if (read && access.address == base + 0x70C && (access.value & 0xF) == 0) inLow = true;
    if (!read && access.address >= base + 0x648 && access.address < base + 0x6E8 && !stepWritten) {
      stepWritten = true;
      EXPECT_TRUE(inLow) << "a step written before the low profile was reached";
    }
    speedRequests += !read && access.address == base + 0x3C && (access.value & 0x80) != 0;
  }
  EXPECT_TRUE(stepWritten);
  EXPECT_EQ(speedRequests, 1);
  Machine().memory_log().Clear();

  // Transition 300 -> 200 MHz fell through 225000 and 187500 to 180000 at
  // steps 0-3; the new state's walk 200 -> 300 -> 450 MHz rises over them.
  const uint32_t steps[] = {180000, 216000, 259200, 270000, 324000, 388800, 405000};
  for (uint32_t n = 0; n < 20; ++n) {
    const bool used = n < 7;
    EXPECT_EQ(Read(0x648 + 8 * n), used ? StepPart1(steps[n]) : 0u) << n;
    EXPECT_EQ(Read(0x64C + 8 * n), used ? 1u << 31 | 1u << 9 : 0u) << n;
  }
  // Memory levels 0-3 for 300, 400, 600, 600 MHz (table 60: one divider set).
  for (uint32_t level = 0; level < 4; ++level) {
    EXPECT_EQ(Read(0x6E8 + 4 * level), 1u << 28 | 2u << 20 | 0x12Du << 8 | 7u) << level;
  }
  // Profiles low, medium, high: voltage step, memory level, engine step,
  // bit 11 (high), bit 12 (gen 2 of state 1's levels) and enabled.
  EXPECT_EQ(Read(0x708), 0u | 0 << 2 | 0 << 4 | 1u << 12 | 1u << 10);
  EXPECT_EQ(Read(0x704), 1u | 1 << 2 | 3 << 4 | 0u << 12 | 1u << 10);
  EXPECT_EQ(Read(0x700), 2u | 2 << 2 | 6 << 4 | 1u << 11 | 0u << 12 | 1u << 10);
  // Voltage steps 0-3 at 1100, 1100, 1150, 1150 mV (registers from step 3
  // down); the switch raised step 3 through 1025-1100 mV.
  EXPECT_EQ(Read(0x724), GpioValue(1100));
  EXPECT_EQ(Read(0x720), GpioValue(1100));
  EXPECT_EQ(Read(0x71C), GpioValue(1150));
  EXPECT_EQ(Read(0x718), GpioValue(1150));
  // Back bias of voltage step 0 (bit 15) and the switch (bit 17: the low
  // levels do not both have it); bits 10 and 18 restored.
  EXPECT_EQ(Read(0x740) >> 13 & 7, 4u);
  EXPECT_EQ(Read(0x618) >> 17 & 1, 0u);
  EXPECT_EQ(Read(0x618) >> 10 & 1, 1u);
  EXPECT_EQ(Read(0x618) >> 18 & 1, 1u);
  // Spread spectrum of the 540 MHz VCO (feedback 0x12C << 1, fref 900).
  const auto fields = [](uint32_t percentage) {
    const uint32_t high = 600u * 600 * (percentage * 30) * 4 / (5400000u / 2048 * 5375);
    return high << 11 | ((9000 / 60 - 1) >> 2) << 3 | 1;
  };
  for (uint32_t profile = 0; profile < 3; ++profile) EXPECT_EQ(Read(0x820 + 4 * profile), fields(50)) << profile;
  EXPECT_EQ(Read(0x830), fields(40));
  // Memory at min(450, 200 x 255 / 64) MHz: ratios (450 << 6) / e; refresh
  // ((e x 8 x 10) / 1024 - 32) >> 6.
  EXPECT_EQ(Read(0x2424), 144u | 96u << 8 | 64u << 16 | 64u << 24);
  EXPECT_EQ(Read(0x2464), 23u | 36u << 8 | 54u << 16 | 54u << 24);
  // Thresholds of 200/300 MHz (raising 26 %, lowering 15 %) and 300/450 MHz
  // (65 %, 40 %) in the 16875-tick period.
  EXPECT_EQ(Read(0x790), 26u * 16875 / 200 | (65u * 16875 / 200) << 16);
  EXPECT_EQ(Read(0x794), 40u * 16875 / 200 | (15u * 16875 / 200) << 16);
  EXPECT_EQ(Read(0x74C), 0xC003u) << "voting rights";

  // At 50 % activity the chip settles in the medium profile: engine step 3,
  // memory level 1, voltage step 1 with its 1100 mV pattern. The link has
  // trained at 5 GT/s (bit 0 set again, no request, not busy).
  Machine().clock().Advance(sim::Milliseconds(20));
  EXPECT_EQ(ReadIndexed(0x38, 0xA4) & 0x3881, 0x1001u);
  KHM_BusParameters bus{};
  ASSERT_EQ(KHM_GetBusParameters(hwMgr_, &bus), KT_Result_OK);
  EXPECT_EQ(bus.busSpeed, 5000u);
  EXPECT_EQ(dpm.CurrentProfile(), 1u);
  EXPECT_EQ(dpm.EngineStep(), 3u);
  EXPECT_EQ(dpm.MemoryLevel(), 1u);
  EXPECT_EQ(dpm.VoltageStep(), 1u);
  EXPECT_EQ(dpm.VidPattern(), uint64_t{GpioValue(1100)});

  ASSERT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, states_[1]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x618) & 1, 0u);
}

// Port writes with bit 7 (a speed change request) while the function runs.
int SpeedRequests(Slot slot, const std::function<void()>& run) {
  Machine().memory_log().Clear();
  Machine().memory_log().Enable(true);
  run();
  Machine().memory_log().Enable(false);
  int requests = 0;
  for (const sim::Access& access : Machine().memory_log().entries()) {
    requests += access.kind == sim::Access::Kind::MemoryWrite &&
                access.address == power_test::RegisterBase(slot) + 0x3C && (access.value & 0x80) != 0;
  }
  Machine().memory_log().Clear();
  return requests;
}

TEST_F(Tx1x, ASwitchChangesTheLinkSpeedOnlyWhenTheLowLevelsGen2FlagsDiffer) {
  Start(power_test::kTx1xB, SwitchingBios());
  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[1]->hardware), KT_Result_OK);
  EXPECT_EQ(SpeedRequests(slot_,
                          [this] {
                            EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[1]->hardware, states_[1]->hardware),
                                      KT_Result_OK);
                          }),
            0);
  EXPECT_EQ(SpeedRequests(slot_,
                          [this] {
                            EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[1]->hardware, states_[0]->hardware),
                                      KT_Result_OK);
                          }),
            1);
}

TEST_F(Tx1x, AStuckProfileAndALinkThatNeverTrainsEndTheirWaitsAfterASecond) {
  Start(power_test::kTx1xFaults, SwitchingBios());
  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  // The speed handshake waits on a busy bit that stays set, then the chip
  // never leaves the low profile: two waits of 1 s, the switch goes on.
  const uint64_t start = Machine().clock().Now();
  EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[0]->hardware, states_[1]->hardware), KT_Result_OK);
  const uint64_t elapsed = Machine().clock().Now() - start;
  EXPECT_GE(elapsed, sim::Milliseconds(2000));
  EXPECT_LT(elapsed, sim::Milliseconds(2200));
  EXPECT_EQ(ReadIndexed(0x38, 0xA4) & 0x800, 0x800u);
  EXPECT_EQ(Read(0x700) & 0x1F0, 6u << 4) << "the new state is programmed all the same";
}

TEST_F(Tx1x, ALaneWidthChangeWaitsUntilTheChipAnswersAgain) {
  Start(power_test::kTx1xB);
  Machine().memory_log().Clear();
  Machine().memory_log().Enable(true);
  EXPECT_EQ(KHM_SetPCIeLaneWidth(hwMgr_, 8), KT_Result_OK);
  Machine().memory_log().Enable(false);
  // The 2 ms retrain: 0x1C3 reads all ones, polled each millisecond, until
  // the link is back.
  const uint64_t profileIndex = power_test::RegisterBase(slot_) + 0x70C;
  std::vector<uint32_t> reads;
  for (const sim::Access& access : Machine().memory_log().entries()) {
    if (access.kind == sim::Access::Kind::MemoryRead && access.address == profileIndex) reads.push_back(access.value);
  }
  Machine().memory_log().Clear();
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads.front(), 0xFFFFFFFFu);
  EXPECT_NE(reads.back(), 0xFFFFFFFFu);
  const auto allOnes = std::count(reads.begin(), reads.end(), 0xFFFFFFFFu);
  EXPECT_GE(allOnes, 2);
  EXPECT_LE(allOnes, 4);
  EXPECT_EQ(KHM_GetPCIeLaneWidth(hwMgr_), 8u);
  EXPECT_EQ(KHM_SetPCIeLaneWidth(hwMgr_, 16), KT_Result_OK);
  EXPECT_NE(Read(0x70C), 0xFFFFFFFFu);
}

// Profiles 0-2 enabled (bit 10 of 0x708, 0x704, 0x700) as a mask.
uint32_t EnabledProfiles(const std::function<uint32_t(uint32_t)>& read) {
  uint32_t mask = 0;
  for (uint32_t p = 0; p < 3; ++p) mask |= (read(0x708 - 4 * p) >> 10 & 1) << p;
  return mask;
}

TEST_F(Tx1x, RestrictionsLeaveTheirProfilesEnabledAndASwitchKeepsTheLowOne) {
  struct Case {
    uint32_t restriction;
    uint32_t restricted;  // profiles enabled after the restrict list
    uint32_t switched;    // and after a following state switch
  };
  const Case cases[] = {{0, 0b111, 0b111}, {1, 0b011, 0b011}, {2, 0b001, 0b001}, {3, 0b100, 0b101},
                        {4, 0b001, 0b001}};
  Start(power_test::kTx1xB, SwitchingBios());
  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  const auto read = [this](uint32_t offset) { return Read(offset); };
  for (const Case& c : cases) {
    EXPECT_EQ(KHM_RestrictPerformanceLevels(hwMgr_, c.restriction), KT_Result_OK) << c.restriction;
    EXPECT_EQ(EnabledProfiles(read), c.restricted) << c.restriction;
    EXPECT_EQ(Read(0x74C), 0xC003u) << c.restriction;
    EXPECT_EQ(KHM_SetPowerState(hwMgr_, states_[0]->hardware, states_[1]->hardware), KT_Result_OK);
    EXPECT_EQ(EnabledProfiles(read), c.switched) << c.restriction;
  }
  KHM_RestrictPerformanceLevels(hwMgr_, 0);
  ASSERT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, states_[1]->hardware), KT_Result_OK);
}

TEST_F(Tx1x, DisplayGapFollowsTheEnabledCrtcAndEnablingTwiceEndsAtOnce) {
  struct Case {
    uint32_t d1, d2;  // CRTC control bit 0
    uint32_t gap;     // 0x7DC bits 24-27
  };
  const Case cases[] = {{1, 0, 1 | 3 << 2}, {1, 1, 1 | 3 << 2}, {0, 1, 3 | 1 << 2}, {0, 0, 3 | 3 << 2}};
  Start(power_test::kTx1xB, SwitchingBios());
  for (const Case& c : cases) {
    Write(0x6080, c.d1);
    Write(0x6880, c.d2);
    Write(0x7DC, 0x12345678);
    // The host has no display bitmap: the list fails yet programs the gap.
    EXPECT_EQ(KHM_DisplayConfigurationChanged(hwMgr_), KT_Result_Failed);
    EXPECT_EQ(Read(0x7DC), (0x12345678u & ~0x0F000000u) | c.gap << 24) << c.d1 << c.d2;
  }
  Write(0x6080, 0);
  Write(0x6880, 0);

  ASSERT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x7DC), 0x0F73FFF0u);
  EXPECT_EQ(Read(0x624) >> 25 & 1, 1u) << "display gap on";
  Write(0x74C, 0);
  EXPECT_EQ(KHM_EnableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x74C), 0u) << "DPM already runs: nothing programmed";
  ASSERT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x624) >> 25 & 1, 0u) << "display gap off";
  EXPECT_EQ(Read(0x74C), 0u);
  Write(0x790, 0x1234);
  EXPECT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, states_[0]->hardware), KT_Result_OK);
  EXPECT_EQ(Read(0x790), 0x1234u) << "DPM already off: nothing reset";
}

}  // namespace
