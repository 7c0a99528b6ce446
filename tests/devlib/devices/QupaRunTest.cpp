// Runs of command tables through ExecuteQupaCommandTable and the wrappers on
// sim adapters: IO programs through a register port against an index/data
// pair, delays and polls on virtual time, the failure statuses with their
// frames released, the bounds of image, work space and parameter space, the
// instruction budget, and the wrappers' parameter blocks.

#include "QupaFixture.h"

#include "../core/DevlibFixtures.h"

#include "devlib/core/QupaImage.h"
#include "sim/config/MachineConfig.h"

using namespace tools::qupa;
using devlib_test::DataTables;
using devlib_test::QupaDevices;
using devlib_test::QupaImage;
using devlib_test::Tables;

// Set by the interpreter tests' replacement of the nothrow allocation.
extern int g_failAllocation;
extern int g_allocations;

namespace {

using QupaRun = QupaDevices;

TEST_F(QupaRun, RegisterPortProgramsReachAnIndexDataPair) {
  // Bit 31 of the pair's index is a control bit the programs keep.
  sim::IndexedRegisters& pair = Dorvo().indexPair(0);
  pair.SetValue(0x21, 0xFEED);
  const auto programs = IOPrograms()
                            .Program(0x85)  // the write program first, so that the read search passes it
                            .Read(0x100)
                            .ClearField(8, 0)
                            .FromIndex(8, 0, 0)
                            .Write(0x100)
                            .FromValue(32, 0, 0)
                            .Write(0x101)
                            .EndProgram()
                            .Program(5)
                            .Read(0x100)
                            .ClearField(8, 0)
                            .FromIndex(8, 0, 0)
                            .Write(0x100)
                            .Read(0x101)
                            .EndProgram()
                            .Body();
  Tables tables;
  tables.emplace(0, CommandTable(0, 8)
                        .Do(Op::Move, Reg(0x100), Imm(0x80000000))
                        .SetRegisterPort(5)
                        .Do(Op::Move, Reg(0x12), Imm(0xCAFE))
                        .Do(Op::Move, PS(0), Reg(0x21))
                        .Do(Op::Move, PS(1), Reg(0x12))
                        .SetRegisterPort(7)  // no program: reads 0, writes nothing
                        .Do(Op::Move, Reg(0x13), Imm(0xDEAD))
                        .Do(Op::Move, PS(2), Reg(0x21))
                        .End());
  Load(QupaImage(tables, {{23, programs}}));
  std::vector<uint32_t> block = {0, 0, 9};
  EXPECT_EQ(Status(0, block), 0u);
  EXPECT_EQ(pair.Value(0x12), 0xCAFEu);
  EXPECT_EQ(block[0], 0xFEEDu);
  EXPECT_EQ(block[1], 0xCAFEu);
  EXPECT_EQ(block[2], 0u);
  EXPECT_EQ(pair.Value(0x13), 0u);
  EXPECT_EQ(pair.index() & 0x80000000u, 0x80000000u);
}

TEST_F(QupaRun, AnIOOpcodeAboveNineEndsTheProgram) {
  Registers().Store(0x600, 0x1234);
  const auto programs = IOPrograms()
                            .Program(6)
                            .Read(0x180)
                            .EndProgram()
                            .Program(0x86)
                            .FromValue(32, 0, 0)
                            .Write(0x181)
                            .Raw({200})
                            .Write(0x182)
                            .EndProgram()
                            .Body();
  Tables tables;
  tables.emplace(0, CommandTable(0, 12)
                        .SetRegisterPort(6)
                        .Do(Op::Move, PS(0), Reg(1))
                        .Do(Op::Move, Reg(1), Imm(7))
                        .Do(Op::Move, PS(1), Reg(1))
                        .Do(Op::Move, PS(2), Reg(1))
                        .End());
  Load(QupaImage(tables, {{23, programs}}));
  std::vector<uint32_t> block = {9, 9, 9};
  EXPECT_EQ(Status(0, block), 0u);
  EXPECT_EQ(Registers().Stored(0x604), 7u);
  EXPECT_EQ(Registers().Stored(0x608), 0u);
  // The write program ended at its opcode 200 and the next search starts
  // there: it cannot step over that entry, misses and reads 0; the search
  // after a miss starts at the list again.
  EXPECT_EQ(block, (std::vector<uint32_t>{0x1234, 0, 0x1234}));
}

TEST_F(QupaRun, IOModesReadZeroAndDropWrites) {
  Registers().Store(0x100, 0x1234);
  const auto block = RunTable(
      CommandTable(0, 8).SetIOMode(1).Do(Op::Move, PS(0), Reg(0x40)).Do(Op::Move, Reg(0x40), Imm(5)).End(), {9});
  EXPECT_EQ(block[0], 0u);
  EXPECT_EQ(Registers().Stored(0x100), 0x1234u);
}

TEST_F(QupaRun, DelaysAdvanceVirtualTime) {
  const uint64_t start = m_->clock().Now();
  RunTable(CommandTable(0, 0).DelayMs(255).DelayUs(200).End());
  const uint64_t spent = m_->clock().Now() - start;
  EXPECT_GE(spent, 255190000u);  // the timer count's step is 838 ns
  EXPECT_LT(spent, 300000000u);
}

TEST_F(QupaRun, APollOnAStatusBitSetAfterATriggerEnds) {
  sim::TriggeredStatus& unit = Dorvo().triggered(0);
  const uint64_t start = m_->clock().Now();
  const auto block = RunTable(CommandTable(0, 4)
                                  .Do(Op::Move, Reg(0x140), Imm(1))
                                  .Label("poll")
                                  .DelayUs(5)
                                  .Do(Op::Add, PS(0), Imm(1))
                                  .Do(Op::Test, Reg(0x141), Imm(0x100))
                                  .Jump(Cond::Equal, "poll")
                                  .End(),
                              {0});
  EXPECT_EQ(unit.triggers(), 1u);
  EXPECT_GE(m_->clock().Now() - start, 50000u);
  EXPECT_GE(block[0], 2u);
  EXPECT_LE(block[0], 11u);
}

TEST_F(QupaRun, FailureStatuses) {
  struct Case {
    std::vector<uint8_t> code;
    uint32_t status;
  };
  const Case cases[] = {{{0}, 0x81}, {{123}, 0x81}, {{83}, 0x82}, {{99}, 0x82}, {{101}, 0x82}};
  for (const Case& c : cases) {
    RunTable(CommandTable(0, 0).Raw(c.code), {0}, c.status);
  }
  // An absent top-level table is success.
  Load(QupaImage({}));
  std::vector<uint32_t> block = {0};
  EXPECT_EQ(Status(3, block), 0u);
  EXPECT_EQ(devlib::ExecuteQupaCommandTable(Handle(), nullptr, 3), 0);
}

TEST_F(QupaRun, ABlockOfNoDwordsFailsTheRunWithATrace) {
  // The table would store into the block; with its length given as 0 it
  // runs on nothing the caller sees, so the call fails before it runs.
  Load(QupaImage({{0, CommandTable(0, 4).Do(Op::Move, PS(0), Imm(0x55)).End()}}));
  uint32_t block[1] = {7};
  devlib_test::CapturedLog log;
  devlib::QupaParserParams params{block, 0, nullptr};
  EXPECT_EQ(devlib::ExecuteQupaCommandTable(Handle(), &params, 0), 0);
  EXPECT_EQ(block[0], 7u);
  EXPECT_NE(log.text.str().find("QupaRunCommandTable() - parameter block of 0 dwords"), std::string::npos)
      << log.text.str();
  // No block at all is a run without parameters.
  params = {nullptr, 0, nullptr};
  EXPECT_EQ(devlib::ExecuteQupaCommandTable(Handle(), &params, 0), 1);
}

TEST_F(QupaRun, AllocationFailureStopsTheRunAndReleasesTheRunningFrames) {
  Tables tables;
  tables.emplace(0, CommandTable(16, 4).Call(1).Do(Op::Move, PS(0), Imm(1)).End());
  tables.emplace(1, CommandTable(0, 0).End());
  Load(QupaImage(tables));
  std::vector<uint32_t> block = {0};
  g_allocations = 0;
  g_failAllocation = 2;  // the called table's frame
  const uint32_t status = Status(0, block);
  g_failAllocation = 0;
  EXPECT_EQ(status, 0x87u);
  EXPECT_EQ(block[0], 0u);
  // A table without work space is no allocation failure.
  EXPECT_EQ(Status(1, block), 0u);
}

TEST_F(QupaRun, OperandsOutsideTheirSpacesFailTheRun) {
  struct Case {
    const char* name;
    CommandTable table;
  };
  const Case cases[] = {
      {"work-space slot past the table's work space", CommandTable(4, 0).Do(Op::Move, WS(1), Imm(1)).End()},
      {"work-space read with no work space", CommandTable(0, 4).Do(Op::Move, PS(0), WS(0)).End()},
      {"parameter index past the interpreter's space, moved forward by a call",
       CommandTable(0, 0x7F).Do(Op::Move, PS(250), Imm(1)).Call(0).End()},
      {"ID operand past the image buffer",
       CommandTable(0, 4).Do(Op::Move, WS(0x42), Imm(0xFFFF)).Do(Op::Move, PS(0), Id(0xFFFF)).End()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables;
    tables.emplace(0, c.table);
    Load(QupaImage(tables));
    std::vector<uint32_t> block = {0};
    EXPECT_EQ(Status(0, block), 0x88u);
  }
}

TEST_F(QupaRun, DamagedImagesGiveAbsentTables) {
  auto image = QupaImage({{0, CommandTable(0, 4).Do(Op::Move, PS(0), Imm(5)).End()}});
  std::vector<uint32_t> block = {0};
  // The ROM header pointer, the list pointer and the table entry, each
  // pointing past the image buffer or to a header that does not fit.
  const std::vector<std::pair<uint32_t, uint16_t>> damages = {{0x48, 0xFFFF}, {0x220 + 0x1E, 0xFFFE}};
  for (const auto& [at, value] : damages) {
    auto damaged = image;
    damaged[at] = static_cast<uint8_t>(value);
    damaged[at + 1] = static_cast<uint8_t>(value >> 8);
    Load(damaged);
    EXPECT_EQ(Status(0, block), 0u);
    EXPECT_EQ(block[0], 0u);
    EXPECT_EQ(devlib::GetFirmwareInfoTable(Handle()->romImage), nullptr);
  }
  // A table whose byte code runs off the end of the buffer.
  devlib::CGraphicsDevice& device = list_.at(0);
  Load(image);
  uint8_t* buffer = device.GetRomImage();
  std::fill(buffer + 0x1FFF0, buffer + devlib::kQupaImageSize, 90);  // NOPs to the end
  const uint32_t listEntry = 0x280 + 4;
  buffer[listEntry] = 0xF0;
  buffer[listEntry + 1] = 0xFF;
  buffer[0xFFF0 + 4] = 0;
  buffer[0xFFF0 + 5] = 0;
  std::fill(buffer + 0xFFF6, buffer + 0x1FFF0, 90);
  EXPECT_EQ(Status(0, block), 0x88u);
}

TEST_F(QupaRun, TheCallersBlockIsAllATableReaches) {
  // The table declares the largest parameter space, writes its last dword
  // and calls a table that writes past that.
  Tables tables;
  tables.emplace(0, CommandTable(0, 0x7F).Do(Op::Move, PS(30), Imm(0x30)).Call(1).End());
  tables.emplace(1, CommandTable(0, 0).Do(Op::Move, PS(0), Imm(0x31)).End());
  Load(QupaImage(tables));
  std::vector<uint32_t> storage = {7, 0xA5A5A5A5, 0xA5A5A5A5};
  devlib::QupaParserParams params{storage.data(), 1, nullptr};
  EXPECT_EQ(devlib::ExecuteQupaCommandTable(Handle(), &params, 0), 1);
  EXPECT_EQ(params.parameterSpace, storage.data());
  EXPECT_EQ(storage, (std::vector<uint32_t>{7, 0xA5A5A5A5, 0xA5A5A5A5}));
}

TEST_F(QupaRun, AJumpLoopAndEndlessCallsEnd) {
  RunTable(CommandTable(0, 0).Label("loop").Jump(Cond::Always, "loop"), {0}, 0x89);
  // A poll that waits between its reads ends on its delays.
  const uint64_t start = m_->clock().Now();
  RunTable(CommandTable(0, 0).Label("poll").DelayMs(255).Do(Op::Test, Reg(0x141), Imm(1)).Jump(Cond::Equal, "poll"),
           {0}, 0x89);
  EXPECT_LT(m_->clock().Now() - start, sim::Microseconds(10000000));
  RunTable(CommandTable(0, 0).Call(0).End(), {0}, 0x88);
}

TEST_F(QupaRun, WrappersRunTheTablesAtTheirIndexes) {
  Tables tables;
  // Each table copies its parameter dwords into registers 0x1000 + 4n.
  const auto copier = [](uint8_t dwords) {
    CommandTable table(0, static_cast<uint8_t>(4 * dwords));
    for (uint8_t i = 0; i < dwords; ++i) table.Do(Op::Move, Reg(static_cast<uint16_t>(0x400 + i)), PS(i));
    return table.End();
  };
  tables.emplace(0, copier(2));
  tables.emplace(10, copier(1));
  tables.emplace(11, copier(1));
  tables.emplace(57, copier(2));
  tables.emplace(67, copier(1));
  tables.emplace(48, CommandTable(0, 4).Do(Op::Move, PS(0), Imm(50000)).End());
  tables.emplace(47, CommandTable(0, 4).Raw({83}));
  Load(QupaImage(tables));
  DeviceData* h = Handle();
  const auto reg = [this](uint32_t i) { return Registers().Stored(0x1000 + 4 * i); };

  EXPECT_EQ(devlib::QupaAsicInit(h, 60000, 80000), 1);
  EXPECT_EQ(reg(0), 60000u);
  EXPECT_EQ(reg(1), 80000u);
  Registers().Store(0x1000, 0xFFFF);
  Registers().Store(0x1004, 0xFFFF);
  EXPECT_EQ(devlib::QupaSpeedFanControl(h), 1);
  EXPECT_EQ(reg(0), 0u);
  EXPECT_EQ(reg(1), 0u);
  EXPECT_EQ(devlib::QupaSetEngineClock(h, 12345), 1);
  EXPECT_EQ(reg(0), 12345u);
  EXPECT_EQ(devlib::QupaSetMemoryClock(h, 23456), 1);
  EXPECT_EQ(reg(0), 23456u);
  EXPECT_EQ(devlib::QupaSetVoltageByIndex(h, 1, 3), 1);
  EXPECT_EQ(reg(0), 0x030601u);
  EXPECT_EQ(devlib::QupaSetVoltageLevel(h, 1, 1150), 1);
  EXPECT_EQ(reg(0), 1150u << 16 | 1u);
  uint32_t clock = 7;
  EXPECT_EQ(devlib::QupaGetEngineClock(h, &clock), 1);
  EXPECT_EQ(clock, 50000u);
  EXPECT_EQ(devlib::QupaGetMemoryClock(h, &clock), 0);
  EXPECT_EQ(clock, 50000u);
  int16_t format = 0;
  int16_t content = 0;
  EXPECT_EQ(devlib::GetSetMemoryClockTableRevision(h, &format, &content), 1);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(std::string(devlib::QupaCommandTableNames[67]), "SetVoltage");
}

TEST_F(QupaRun, AnAbsentGetterTableCountsAsSuccessWithTheBlockUnchanged) {
  Load(QupaImage({}));
  uint32_t clock = 7;
  EXPECT_EQ(devlib::QupaGetEngineClock(Handle(), &clock), 1);
  EXPECT_EQ(clock, 0u);
}

TEST_F(QupaRun, ADeviceThatReadNoImageRunsOnItsZeroedBuffer) {
  Handle()->romImage = nullptr;
  uint32_t clock = 7;
  EXPECT_EQ(devlib::QupaGetEngineClock(Handle(), &clock), 1);
  EXPECT_EQ(clock, 0u);
  EXPECT_EQ(devlib::GetFirmwareInfoTable(list_.at(0).GetRomImage()), nullptr);
}

TEST_F(QupaRun, AnExceptionFromADeviceOperationFailsTheRun) {
  Load(QupaImage({{10, CommandTable(8, 4).Do(Op::Move, Pll(3), Imm(1)).End()}}), 1);
  EXPECT_EQ(devlib::QupaSetEngineClock(Handle(1), 100), 0);
}

TEST_F(QupaRun, DataTableAccessors) {
  const std::vector<uint8_t> body(0x50, 0);
  const auto image = QupaImage({}, {{4, body}, {31, {1, 2, 3, 4}}, {25, {5}}});
  Load(image);
  const uint8_t* rom = Handle()->romImage;
  EXPECT_NE(devlib::GetFirmwareInfoTable(rom), nullptr);
  EXPECT_EQ(devlib::GetType4VoltageTable(rom), devlib::GetAsicProfilingInfoTable(rom));
  EXPECT_NE(devlib::GetType4VoltageTable(rom), nullptr);
  EXPECT_NE(devlib::GetVDDCVoltageTable(rom), nullptr);
  EXPECT_EQ(devlib::GetMVDDCVoltageTable(rom), nullptr);
  EXPECT_EQ(devlib::GetQupaRomHeader(rom), rom + 0x220);
}

}  // namespace

namespace {

TEST(QupaBoards, TriggeredUnitsAndIndexPairsComeFromTheMachineFile) {
  struct Case {
    const char* changes;
    const char* message;
  };
  const Case cases[] = {
      {R"({"triggered": [{"trigger": "0x502", "status": "0x504", "after_us": 1}]})",
       "triggered unit trigger 0x502 is not a register"},
      {R"({"triggered": [{"trigger": "0x500", "status": "0x504"}]})", "after_us"},
      {R"({"index_pairs": [{"index": "0x400"}]})", "data"},
      {R"({"index_pairs": "0x400"})", "index_pairs must be a list"},
  };
  for (const Case& c : cases) {
    try {
      testing_support::InstalledMachine m(devlib_test::FamilyMachine("talmo", 0x9400, c.changes));
      ADD_FAILURE() << "accepted " << c.changes;
    } catch (const sim::MachineFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  // A Talmo board with both: the unit's done bit follows a start through the
  // register window.
  testing_support::InstalledMachine m(devlib_test::FamilyMachine("talmo", 0x9400, devlib_test::kDorvoExtras));
  auto& registers = dynamic_cast<sim::Adapter&>(*m->pci().Find(1, 0)).registers();
  EXPECT_EQ(registers.Read(0x504, 4), 0u);
  registers.Write(0x500, 1, 4);
  EXPECT_EQ(registers.Read(0x504, 4), 0u);
  m->clock().Advance(sim::Microseconds(50));
  EXPECT_EQ(registers.Read(0x504, 4), 0x100u);
  registers.Write(0x400, 0x12, 4);
  registers.Write(0x404, 0xAB, 4);
  registers.Write(0x400, 0x112, 4);
  EXPECT_EQ(registers.Read(0x404, 4), 0xABu);
}

}  // namespace
