// The TX1x stepping table functions (KhwTX1xSteppingTables.cpp): a state
// into the stepping block and the engine steps from low to high.

#include <gtest/gtest.h>

#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/Tx1xFixture.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "power/backends/tx1x/KhwTX1xSteppingTables.h"
#include "tools/QupaAssembler.h"

namespace {

using namespace power_test::tx1x;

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

}  // namespace
