// The TX1x voltage steps (KhwTX1xVoltageSteps.cpp): the walk of a GPIO
// controlled VDDC step by step to its target.

#include <gtest/gtest.h>

#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/Tx1xFixture.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "power/backends/tx1x/KhwTX1xVoltageSteps.h"
#include "power/backends/tx1x/KhwTX1xTuning.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/QupaDataTables.h"
#include "tools/VoltageTables.h"

namespace {

using namespace power_test::tx1x;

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

}  // namespace
