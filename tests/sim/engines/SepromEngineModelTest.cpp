/*
 * Drives the SEPROM engine model against a simulated M25P10 flash on one shared clock and checks,
 * through the flash's command log, which SPI commands each register sequence sends. The fixture's
 * helpers follow the driver: Command puts a class in control 1 and an opcode in bits 16–23 of
 * control 2, then a window write starts it; Status reads the window in the status class; ReadBack
 * reads window bytes in class 0. Nothing finishes until the test advances the clock.
 */
#include "sim/engines/SepromEngineModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace sim {
namespace {

constexpr uint32_t kRun = 0x9000000;  // bits the driver sets in every command
constexpr uint8_t kWriteEnable = 0x06;

class SepromEngineTest : public ::testing::Test {
 protected:
  // clock_ and flash_ are declared before engine_, so both are built before the engine that takes
  // them.
  SepromEngineTest() : flash_(*FindSpiFlashPart("M25P10"), clock_), engine_(flash_, clock_) {}

  void Command(uint32_t command_class, uint8_t opcode, uint8_t data = 0) {
    engine_.WriteControl1(kRun | command_class);
    engine_.WriteControl2(uint32_t{opcode} << 16);
    engine_.WriteWindow(0, data);
    WaitIdle();
  }
  // Steps 1000 clock units at a time with no limit, so it would never return on an engine stuck
  // busy.
  void WaitIdle() {
    while ((engine_.ReadControl1() & SepromEngineModel::kBusyBits) != 0) clock_.Advance(1000);
  }
  uint8_t Status() {
    engine_.WriteControl1(kRun | SepromEngineModel::kClassStatus);
    const uint8_t status = engine_.ReadWindow(0);
    engine_.WriteControl1(kRun);
    return status;
  }
  void WaitReady() {
    while ((Status() & kStatusBusy) != 0) clock_.Advance(Microseconds(100));
  }
  std::vector<uint8_t> ReadBack(uint32_t offset, uint32_t length) {
    engine_.WriteControl1(kRun);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < length; ++i) bytes.push_back(engine_.ReadWindow(offset + i));
    return bytes;
  }

  Clock clock_;
  SpiFlash flash_;
  SepromEngineModel engine_;
};

TEST_F(SepromEngineTest, AClassZeroWriteProgramsOnlyWhenNoWindowReadCameFirst) {
  // The idle step of a command: control 1 in class 0, a read, then a write.
  Command(SepromEngineModel::kClassCommand, kWriteEnable);
  // A window read in class 0 before the write marks this as an idle step: the write enable stays
  // latched and byte 0 keeps 0xFF.
  engine_.WriteControl1(kRun);
  engine_.ReadWindow(0);
  engine_.WriteWindow(0, 0x00);
  EXPECT_EQ(Status() & kStatusWriteEnable, kStatusWriteEnable) << "the idle write consumed the latch";
  EXPECT_EQ(ReadBack(0, 1)[0], 0xFF);

  // Byte programming: control 1 written, then the window writes.
  engine_.WriteControl1(kRun);
  // Reading control 1 instead of the window makes the next window write a one-byte program at
  // 0x40.
  engine_.ReadControl1();
  engine_.WriteWindow(0x40, 0x5A);
  WaitIdle();
  WaitReady();
  EXPECT_EQ(ReadBack(0x40, 1)[0], 0x5A);
  std::vector<SpiFlashCommand> programs;
  for (const SpiFlashCommand& command : flash_.Log()) {
    if (command.opcode == 0x02) programs.push_back(command);
  }
  EXPECT_EQ(programs, (std::vector<SpiFlashCommand>{{0x02, 0x40, 1}}));
}

