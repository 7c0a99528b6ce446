/*
 * Builds the SMC firmware images for the letters 'A' and 'B' and checks their header, their CRC-32
 * and their 16 big-endian vectors. It also compares the firmware source file kept in the tree with
 * the text that SmcFirmwareSource() produces, byte for byte.
 */
#include "tools/SmcFirmware.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Reads a big-endian dword at the given byte offset.
uint32_t Big(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

TEST(SmcFirmware, ImagesCarryTheirHeaderCrcAndVectorsIntoTheImage) {
  const struct {
    char letter;
    uint32_t size;
  } cases[] = {{'A', 11583}, {'B', 11047}};
  for (const auto& c : cases) {
    const tools::SmcFirmwareImage image = tools::BuildSmcFirmware(c.letter);
    ASSERT_EQ(image.code.size(), c.size);
    EXPECT_EQ(std::string(image.code.begin(), image.code.begin() + 5), std::string("VSMC") + c.letter);
    EXPECT_EQ(Big(image.code, 8), c.size);
    // The CRC covers everything after the 0x20-byte header, so the size and CRC fields themselves
    // lie outside it.
    EXPECT_EQ(Big(image.code, 12), tools::Crc32(image.code.data() + 0x20, c.size - 0x20));
    for (size_t i = 0x10; i < 0x20; ++i) EXPECT_EQ(image.code[i], 0) << "soft-register area " << i;
    const std::vector<uint8_t> vectors(image.vectors.begin(), image.vectors.end());
    for (size_t k = 0; k < 16; ++k) {
      EXPECT_GE(Big(vectors, 4 * k), 0x120u);
      EXPECT_LT(Big(vectors, 4 * k), 0x100u + c.size);
    }
    // Vector 15, at byte 60, must equal 0x120, the lowest value that any vector may take.
    EXPECT_EQ(Big(vectors, 60), 0x120u) << "reset vector";
  }
  EXPECT_NE(tools::BuildSmcFirmware('A').code[0x200], tools::BuildSmcFirmware('B').code[0x200]);
  EXPECT_THROW(tools::BuildSmcFirmware('C'), std::invalid_argument);
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // 0xCBF43926 is the standard CRC-32 check value for "123456789".
  EXPECT_EQ(tools::Crc32(check, sizeof check), 0xCBF43926u);
}

TEST(SmcFirmware, TheLibrarysArraysAreTheImagesAsBuilt) {
  std::ifstream file(std::string(VELMORAN_SOURCE_DIR) + "/power/backends/tx20/KhwTX20Firmware.cpp", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  // EXPECT_TRUE on == prints only the hint below on failure, not both whole file texts.
  EXPECT_TRUE(text.str() == tools::SmcFirmwareSource()) << "write the file anew from SmcFirmwareSource()";
}

}  // namespace
