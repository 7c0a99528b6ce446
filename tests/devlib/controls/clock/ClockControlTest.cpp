// The video-BIOS clock control on a sim adapter whose video BIOS carries
// command tables 10, 11, 47 and 48 and data table 4 from the assembler: the
// clocks set and read through the tables, the displays blanked while a table
// runs and restored after it, the flags, the default clocks, the two texts;
// and the Dorvo device, which reads no video BIOS.

#include <gtest/gtest.h>

#include <cstdio>

#include "../../devices/FamilyMachines.h"
#include "../i2c/I2CBoard.h"
#include "../../devices/ToolBoard.h"
#include "devlib/controls/clock/CQupaBIOSClockControl.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

using namespace devlib_test;
using devlib::CQupaBIOSClockControl;

namespace {

// Every test starts from the same state on the kClockBoard adapter: engine 50000, memory 40000 and
// the witness holding 0xDEAD.
class ClockControl : public ::testing::Test {
 protected:
  ClockControl() : clock_(&Device(kClockBoard)) {
    Set(kEngineClockRegister, 50000);
    Set(kMemoryClockRegister, 40000);
    Set(kBlankWitness, 0xDEAD);
  }
  uint32_t Reg(uint32_t offset) { return AdapterOf(kClockBoard).registers().Read(offset, 4); }
  void Set(uint32_t offset, uint32_t value) { AdapterOf(kClockBoard).registers().Write(offset, value, 4); }

