/*
 * Checks that IntelHexBuilder writes Intel HEX records that end in their two's-complement checksum
 * and splits data into records of the chosen size with the chosen line end. It also checks that
 * SiI1930Firmware returns a 0x4000-byte image.
 */
#include "tools/IntelHexBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using tools::IntelHexBuilder;

TEST(IntelHexBuilder, RecordsCarryTheirChecksum) {
  const std::vector<uint8_t> bytes = {0x21, 0x46, 0x01, 0x36, 0x01, 0x21, 0x47, 0x01,
                                      0x36, 0x00, 0x7E, 0xFE, 0x09, 0xD2, 0x19, 0x01};
  EXPECT_EQ(IntelHexBuilder::RecordLine(IntelHexBuilder::kData, 0x0100, bytes),
            ":10010000214601360121470136007EFE09D2190140");
  // The end-of-file record's bytes 00 00 00 01 sum to 0x01, so its checksum is 0x100 - 0x01 =
  // 0xFF.
  EXPECT_EQ(IntelHexBuilder().EndOfFile().Build(), ":00000001FF\n");
}

TEST(IntelHexBuilder, SplitsDataIntoRecordsWithTheChosenLineEnd) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  const std::string text = IntelHexBuilder()
                               .RecordSize(2)
                               .LineEnd("\r\n")
                               .Segment(0x1000)
                               .Data(0x3FF0, bytes)
                               .Line(":bad")
                               .Build();
  // With RecordSize(2), the five bytes at 0x3FF0 become records at 0x3FF0, 0x3FF2 and 0x3FF4, and
  // the last one holds a single byte. The segment record comes first, and Line passes ":bad"
  // through unchanged apart from the line end.
  EXPECT_EQ(text,
            ":020000021000EC\r\n"
            ":023FF0000102CC\r\n"
            ":023FF2000304C6\r\n"
            ":013FF40005C7\r\n"
            ":bad\r\n");
}

TEST(IntelHexBuilder, SiI1930FirmwareHoldsItsVersionAtTheEndOfWhatAFileFills) {
  const std::vector<uint8_t> image = tools::SiI1930Firmware(0x0123, 9);
  ASSERT_EQ(image.size(), 0x4000u);
  EXPECT_EQ(image[0], 9);
  // Version 0x0123 lies high byte first at 0x3EFE and 0x3EFF, and the second argument lands at
  // byte 0.
  EXPECT_EQ(image[0x3EFE], 0x01);
  EXPECT_EQ(image[0x3EFF], 0x23);
}

}  // namespace
