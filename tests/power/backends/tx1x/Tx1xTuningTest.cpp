// The TX1x DPM tuning (KhwTX1xTuning.cpp): the value-and-unit encoding and
// the thresholds, the enable-list and setup-list functions, the DPM event
// sources and the block clock gating.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/Tx1xFixture.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "power/backends/tx1x/KhwTX1xTuning.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace {

using namespace power_test::tx1x;

TEST_F(Tx1x, ValueAndUnitScalingAndThresholdArithmetic) {
  Start(power_test::kTx1xB);
  const power_test::LogMark mark;
  struct UnitCase {
    uint32_t interval, referenceClock, period, unit;
  };
  // Ticks are interval x referenceClock / 100, and the unit is the smallest power of 4 that brings
  // them under 0x10000. For example, 1000000 x 10000 / 100 = 100000000 ticks: unit 5 gives 97656,
  // which is too large, and unit 6 gives 24414.
  for (const UnitCase& c : {UnitCase{10000, 2700, 16875, 2}, UnitCase{0, 2700, 0, 0}, UnitCase{100, 2700, 2700, 0},
                            UnitCase{1000000, 10000, 24414, 6}}) {
    // Both outputs are preset to 9, so the zero case shows that they are overwritten with 0 rather
    // than left alone.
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
    // Values divide by 4^unit and round up: 101 / 4 = 25.25, which becomes 26.
    EXPECT_EQ(KhwTX1x_ScaleToUnit(nullptr, c.value, c.unit), c.scaled) << c.value << " " << c.unit;
  }
  // 4^15 = 2^30 is the largest result. Unit 40 is clamped to it and logs the message checked
  // below.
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
    // Outputs are preset to 7, so the zero-lower case shows that they are left unwritten.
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
  // Each field holds table 60's reference divider 2, plus one.
  EXPECT_EQ(data.engineReferenceDividerPlus1, 3u);
  EXPECT_EQ(data.memoryReferenceDividerPlus1, 3u);
  EXPECT_EQ(data.referenceClock, 2700u);
  // This works out to 192.
  EXPECT_EQ(data.spllStepTimeInUnits, 4096u * 3 / 64);
  EXPECT_EQ(data.upTrendCoefficients[0], 36u);
  EXPECT_EQ(data.downTrendCoefficients[14], 34u);
  data.tuning[KhwTX1xTuning_VoltageResponseDelay] = 200;
  data.tuning[KhwTX1xTuning_BackbiasResponseDelay] = 1000;

  // Each enable-list function runs once, in this order, against the defaults and the two delays
  // set above.
  for (KHM_TableFunction f : {TF_KhwTX1x_ProgramMPLLTime, TF_KhwTX1x_ProgramBusySampling,
                              TF_KhwTX1x_ProgramGfxIdleThreshold, TF_KhwTX1x_ProgramTrendFilter,
                              TF_KhwTX1x_ProgramThermalProtection, TF_KhwTX1x_ProgramStaticScreen,
                              TF_KhwTX1x_ProgramFreqChangeTimeout, TF_KhwTX1x_ProgramRamps,
                              TF_KhwTX1x_ProgramVoltageResponseTime, TF_KhwTX1x_ProgramSPLLStepUnit}) {
    Run(f);
  }
  EXPECT_EQ(Read(0x634), 300u | 150u << 16) << "MPLL lock x divider, reset";
  // This matches the value-and-unit case: 270000 ticks, shown as 16875 in unit 2.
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
  // The engine clocks 300, 450 and 600 MHz give raising thresholds 26, 63 and 100 and lowering
  // thresholds 15 and 43.
  ASSERT_EQ(KhwTX1x_InitThresholds(hwMgr_), KT_Result_OK);
  EXPECT_EQ(data.stepping.raisingThresholds[0], 26);
  EXPECT_EQ(data.stepping.raisingThresholds[1], 63);
  EXPECT_EQ(data.stepping.raisingThresholds[2], 100);
  EXPECT_EQ(data.stepping.loweringThresholds[1], 15);
  EXPECT_EQ(data.stepping.loweringThresholds[2], 43);
  Run(TF_KhwTX1x_ProgramThresholds);
  // Each threshold is scaled into the 16875-tick period. For example, 26 x 16875 / 200 = 2193 in
  // the low half, and raising[1] fills the high half.
  EXPECT_EQ(Read(0x790), 26u * 16875 / 200 | (63u * 16875 / 200) << 16);
  // The lowering register puts the higher pair's value (43) low and the lower pair's value (15)
  // high.
  EXPECT_EQ(Read(0x794), 43u * 16875 / 200 | (15u * 16875 / 200) << 16);

  // A zero engine clock leaves the thresholds alone.
  data.stepping.engineClocks[1] = 0;
  // A zero clock still returns OK but leaves the earlier thresholds in place.
  EXPECT_EQ(KhwTX1x_InitThresholds(hwMgr_), KT_Result_OK);
  EXPECT_EQ(data.stepping.raisingThresholds[0], 26);

  // Registry units only the field bounds: a thermal-protect unit of 20 is written as given.
  data.tuning[KhwTX1xTuning_ThermalProtectUnit] = 20;
  data.tuning[KhwTX1xTuning_FreqChangeTimeoutUnit] = 31;
  Run(TF_KhwTX1x_ProgramThermalProtection);
  Run(TF_KhwTX1x_ProgramFreqChangeTimeout);
  // The unit lands in bits 23 and up for thermal protection, and in bits 16 and up for the
  // timeout.
  EXPECT_EQ(Read(0x61C), 512u | 20u << 23);
  EXPECT_EQ(Read(0x7CC), 1024u | 31u << 16);
}

