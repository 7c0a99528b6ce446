// The voltage-table bodies at the byte offsets the video BIOS's layout
// gives (counted from the table's or object's first byte; a body starts
// after the 4-byte common header).

#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/VoltageTables.h"

using namespace tools::voltage;

namespace {

TEST(VoltageTables, ObjectFieldsAtTheirOffsets) {
  ObjectEntry object{.type = 4, .controlId = 0x80, .i2cLine = 2, .i2cAddress = 0xC2, .i2cRegister = 0x21,
                    .gpioIndex = 0x1234, .gpioShifts = {4, 2}, .baseLevel = 800, .step = 25, .flag = 1,
                    .baseVid = 3, .vids = {7, 8, 9}};
  const std::vector<uint8_t> bytes = ObjectBytes(object);
  const std::vector<uint8_t> expected = {4, 29, 0x80, 2, 0xC2, 0x21, 0x34, 0x12,  // +0
                                         4, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,  // +8 shifts, +17
                                         0x20, 0x03, 25, 0, 3, 1, 3, 0, 7, 8, 9};  // +18 base, +20 step ...
  EXPECT_EQ(bytes, expected);
  object.size = 0;
  object.entryCount = 40;
  const std::vector<uint8_t> overridden = ObjectBytes(object);
  EXPECT_EQ(overridden.size(), 29u);
  EXPECT_EQ(overridden[1], 0);
  EXPECT_EQ(overridden[22], 40);
  EXPECT_EQ(ObjectInfoBody({object, object}).size(), 58u);
  object.gpioShifts.assign(10, 0);
  EXPECT_THROW(ObjectBytes(object), std::invalid_argument);
}

TEST(VoltageTables, RailTableHeaderAndEntries) {
  const RailTable rail{.baseLevel = 0x0110, .entrySize = 2, .step = 25, .i2cLine = 1, .i2cAddress = 0xC2,
                      .i2cRegister = 0x41, .codes = {5, 6}, .fill = 0xEE};
  // Offsets 4 to 14 of the table, then the entries from 15.
  const std::vector<uint8_t> expected = {0x10, 0x01, 0, 0, 2, 2, 25, 0, 1, 0xC2, 0x41, 5, 0xEE, 6, 0xEE};
  EXPECT_EQ(RailTableBody(rail), expected);
}

}  // namespace
