// The TX1x engine-clock steps (KhwTX1xEngineSteps.cpp): the walk of the
// engine PLL's VCO from step to step.

#include <gtest/gtest.h>

#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/Tx1xFixture.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "power/backends/tx1x/KhwTX1xEngineSteps.h"
#include "tools/QupaAssembler.h"

namespace {

using namespace power_test::tx1x;

// Each case's VCOs are nine times its clocks: rising from 270000 multiplies by 1.2 per step
// (324000, 388800, 466560) until the next would pass 540000, then adds 540000 / 1.05 = 514286
// before landing; falling divides by 1.2 and adds 270000 x 1.05 = 283500.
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
    // Clears all 20 step register pairs so writes left by the previous case cannot pass for this
    // one's.
    for (uint32_t n = 0; n < 20; ++n) {
      Write(0x648 + 8 * n, 0);
      Write(0x64C + 8 * n, 0);
    }
    data.vcoStepPercent = c.percent;
    uint8_t last = 0xFF;
    EXPECT_EQ(KhwTX1x_ProgramEngineClockStepping(hwMgr_, c.from, c.to, c.first, &last), KT_Result_OK);
    // The last index counts every programmed VCO, so the same-clock case starting at 3 ends at 4.
    EXPECT_EQ(last, c.first + c.vcos.size() - 1) << c.name;
    for (uint32_t i = 0; i < c.vcos.size(); ++i) {
      const uint32_t n = c.first + i;
      EXPECT_EQ(Read(0x648 + 8 * n), StepPart1(c.vcos[i])) << c.name << " step " << n;
      EXPECT_EQ(Read(0x64C + 8 * n), 1u << 31 | 1u << 9) << c.name << " step " << n;
    }
    // The pair after the last step was cleared above and must stay zero, so nothing is written
    // past the walk's end.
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
  // From register 19 only the ending step fits, and it still holds the target VCO.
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
  // Bits 30 and 9 start set so the check below shows the undivided step leaving only bit 31.
  Write(0x64C, 1u << 30 | 1u << 9);
  const KhwTX1xEngineClockStep undivided = {54000, 1};
  EXPECT_EQ(KhwTX1x_ProgramEngineClockStep(hwMgr_, 0, &undivided), KT_Result_OK);
  EXPECT_EQ(Read(0x648), 0x55u | 30u << 8 | 2u << 16 | 192u << 19) << "post-divider lengths stay";
  EXPECT_EQ(Read(0x64C), 1u << 31);

  Private().referenceClock = 0;
  // The pair is zeroed first so any write made by the failing call would show.
  Write(0x650, 0);
  Write(0x654, 0);
  EXPECT_EQ(KhwTX1x_ProgramEngineClockStep(hwMgr_, 1, &undivided), KT_Result_Failed);
  EXPECT_EQ(Read(0x650), 0u);
  EXPECT_EQ(Read(0x654), 0u);
}

}  // namespace