TEST_F(Tx1x, SetupListProgramsLinkPowerByTheAspmCaps) {
  struct Case {
    std::vector<uint32_t> caps;
    uint32_t port;  // port register 0xA0
    uint32_t core;  // core register 0x40
  };
  // With no caps, the registers keep the presets written below. Cap 10 adds 0x300 to the port
  // register. Cap 11 replaces the port value. The core register changes only when caps 11 and 36
  // are both set.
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
    // The setup table is rebuilt after the caps change, because its contents follow the caps in
    // force at build time.
    Rebuild(KhwTX1x_SetupAsicMasterTable, hwMgr_->setupAsicTable);
    // The presets give every case the same starting registers, so each expected value comes from
    // this case's caps alone.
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
  // The driver tracks the enabled sources across steps, even though the registers are cleared each
  // time. Source 0 gives code 2, adding source 1 gives 4, dropping source 0 leaves 1, and dropping
  // source 1 gives 0.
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
  // Source 1 is already disabled, so 0x618 stays unwritten.
  EXPECT_EQ(KHM_DisableDPMEventSource(hwMgr_, 1), KT_Result_OK);
  EXPECT_EQ(Read(0x618), 0u);
  // Source 2 is unknown: each call still returns OK and logs the message.
  EXPECT_EQ(KHM_EnableDPMEventSource(hwMgr_, 2), KT_Result_OK);
  EXPECT_EQ(KHM_EnableDPMEventSource(hwMgr_, 2), KT_Result_OK);
  EXPECT_TRUE(power_test::Logged(mark, "Unknown throttling event sources."));
  // With GFX clock gating (caps 20 and 25) a throttling code keeps bit 3 clear.
  KHM_SetCap(hwMgr_->platformDescriptor.platformCaps, 20);
  KHM_SetCap(hwMgr_->platformDescriptor.platformCaps, 25);
  EXPECT_EQ(KHM_DisableDPMEventSource(hwMgr_, 2), KT_Result_OK);
  // Bit 3 is preset, so the result shows it being cleared rather than just left unset.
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
  // Cap 21 is off when the tables are built, so the call writes nothing.
  EXPECT_EQ(KHM_SetAsicBlockGating(hwMgr_, 1, 0), KT_Result_OK);
  EXPECT_EQ(Read(0x618), 0u);

  KHM_SetCap(hwMgr_->platformDescriptor.platformCaps, 21);
  // The six tables are rebuilt so that they pick up cap 21.
  for (uint32_t i = 0; i < 6; ++i) Rebuild(KhwTX1x_BlockGatingMasterTables[i], data.blockGating[i]);
  for (const Case& c : cases) {
    // Each register is preset to the opposite of the expected result, so only the target bit can
    // change. Gate 0 sets the bit and gate 1 clears it.
    Write(c.offset, c.set ? 0 : ~0u);
    EXPECT_EQ(KHM_SetAsicBlockGating(hwMgr_, c.block, c.gate), KT_Result_OK);
    EXPECT_EQ(Read(c.offset), c.set ? 1u << c.bit : ~(1u << c.bit)) << c.block << " " << c.gate;
  }
  Write(0x618, 0x5A5A);
  // Block 4 with gate 1 leaves 0x618 untouched.
  EXPECT_EQ(KHM_SetAsicBlockGating(hwMgr_, 4, 1), KT_Result_OK);
  EXPECT_EQ(Read(0x618), 0x5A5Au);
  EXPECT_EQ(KHM_IsSafeForAsicBlock(hwMgr_, states_[0]->hardware, 9), 1);
}

}  // namespace
