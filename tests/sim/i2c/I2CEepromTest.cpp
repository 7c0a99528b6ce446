#include "sim/i2c/I2CEeprom.h"

#include <gtest/gtest.h>

#include "sim/i2c/I2CByteBus.h"

namespace sim {
namespace {

// Byte-level transactions, as an adapter's I2C engine makes them.
bool Send(I2CByteBus& bus, std::vector<uint8_t> bytes) {
  bool ok = bus.Start(bytes[0]);
  for (size_t i = 1; i < bytes.size() && ok; ++i) ok = bus.Write(bytes[i]);
  bus.Stop();
  return ok;
}

std::vector<uint8_t> ReadAt(I2CByteBus& bus, uint8_t device, std::vector<uint8_t> offset,
                            size_t n) {
  std::vector<uint8_t> data;
  bool ok = bus.Start(device);
  for (uint8_t byte : offset) ok = ok && bus.Write(byte);
  if (ok && bus.Start(device | 1)) {
    for (size_t i = 0; i < n; ++i) {
      data.push_back(bus.Read());
      bus.Acknowledge(i + 1 < n);
    }
  }
  bus.Stop();
  return data;
}

std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i);
  return image;
}

TEST(I2CEepromTest, AddressingBySize) {
  struct Case {
    const char* part;
    uint8_t pins;
    uint32_t address;
    std::vector<uint8_t> header;  // device address and word address as the part wants them
  };
  const Case cases[] = {
      {"24C01", 0, 0x45, {0xA0, 0xC5}},     // 7-bit array: the top bit of the word is ignored
      {"24C02", 3, 0xF0, {0xA6, 0xF0}},     // A1 A0 high
      {"24C04", 0, 0x1F0, {0xA2, 0xF0}},    // bit 8 in the device address
      {"24C16", 0, 0x5A3, {0xAA, 0xA3}},    // bits 8-10 in the device address
      {"24C16", 5, 0x5A3, {0xAA, 0xA3}},    // ... which then ignores its pins
      {"24C64", 2, 0x1234, {0xA4, 0x12, 0x34}},  // two word-address bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    Clock clock;
    I2CEeprom eeprom(clock, *FindI2CEepromPart(c.part), c.pins);
    I2CByteBus bus;
    bus.Attach(eeprom);
    std::vector<uint8_t> bytes = c.header;
    bytes.push_back(0x5C);
    EXPECT_TRUE(Send(bus, bytes));
    EXPECT_EQ(eeprom.Save()[c.address], 0x5C);
    EXPECT_EQ(eeprom.writes().at(0).address, c.address);
    clock.Advance(I2CEeprom::kDefaultWriteCycleNs);
    std::vector<uint8_t> offset(c.header.begin() + 1, c.header.end());
    EXPECT_EQ(ReadAt(bus, c.header[0], offset, 1), std::vector<uint8_t>{0x5C});
  }
  Clock clock;
  I2CEeprom eeprom(clock, *FindI2CEepromPart("24C64"), 2);
  I2CByteBus bus;
  bus.Attach(eeprom);
  EXPECT_FALSE(bus.Start(0xA0));  // other pins
}

TEST(I2CEepromTest, PageBufferWrapsInsideThePage) {
  Clock clock;
  I2CEeprom eeprom(clock, *FindI2CEepromPart("24C02"));  // 8-byte pages
  I2CByteBus bus;
  bus.Attach(eeprom);
  ASSERT_TRUE(eeprom.Load(Counting(0x100)));
  EXPECT_TRUE(Send(bus, {0xA0, 0x16, 0xE0, 0xE1, 0xE2, 0xE3}));
  const std::vector<uint8_t> cells = eeprom.Save();
  EXPECT_EQ(cells[0x15], 0x15);
  EXPECT_EQ(cells[0x16], 0xE0);
  EXPECT_EQ(cells[0x17], 0xE1);
  EXPECT_EQ(cells[0x10], 0xE2);  // wrapped to the start of the page
  EXPECT_EQ(cells[0x11], 0xE3);
  EXPECT_EQ(cells[0x18], 0x18);  // the next page is untouched
}

TEST(I2CEepromTest, BusyForTheWriteCycleAfterEveryPage) {
  Clock clock;
  I2CEeprom eeprom(clock, *FindI2CEepromPart("24C02"));
  eeprom.SetWriteCycle(Milliseconds(50));  // a slow part
  I2CByteBus bus;
  bus.Attach(eeprom);
  for (uint8_t page = 0; page < 2; ++page) {
    const uint8_t offset = static_cast<uint8_t>(page * 8);
    EXPECT_TRUE(Send(bus, {0xA0, offset, 1, 2, 3, 4, 5, 6, 7, 8}));
    clock.Advance(Milliseconds(49));
    EXPECT_FALSE(bus.Start(0xA0));  // acknowledge polling: not yet
    bus.Stop();
    clock.Advance(Milliseconds(1));
    EXPECT_TRUE(bus.Start(0xA0));
    bus.Stop();
  }
  EXPECT_EQ(eeprom.writes().size(), 2u);
  EXPECT_EQ(ReadAt(bus, 0xA0, {0x06}, 4), (std::vector<uint8_t>{7, 8, 1, 2}));
}

// A part that dies in the middle of a page write: the bytes after the cut go
// unacknowledged, the STOP never reaches it, and the page keeps its old
// contents; from then on it answers nothing.
TEST(I2CEepromTest, CutInTheMiddleOfAPageWrite) {
  Clock clock;
  I2CEeprom eeprom(clock, *FindI2CEepromPart("24C02"));
  I2CByteBus bus;
  bus.Attach(eeprom);
  ASSERT_TRUE(eeprom.Load(Counting(0x100)));
  eeprom.SetCutAfterBytes(4);  // the word address and three data bytes
  EXPECT_FALSE(Send(bus, {0xA0, 0x10, 0xE0, 0xE1, 0xE2, 0xE3}));
  EXPECT_EQ(bus.Trace(), "S A0 10 E0 E1 E2 E3- P");
  EXPECT_TRUE(eeprom.writes().empty());
  EXPECT_EQ(eeprom.Save(), Counting(0x100));
  EXPECT_TRUE(ReadAt(bus, 0xA0, {0x10}, 1).empty());
}

TEST(I2CEepromTest, SequentialReadRunsOverTheArrayAndWraps) {
  Clock clock;
  I2CEeprom eeprom(clock, *FindI2CEepromPart("24C02"));
  I2CByteBus bus;
  bus.Attach(eeprom);
  ASSERT_TRUE(eeprom.Load(Counting(0x100)));
  EXPECT_EQ(ReadAt(bus, 0xA0, {0xFE}, 20).back(), 0x11);
  // A current-address read goes on from there.
  ASSERT_TRUE(bus.Start(0xA1));
  EXPECT_EQ(bus.Read(), 0x12);
  bus.Stop();
}

TEST(I2CEepromTest, RepeatedStartDropsLoadedBytes) {
  Clock clock;
  I2CEeprom eeprom(clock, *FindI2CEepromPart("24C02"));
  I2CByteBus bus;
  bus.Attach(eeprom);
  ASSERT_TRUE(bus.Start(0xA0));
  bus.Write(0x00);
  bus.Write(0x99);
  ASSERT_TRUE(bus.Start(0xA1));
  bus.Stop();
  EXPECT_TRUE(eeprom.writes().empty());
  EXPECT_EQ(eeprom.Save()[0], 0xFF);
  EXPECT_FALSE(eeprom.Load(std::vector<uint8_t>(0x101, 0)));
}

}  // namespace
}  // namespace sim
