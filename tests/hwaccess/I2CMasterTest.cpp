// The bit-banged I2C master on the sim's open-drain line model, with a 24C02
// EEPROM on the bus: transfers with repeated starts, compare mode, and the
// faults that end a transfer (no acknowledge, a held clock, a held data line).

#include "hwaccess/I2CMaster.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/bus/Clock.h"
#include "sim/i2c/I2CBus.h"
#include "sim/i2c/I2CEeprom.h"

namespace {

using hwaccess::I2CHeaderByte;
using hwaccess::I2CMaster;

// The bus lines as a chip's pins show them; every delay and clock poll costs
// virtual time, so a clock held low runs into the time-out.
class SimLines : public hwaccess::I2CLines {
 public:
  SimLines(sim::Clock& clock, sim::I2CBus& bus) : clock_(clock), bus_(bus) {}

  void SetSCL(uint32_t level) override { bus_.DriveScl(level != 0); }
  void SetSDA(uint32_t level) override { bus_.DriveSda(level != 0); }
  uint32_t GetSCL() override {
    clock_.Advance(sim::Microseconds(1));
    return bus_.Scl() ? 1 : 0;
  }
  uint32_t GetSDA() override { return bus_.Sda() ? 1 : 0; }
  void BitDelay() override { clock_.Advance(sim::Microseconds(5)); }
  void SetTimeout(uint32_t seconds) override { deadline_ = clock_.After(sim::Milliseconds(1000) * seconds); }
  bool IsTimedOut() override { return clock_.Reached(deadline_); }

 private:
  sim::Clock& clock_;
  sim::I2CBus& bus_;
  uint64_t deadline_ = 0;
};

class I2CMasterTest : public ::testing::Test {
 protected:
  I2CMasterTest() : eeprom_(clock_, *sim::FindI2CEepromPart("24C02")) {
    bus_.Attach(eeprom_);
    std::vector<uint8_t> image(0x100);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    eeprom_.Load(image);
  }

  uint32_t Write(std::vector<uint8_t> data) {
    const std::array<I2CHeaderByte, 2> header{{{0xA0}, {0x10}}};
    return I2CMaster(lines_).Transfer(header, data, {}, false);
  }
  // Reads from word address 0x0F after a repeated start.
  uint32_t Read(std::span<uint8_t> in, bool compare) {
    const std::array<I2CHeaderByte, 3> header{{{0xA0}, {0x0F, false, true}, {0xA1}}};
    return I2CMaster(lines_).Transfer(header, {}, in, compare);
  }
  bool Idle() { return bus_.Scl() && bus_.Sda(); }

  sim::Clock clock_;
  sim::I2CBus bus_{clock_};
  sim::I2CEeprom eeprom_;
  SimLines lines_{clock_, bus_};
};

TEST_F(I2CMasterTest, WritesAndReadsBackWithARepeatedStart) {
  EXPECT_EQ(Write({0xC1, 0xC2}), 4u);
  EXPECT_EQ(bus_.bytes().Trace(), "S A0 10 C1 C2 P");
  clock_.Advance(sim::Milliseconds(5));
  bus_.bytes().ClearLog();

  std::vector<uint8_t> in(4);
  EXPECT_EQ(Read(in, false), 7u);
  EXPECT_EQ(in, (std::vector<uint8_t>{0x0F, 0xC1, 0xC2, 0x12}));
  EXPECT_EQ(bus_.bytes().Trace(), "S A0 0F Sr A1 r0F rC1 rC2 r12- P");
  EXPECT_TRUE(Idle());

  // Compare mode counts up to the first difference and stores nothing.
  std::vector<uint8_t> expected{0x0F, 0xC1, 0x00, 0x12};
  EXPECT_EQ(Read(expected, true), 5u);
  EXPECT_EQ(expected, (std::vector<uint8_t>{0x0F, 0xC1, 0x00, 0x12}));
}

TEST_F(I2CMasterTest, AMissingAcknowledgeEndsTheTransferWithAStop) {
  const std::array<I2CHeaderByte, 2> absent{{{0xA2}, {0x00}}};  // no slave at 0xA2
  EXPECT_EQ(I2CMaster(lines_).Transfer(absent, std::vector<uint8_t>{0x55}, {}, false), 0u);
  eeprom_.SetUnresponsive(true);
  EXPECT_EQ(Write({0x55}), 0u);
  EXPECT_EQ(bus_.bytes().Trace(), "S A2- P S A0- P");
  EXPECT_TRUE(Idle());
  EXPECT_EQ(eeprom_.Save()[0x10], 0x10);
}

TEST_F(I2CMasterTest, AClockHeldLowEndsTheTransferAfterTheTimeOut) {
  eeprom_.SetClockStretch(sim::Milliseconds(5000));
  const uint64_t start = clock_.Now();
  EXPECT_EQ(Write({0x55}), 1u);  // the address went through; the slave then holds the clock
  EXPECT_GE(clock_.Now() - start, sim::Milliseconds(1000));
  EXPECT_LT(clock_.Now() - start, sim::Milliseconds(5000));
  EXPECT_EQ(eeprom_.Save()[0x10], 0x10);
}

TEST_F(I2CMasterTest, ABusResetClocksOutASlaveThatHoldsTheDataLine) {
  // A read abandoned after its first bit: the byte at 0 is 0x00, so the slave
  // keeps SDA low.
  I2CMaster master(lines_);
  ASSERT_TRUE(master.BusReset() && master.Start());
  ASSERT_TRUE(master.SendByte(0xA0) && master.SendByte(0x00) && master.Start() && master.SendByte(0xA1));
  uint32_t bit = 1;
  ASSERT_TRUE(master.ReadBit(bit));
  ASSERT_EQ(bit, 0u);
  ASSERT_FALSE(bus_.Sda());

  std::vector<uint8_t> in(2);
  EXPECT_EQ(Read(in, false), 5u);
  EXPECT_EQ(in, (std::vector<uint8_t>{0x0F, 0x10}));
  EXPECT_TRUE(Idle());
}

}  // namespace
