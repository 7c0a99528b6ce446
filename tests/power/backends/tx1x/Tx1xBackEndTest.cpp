// The TX1x back end's start-up and hooks (KhwTX1x.cpp) on talmo adapters of
// revision 0 and 41: its power states from the table, their comparison, the
// current settings and activity from the chip's DPM block, its CTF and DC
// mode from the board's pads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "power/support/InterruptHost.h"
#include "power/support/PowerBoard.h"
#include "power/support/Tx1xFixture.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "tools/QupaAssembler.h"

namespace {

using namespace power_test::tx1x;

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

}  // namespace