TEST_F(SepromEngineTest, PageModeSendsOneProgramOfTheLengthInControlOne) {
  Command(SepromEngineModel::kClassCommand, kWriteEnable);
  flash_.ClearLog();
  // << binds tighter than |, so 15 lands in bits 16 and up: length minus one, for 0x10 bytes.
  engine_.WriteControl1(kRun | SepromEngineModel::kPageMode | (0x10 - 1) << 16);
  for (uint32_t i = 0; i < 0x10; ++i) engine_.WriteWindow(0x1F0 + i, static_cast<uint8_t>(i));
  // Still busy after the sixteenth write: the program runs on the clock, as one 0x10-byte command.
  EXPECT_NE(engine_.ReadControl1() & SepromEngineModel::kBusyBits, 0u);
  WaitIdle();
  WaitReady();
  ASSERT_FALSE(flash_.Log().empty());
  EXPECT_EQ(flash_.Log()[0], (SpiFlashCommand{0x02, 0x1F0, 0x10}));
  const std::vector<uint8_t> back = ReadBack(0x1F0, 0x10);
  for (uint32_t i = 0; i < 0x10; ++i) EXPECT_EQ(back[i], i);
}

TEST_F(SepromEngineTest, CommandClassesSendOpcodeDataByteOrSectorAddress) {
  flash_.ClearLog();
  Command(SepromEngineModel::kClassCommand, kWriteEnable);
  Command(SepromEngineModel::kClassDataByte, 0x01, 0x0C);  // write status
  WaitReady();
  EXPECT_EQ(Status() & 0x0C, 0x0C);
  Command(SepromEngineModel::kClassCommand, kWriteEnable);
  engine_.WriteControl1(kRun | SepromEngineModel::kAddressed);
  // Opcode 0xD8 sits in bits 16–23 as in Command; the 0x01 above it is sent as address 0x10000.
  engine_.WriteControl2(0x01D80000);
  engine_.WriteWindow(0, 0);
  WaitIdle();
  const std::vector<SpiFlashCommand> expected{
      {0x06, std::nullopt, 0}, {0x01, std::nullopt, 1}, {0x05, std::nullopt, 1}, {0x06, std::nullopt, 0},
      {0xD8, 0x10000, 0}};
  std::vector<SpiFlashCommand> seen;
  for (const SpiFlashCommand& command : flash_.Log()) {
    // Status polls vary in number with timing, so only the one right after the status write is
    // kept, as the third entry.
    if (command.opcode != 0x05 || seen.size() == 2) seen.push_back(command);
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(SepromEngineTest, SequentialReadsAreOneReadCommandAndStatusFollowsTheClock) {
  std::vector<uint8_t> image(0x20000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(flash_.Load(image));
  flash_.ClearLog();
  const std::vector<uint8_t> back = ReadBack(0x100, 0x200);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin() + 0x100));
  ASSERT_EQ(flash_.Log().size(), 0u) << "the read is still running";
  // The 0x200-byte read is logged as one command only once the read at 0x400 ends it.
  ReadBack(0x400, 1);
  EXPECT_EQ(flash_.Log(), (std::vector<SpiFlashCommand>{{0x03, 0x100, 0x200}}));

  Command(SepromEngineModel::kClassCommand, kWriteEnable);
  Command(SepromEngineModel::kClassCommand, 0xC7);  // chip erase
  engine_.WriteControl1(kRun | SepromEngineModel::kClassStatus);
  EXPECT_EQ(engine_.ReadWindow(0) & kStatusBusy, kStatusBusy);
  clock_.Advance(Milliseconds(2500));
  EXPECT_EQ(engine_.ReadWindow(0) & kStatusBusy, 0);
}

TEST_F(SepromEngineTest, AStuckEngineStaysBusyAndStartsNothing) {
  engine_.faults().stuck_busy = true;
  engine_.WriteControl1(kRun | SepromEngineModel::kClassCommand);
  engine_.WriteControl2(uint32_t{kWriteEnable} << 16);
  engine_.WriteWindow(0, 0);
  clock_.Advance(Milliseconds(5000));
  EXPECT_EQ(engine_.ReadControl1() & SepromEngineModel::kBusyBits, SepromEngineModel::kBusyBits);
  EXPECT_TRUE(flash_.Log().empty());
}

}  // namespace
}  // namespace sim