  CQupaBIOSClockControl clock_;
};

TEST_F(ClockControl, ClocksGoThroughTheTablesWithTheDisplaysBlankedAroundTheChange) {
  struct Case {
    const char* name;
    int32_t engine;
    int32_t memory;
    uint32_t flags;
    uint32_t engineAfter;
    uint32_t memoryAfter;
    uint32_t witness;  // the display controller while table 10 ran
  };
  // Clocks are in 10 kHz units, since 60000 is shown as 600.00 MHz. "nothing asked" runs no table,
  // so the witness keeps 0xDEAD. kClockKeepMemory leaves memory at 40000. kClockUseDefaults
  // ignores the 1 and 2 passed and sets 60000 and 90000. kClockNoBlanking leaves the witness at
  // 0x1, the unblanked control value.
  const Case cases[] = {
      {"both", 55000, 45000, 0, 55000, 45000, 0x1000000},
      {"nothing asked", 0, 0, 0, 50000, 40000, 0xDEAD},
      {"memory kept", 56000, 45000, devlib::kClockKeepMemory, 56000, 40000, 0x1000000},
      {"defaults", 1, 2, devlib::kClockUseDefaults, 60000, 90000, 0x1000000},
      {"no blanking", 57000, 0, devlib::kClockNoBlanking, 57000, 40000, 0x1},
  };
  // Each case's change stays on the adapter, so the start values are restored before every case.
  for (const Case& c : cases) {
    Set(kEngineClockRegister, 50000);
    Set(kMemoryClockRegister, 40000);
    Set(kBlankWitness, 0xDEAD);
    int32_t engine = -1;
    int32_t memory = -1;
    // Outputs start at -1, which shows they are written even when nothing changes.
    EXPECT_EQ(clock_.SetClocks(c.engine, &engine, c.memory, &memory, c.flags), devlib::StatusOk) << c.name;
    EXPECT_EQ(Reg(kEngineClockRegister), c.engineAfter) << c.name;
    EXPECT_EQ(Reg(kMemoryClockRegister), c.memoryAfter) << c.name;
    EXPECT_EQ(engine, static_cast<int32_t>(c.engineAfter)) << c.name;
    EXPECT_EQ(memory, static_cast<int32_t>(c.memoryAfter)) << c.name;
    EXPECT_EQ(Reg(kBlankWitness), c.witness) << c.name;
    // Blanked or not, every case leaves the display control at 0x1.
    EXPECT_EQ(Reg(kD1CrtcControl), 0x1u) << c.name;  // restored
  }
  // The last case left the engine at 57000 and the memory at 40000, so only the engine needs
  // resetting.
  Set(kEngineClockRegister, 50000);
  int32_t engine = 0;
  int32_t memory = 0;
  // On this board, kClockDpmLevel still yields the register values read back through tables 48 and
  // 47.
  EXPECT_EQ(clock_.GetClocks(&engine, &memory, devlib::kClockDpmLevel), devlib::StatusOk);
  EXPECT_EQ(engine, 50000);
  EXPECT_EQ(memory, 40000);
  // Defaults come from data table 4, not from the clock registers.
  EXPECT_EQ(clock_.GetDefaultClocks(&engine, &memory), devlib::StatusOk);
  EXPECT_EQ(engine, 60000);
  EXPECT_EQ(memory, 90000);
}

// The expected text is built from the device's own apertures and ROM address, which is printed as
// eight hex digits.
TEST_F(ClockControl, InformationTexts) {
  devlib::CGraphicsDevice& device = Device(kClockBoard);
  char adapter[256];
  std::snprintf(adapter, sizeof adapter,
                "ASIC DeviceID\t= 0x9402\nMemory Aperture\t= 0x%X\nRegister Aperture\t= 0x%X\n"
                "IO Base Address  \t= 0x%X\nROM Segment\t= 0x%08X\n",
                static_cast<uint32_t>(device.GetMemoryBase()), RegisterBase(kClockBoard), device.GetIOBase(),
                static_cast<uint32_t>(device.GetRomImageAddress()));
  EXPECT_STREQ(clock_.GetAdapterInfoText(), adapter);
  // The current clocks 500.00 and 400.00 MHz are the fixture's 50000 and 40000 divided by 100.
  EXPECT_STREQ(clock_.GetClockInfoText(),
               "General Clock info :\n"
               "\tMemory Clock Setting\t:  900.00 MHz\t\tCurrently set to :   400.00 MHz\t\n"
               "\tEngine Clock Setting\t:  600.00 MHz\t\tCurrently set to :   500.00 MHz\t\n"
               "\nMemory Clock info :\n"
               "\tReference frequency\t:  27.00 MHz\n"
               "\tReference divider\t\t:  0x0001\n"
               "\tFeedback divider\t\t:  0x0001\n"
               "\tMaximum frequency \t:  1200.00 MHz\n"
               "\tMinimum frequency\t\t:  200.00 MHz\n"
               "\nEngine Clock info :\n"
               "\tReference frequency\t:  27.00 MHz\n"
               "\tReference divider\t\t:  0x0001\n"
               "\tFeedback divider\t\t:  0x0001\n"
               "\tMaximum frequency \t:  1100.00 MHz\n"
               "\tMinimum frequency\t\t:  123.45 MHz\n");
}

// Without a video BIOS, setting and getting clocks and the monitor answer NotSupported and touch
// neither outputs nor display control. Defaults succeed with zeros, and only the adapter text
// exists.
TEST_F(ClockControl, DorvoDeviceWithoutVideoBiosAnswersNotSupported) {
  devlib::CClockControl& dorvo = *Device(kDorvo).GetClockControl();
  sim::RegisterFile& registers = AdapterOf(kDorvo).registers();
  // The control starts at 1, so a blank would show as a changed value.
  registers.Write(kD1CrtcControl, 1, 4);
  int32_t engine = 7;
  int32_t memory = 8;
  EXPECT_EQ(dorvo.SetClocks(50000, &engine, 40000, &memory, 0), devlib::StatusNotSupported);
  EXPECT_EQ(dorvo.SetClocks(0, &engine, 0, &memory, devlib::kClockUseDefaults), devlib::StatusNotSupported);
  EXPECT_EQ(dorvo.GetClocks(&engine, &memory, 0), devlib::StatusNotSupported);
  EXPECT_EQ(engine, 7);
  EXPECT_EQ(memory, 8);
  EXPECT_EQ(registers.Read(kD1CrtcControl, 4), 1u);
  EXPECT_EQ(dorvo.GetDefaultClocks(&engine, &memory), devlib::StatusOk);
  EXPECT_EQ(engine, 0);
  EXPECT_EQ(memory, 0);
  EXPECT_EQ(dorvo.GetClockInfoText(), nullptr);
  EXPECT_NE(dorvo.GetAdapterInfoText(), nullptr);
  EXPECT_EQ(dorvo.SetCGPerfMonitorControl(0, 0), devlib::StatusNotSupported);
}

// A set-engine-clock table that fails (opcode 0): the change answers 1, yet
// the memory clock step runs, the outputs report the clocks afterwards and
// the displays come back.
TEST(QupaBIOSClockControl, AFailingClockTableFailsTheChangeButEveryStepRuns) {
  using namespace tools::qupa;
  // The same read-back tables as the shared board.
  const auto get = [](uint32_t reg) {
    return CommandTable(0, 4).Do(Op::Move, PS(0), Reg(static_cast<uint16_t>(reg / 4))).End().Body();
  };
  // Table 10 is a lone raw 0 byte, which fails. Table 11 sets the memory clock, then copies the
  // display control into the witness, recording whether the display was blanked while it ran.
  const std::vector<uint8_t> image =
      tools::BiosImageBuilder()
          .DeviceId(0x9402)
          .BiosSize(0x8000)
          .CommandTable(10, CommandTable(0, 4).Raw({0}).Body())
          .CommandTable(11, CommandTable(0, 4)
                                .Do(Op::Move, Reg(kMemoryClockRegister / 4), PS(0))
                                .Do(Op::Move, Reg(kBlankWitness / 4), Reg(kD1CrtcControl / 4))
                                .End()
                                .Body())
          .CommandTable(48, get(kEngineClockRegister))
          .CommandTable(47, get(kMemoryClockRegister))
          .Build();
  testing_support::TempDir dir;
  dir.Write("failing.rom", std::string(image.begin(), image.end()));
  // Register values without 0x are read as decimal, as the 50000 read back below shows.
  ToolBoard board({{"talmo", 0x9402,
                    R"({"rom_part": {"kind": "plain", "image": "failing.rom"},
                        "registers": {"0x1A00": "50000", "0x1A04": "40000", "0x6080": "0x1"}})"}},
                  dir.path().string());
  CQupaBIOSClockControl clock(&board.Device(0));
  sim::RegisterFile& registers =
      dynamic_cast<sim::Adapter&>(*board.machine().pci().Find(1, 0)).registers();
  int32_t engine = -1;
  int32_t memory = -1;
  // StatusFail, yet the engine output reports the unchanged 50000 and the memory step still
  // applied 45000.
  EXPECT_EQ(clock.SetClocks(55000, &engine, 45000, &memory, 0), devlib::StatusFail);
  EXPECT_EQ(registers.Read(kEngineClockRegister, 4), 50000u);
  EXPECT_EQ(registers.Read(kMemoryClockRegister, 4), 45000u);
  EXPECT_EQ(engine, 50000);
  EXPECT_EQ(memory, 45000);
  EXPECT_EQ(registers.Read(kBlankWitness, 4), 0x1000000u);  // blanked while the memory table ran
  EXPECT_EQ(registers.Read(kD1CrtcControl, 4), 0x1u);       // and restored
}

}  // namespace
