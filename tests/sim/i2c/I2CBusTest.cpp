#include "sim/i2c/I2CBus.h"

#include <gtest/gtest.h>

#include "I2CTestMaster.h"
#include "sim/i2c/I2CEeprom.h"

namespace sim {
namespace {

class I2CBusTest : public ::testing::Test {
 protected:
  I2CBusTest() : eeprom_(clock_, *FindI2CEepromPart("24C02")) {
    bus_.Attach(eeprom_);
    std::vector<uint8_t> image(0x100);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    eeprom_.Load(image);
  }

  Clock clock_;
  I2CBus bus_{clock_};
  I2CEeprom eeprom_;
  I2CTestMaster master_{clock_, bus_};
};

TEST_F(I2CBusTest, WritesAndReadsBackThroughTheLines) {
  EXPECT_TRUE(master_.Send({0xA0, 0x10, 0xC1, 0xC2}));
  EXPECT_EQ(bus_.bytes().Trace(), "S A0 10 C1 C2 P");
  bus_.bytes().ClearLog();
  clock_.Advance(Milliseconds(5));
  EXPECT_EQ(master_.ReadAt(0xA0, {0x0F}, 4), (std::vector<uint8_t>{0x0F, 0xC1, 0xC2, 0x12}));
  EXPECT_EQ(bus_.bytes().Trace(), "S A0 0F Sr A1 r0F rC1 rC2 r12- P");
  EXPECT_TRUE(bus_.Scl());
  EXPECT_TRUE(bus_.Sda());
}

TEST_F(I2CBusTest, UnansweredAddressIsNotAcknowledged) {
  EXPECT_FALSE(master_.Send({0xA2, 0x00}));  // no slave at 0xA2
  eeprom_.SetUnresponsive(true);
  EXPECT_FALSE(master_.Send({0xA0, 0x00}));
  EXPECT_EQ(bus_.bytes().Trace(), "S A2- P S A0- P");
}

TEST_F(I2CBusTest, StretchedClockDelaysTheMasterUntilItsLimit) {
  eeprom_.SetClockStretch(Milliseconds(2));
  const uint64_t start = clock_.Now();
  EXPECT_EQ(master_.ReadAt(0xA0, {0x20}, 1), (std::vector<uint8_t>{0x20}));
  EXPECT_GE(clock_.Now() - start, Milliseconds(2 * 3));  // held after three acknowledges
  EXPECT_FALSE(master_.timed_out());

  eeprom_.SetClockStretch(Milliseconds(2000));
  ASSERT_TRUE(master_.Start());
  EXPECT_TRUE(master_.WriteByte(0xA0));
  EXPECT_FALSE(master_.WriteByte(0x00));
  EXPECT_TRUE(master_.timed_out());
  EXPECT_FALSE(bus_.Scl());
  clock_.Advance(Milliseconds(1000));
  EXPECT_TRUE(bus_.Scl());  // let go once the slave's time is up
}

TEST_F(I2CBusTest, AbandonedReadHoldsDataLowUntilClockedOut) {
  // The master stops after the first bit of a byte whose bits are 0.
  ASSERT_TRUE(master_.Start());
  ASSERT_TRUE(master_.WriteByte(0xA0));
  ASSERT_TRUE(master_.WriteByte(0x00));
  ASSERT_TRUE(master_.Start());
  ASSERT_TRUE(master_.WriteByte(0xA1));
  ASSERT_TRUE(master_.Clock1(true));
  EXPECT_FALSE(bus_.Sda());
  master_.Stop();  // the slave's 0 keeps SDA low: no STOP happens
  EXPECT_FALSE(bus_.Sda());
  int pulses = 0;
  while (!bus_.Sda() && pulses < 10) {
    master_.Clock1(true);
    ++pulses;
  }
  EXPECT_EQ(pulses, 7);  // the rest of the byte (the STOP attempt clocked one bit)
  master_.Stop();
  EXPECT_EQ(bus_.bytes().log().back().kind, I2CEvent::Kind::kStop);
}

}  // namespace
}  // namespace sim
