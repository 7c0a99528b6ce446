// The Quessa clock control: clock changes refused while DPM is on, clocks
// computed from the PLL registers when the video BIOS reports none, and its
// register dump.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ClockBoard.h"
#include "devlib/controls/clock/CQuessaClockControl.h"

using namespace clock_test;
using devlib::CQuessaClockControl;

namespace {

// Engine PLL: reference divider 1, post divider off, feedback 50.0.
Registers Pll(uint32_t reference, uint32_t feedback, uint32_t divider) {
  // Only these PLL registers are seeded. 0x600 and 0x608 stay fixed, so the engine reads 67500 in
  // every case, while 0x614, 0x62C and 0x61C set the memory PLL.
  return {{0x600, 0x10}, {0x608, 0xC8000}, {0x614, reference}, {0x62C, feedback}, {0x61C, divider}};
}

TEST(QuessaClockControl, ClocksTheBiosDoesNotReportComeFromThePllRegisters) {
  struct Case {
    const char* name;
    uint32_t reference;  // dword 0x185
    uint32_t feedback;   // dword 0x18B
    uint32_t divider;    // dword 0x187
    int32_t memory;
  };
  // Feedback 0x10 gives four times the reference: 10000×4 = 40000 with the 100 MHz reference, and
  // 2700×4 = 10800 with the board's 27.00 MHz. The fraction 4<<12 adds an eighth, giving 41250,
  // and the dividers cut 40000 by 8 to 5000.
  const Case cases[] = {
      {"100 MHz reference", 0x200, 0x10, 0, 40000},
      {"board reference", 0, 0x10, 0, 10800},
      {"dividers 2 and 2, final 8", 0x200, 0x10 | 16 << 7 | 1 << 17, 1 << 13, 5000},
      {"feedback fraction", 0x200, 0x10 | 4 << 12, 0, 41250},
  };
  for (const Case& c : cases) {
    ClockBoard board({"quessa", 0x9440, Pll(c.reference, c.feedback, c.divider)});
    int32_t engine = -1;
    int32_t memory = -1;
    // The BIOS clock registers are left at 0 here, so GetClocks with no flags takes the PLL path.
    EXPECT_EQ(board.device().GetClockControl()->GetClocks(&engine, &memory, 0), devlib::StatusOk) << c.name;
    EXPECT_EQ(engine, 67500) << c.name;
    EXPECT_EQ(memory, c.memory) << c.name;
  }
}

TEST(QuessaClockControl, BiosClocksReadNoPllRegister) {
  Registers registers = Pll(0, 0x10, 0);
  registers[kEngineClockRegister] = 50000;
  registers[kMemoryClockRegister] = 40000;
  ClockBoard board({"quessa", 0x9440, registers});
  board.StartLog();
  int32_t engine = 0;
  int32_t memory = 0;
  EXPECT_EQ(board.device().GetClockControl()->GetClocks(&engine, &memory, 0), devlib::StatusOk);
  EXPECT_EQ(engine, 50000);
  EXPECT_EQ(memory, 40000);
  // When the BIOS reports clocks, no PLL register is read at all.
  EXPECT_TRUE(board.Accesses({0x600, 0x604, 0x608, 0x614, 0x61C, 0x62C, 0x630}).empty());
}

TEST(QuessaClockControl, ClockChangesAreRefusedWhileDpmIsOn) {
  // 0x63C = 0x1 is what IsDPMEnabled reports as on.
  ClockBoard board({"quessa", 0x9440, {{0x63C, 0x1}}});
  auto& clock = dynamic_cast<CQuessaClockControl&>(*board.device().GetClockControl());
  EXPECT_TRUE(clock.IsDPMEnabled());
  int32_t engine = -1;
  int32_t memory = -1;
  // Even a change that asks for nothing is refused while DPM is on, and the outputs stay at -1.
  EXPECT_EQ(clock.SetClocks(0, &engine, 0, &memory, 0), devlib::StatusFail);
  EXPECT_EQ(clock.SetClocks(55000, &engine, 45000, &memory, 0), devlib::StatusFail);
  EXPECT_EQ(board.Reg(kEngineClockRegister), 0u);
  EXPECT_EQ(engine, -1);
  // Clearing 0x63C lets the same change through.
  board.Set(0x63C, 0);
  EXPECT_EQ(clock.SetClocks(55000, &engine, 45000, &memory, 0), devlib::StatusOk);
  EXPECT_EQ(board.Reg(kEngineClockRegister), 55000u);
  // Monitor control fails here, and monitor data is not supported.
  EXPECT_EQ(clock.SetCGPerfMonitorControl(2, 1), devlib::StatusFail);
  EXPECT_EQ(clock.GetCGPerfMonitorData(1, &engine), devlib::StatusNotSupported);
}

TEST(QuessaClockControl, RegisterDump) {
  ClockBoard board({"quessa", 0x9440, {{0x63C, 0x1}, {0x600, 0x10}, {0x66C, 0x8}}});
  auto& clock = dynamic_cast<CQuessaClockControl&>(*board.device().GetClockControl());
  testing_support::TempDir dir;
  EXPECT_EQ(clock.DumpRegisters((dir / "dpm.txt").string().c_str()), devlib::StatusOk);
  // Only three registers are dumped: GENERAL_PWRMGT shows 0x63C's value, and TARGET_AND_CURRENT
  // shows 0x66C's.
  EXPECT_EQ(dir.Read("dpm.txt"),
            "mmGENERAL_PWRMGT        = 0x00000001\n"
            "mmCG_SPLL_FUNC_CNTL     = 0x00000010\n"
            "mmTARGET_AND_CURRENT_PROFILE_INDEX  = 0x00000008\n");
  // The missing "no" directory makes the file unopenable, so StatusFail.
  EXPECT_EQ(clock.DumpRegisters((dir / "no" / "dpm.txt").string().c_str()), devlib::StatusFail);
}

}  // namespace
