// The TX1x back end on talmo adapters of revision 0 (0x94C0, one clock-info
// entry per state) and 41 (0x9500, three) through the KT_ and KHM_ entry
// points and the device-library host; its current profile and activity come
// from the chip's DPM block, its CTF and DC mode from the board's pads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "PowerBoard.h"
#include "ReaderBios.h"
#include "power/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/KhwTX1x.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaDataTables.h"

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

std::vector<uint8_t> Bios(uint16_t device, const KinetraTable& states) {
  return tools::BiosImageBuilder()
      .DeviceId(device)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(states))
      .Build();
}

class Tx1x : public ::testing::Test {
 protected:
  void Start(Slot slot) {
    slot_ = slot;
    bios_.emplace(slot, slot == power_test::kTx1x ? Bios(0x94C0, OneEntryStates()) : Bios(0x9500, ThreeEntryStates()));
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
    EXPECT_EQ(KHM_RegisterCTFInterrupt(hwMgr_, 1, 2), KT_Result_OK);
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

}  // namespace
