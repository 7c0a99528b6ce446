/*
 * Loads the chip description tables into the driver configuration structures: I2C header
 * sequences, software-SPI pins, chip init programs and preserve lists. Each loader takes a
 * DescTable and an id, looks up the group with that id and fills a structure, returning false when
 * the id is absent. The tables come from the built-in table or are built here record by record
 * with Append and Terminate. The test for the missing I2C id shows that a failed lookup leaves the
 * structure as it was.
 */
#include "flash/table/ChipTables.h"

#include <gtest/gtest.h>

#include "flash/table/BuiltinTable.h"

namespace {

using flash::DescTable;
using flash::I2cConfig;
using flash::RecordType;

constexpr uint32_t kAll = 0xFFFFFFFF;

// The header bits of an I2C_WSEQ/I2C_RSEQ record for one byte.
void HeaderByte(DescTable& t, RecordType type, uint32_t byte, uint32_t stop = 0, uint32_t start = 0) {
  // Each header bit is its own argument, most significant first, followed by the stop and start
  // flags; 0xA0, for example, becomes 1,0,1,0,0,0,0,0 and then stop and start.
  t.Append(type, {(byte >> 7) & 1, (byte >> 6) & 1, (byte >> 5) & 1, (byte >> 4) & 1, (byte >> 3) & 1,
                  (byte >> 2) & 1, (byte >> 1) & 1, byte & 1, stop, start});
}

TEST(I2cTableSetup, BuiltInFirstTableGivesAddressOffsetAndReadHeaders) {
  I2cConfig config;
  ASSERT_TRUE(flash::LoadI2cTable(flash::BuiltinDescTable(), 1, config));
  EXPECT_EQ(config.write_align, 0x100u);
  EXPECT_EQ(config.read_page, 0x100u);
  EXPECT_EQ(config.bit_delay, 0x50u);
  ASSERT_EQ(config.wr_hdr_len, 2u);
  EXPECT_EQ(config.wr_hdr[0], 0xA0);
  EXPECT_EQ(config.wr_hdr[1], 0x00);
  ASSERT_EQ(config.rd_hdr_len, 3u);
  EXPECT_EQ(config.rd_hdr[2], 0xA1);
  EXPECT_EQ(config.rd_start[1], 1);
  EXPECT_EQ(config.rd_start[0], 0);
  // ROM offset bit n sits at header bit 15 - (7 - n) of byte 1: positions 8-15.
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(config.wr_bitmap[n], 8 + n);
    EXPECT_EQ(config.rd_bitmap[n], 8 + n);
  }
  for (int n = 8; n < 32; ++n) EXPECT_EQ(config.rd_bitmap[n], -1);
}

// There are 17 write header bytes, but only the first 16 are kept, and wr_hdr[15] holds the value
// 15. The zero sizes in I2C_INFO come back as 1, and its fifth argument is the bit delay. In the
// read record, the first argument sets header bit 7, which gives 0x80. Its eighth argument,
// kI2cAddressBit + 9, maps ROM offset bit 9 to header position 0. The PRESERVE_TABLE record closes
// the group, so the RSEQ for 0xFF after it is never read and rd_hdr_len stays 1.
TEST(I2cTableSetup, KeepsSixteenHeaderBytesAndTreatsZeroSizesAsOne) {
  DescTable t;
  t.Append(RecordType::I2C_TABLE, {7});
  t.Append(RecordType::I2C_INFO, {0, 0, 0, 0, 9});
  for (uint32_t k = 0; k < 17; ++k) HeaderByte(t, RecordType::I2C_WSEQ, k, k == 3, k == 4);
  t.Append(RecordType::I2C_RSEQ, {1, 0, 0, 0, 0, 0, 0, flash::kI2cAddressBit + 9, 0, 0});
  t.Append(RecordType::PRESERVE_TABLE, {1});  // ends the group
  HeaderByte(t, RecordType::I2C_RSEQ, 0xFF);
  t.Terminate();

  I2cConfig config;
  ASSERT_TRUE(flash::LoadI2cTable(t, 7, config));
  EXPECT_EQ(config.write_align, 1u);
  EXPECT_EQ(config.write_page, 1u);
  EXPECT_EQ(config.read_align, 1u);
  EXPECT_EQ(config.read_page, 1u);
  EXPECT_EQ(config.bit_delay, 9u);
  EXPECT_EQ(config.wr_hdr_len, 16u);
  EXPECT_EQ(config.wr_hdr[15], 15);
  EXPECT_EQ(config.wr_stop[3], 1);
  EXPECT_EQ(config.wr_start[4], 1);
  EXPECT_EQ(config.wr_stop[4], 0);
  ASSERT_EQ(config.rd_hdr_len, 1u);
  EXPECT_EQ(config.rd_hdr[0], 0x80);
  EXPECT_EQ(config.rd_bitmap[9], 0);
  EXPECT_EQ(config.wr_bitmap[0], -1);
}

TEST(I2cTableSetup, MissingIdConfiguresNothing) {
  I2cConfig config;
  // This is a marker value: a lookup of a missing id must leave it unchanged.
  config.wr_hdr_len = 5;
  EXPECT_FALSE(flash::LoadI2cTable(flash::BuiltinDescTable(), 99, config));
  EXPECT_EQ(config.wr_hdr_len, 5u);
}

TEST(SwSpiTableSetup, BuiltInTableGivesTheTx10Pins) {
  flash::SpiPins pins;
  // invert is preset to 1 so that the test proves the loader overwrites it with the table's 0.
  pins.cs.invert = 1;
  ASSERT_TRUE(flash::LoadSwSpiTable(flash::BuiltinDescTable(), 1, pins));
  EXPECT_EQ(pins.cs.reg, 0x179Cu);
  EXPECT_EQ(pins.cs.bit, 19u);
  EXPECT_EQ(pins.cs.invert, 0);
  EXPECT_EQ(pins.clk.bit, 10u);
  EXPECT_EQ(pins.dout.bit, 9u);
  EXPECT_EQ(pins.din.reg, 0x17A4u);
  EXPECT_EQ(pins.din.bit, 8u);
  EXPECT_FALSE(flash::LoadSwSpiTable(flash::BuiltinDescTable(), 2, pins));
}

// SkipDetection steps over the leading ASIC and DET records and returns the index of the first
// program record. Of the 33 CINIT records, only 32 are collected. The third argument becomes
// orValue and the fourth becomes restoreAnd. Collection stops at TYPE_TABLE, so the CINIT record
// at 0x800 after it is never collected.
TEST(InitPrograms, CollectsEachKindUpToThirtyTwoAndStopsAtAnotherRecord) {
  DescTable t;
  t.Append(RecordType::ASIC, {0, 5, 3, 0xE4, 0, 0xF, 0});
  t.Append(RecordType::DET_PCICMP, {2, 0xFFFF, 1, 1, 1});
  t.Append(RecordType::ASIC, {0, 5, 3, 0xE4, 0, 0xF, 0});
  t.Append(RecordType::DET_REGCMP, {0x10, kAll, 0, 0, 0});
  const size_t programStart = t.Size();
  for (uint32_t i = 0; i < 33; ++i) t.Append(RecordType::CINIT, {4 * i, kAll, i, kAll, 0});
  t.Append(RecordType::PINIT, {0x190, 0xFFE0FFFF, 0x50000, kAll, 0});
  t.Append(RecordType::SINIT, {0x1C0, 0xFFFFFF, 0x2000000, kAll, 0});
  t.Append(RecordType::WRENA, {0x4C, kAll, 2});
  t.Append(RecordType::WRDIS, {0x4C, 0xFFFFFFFD, 0});
  t.Append(RecordType::TYPE_TABLE, {3});
  t.Append(RecordType::CINIT, {0x800, 0, 0, 0, 0});
  t.Terminate();

  EXPECT_EQ(flash::SkipDetection(t, 0), programStart);
  flash::ChipPrograms programs;
  flash::CollectPrograms(t, programStart, programs);
  ASSERT_EQ(programs.cinit.count, 32u);
  EXPECT_EQ(programs.cinit.entries[31].orValue, 31u);
  EXPECT_EQ(programs.cinit.entries[31].restoreAnd, kAll);
  EXPECT_EQ(programs.pinit.count, 1u);
  EXPECT_EQ(programs.sinit.entries[0].orValue, 0x2000000u);
  EXPECT_EQ(programs.wrena.count, 1u);
  EXPECT_EQ(programs.wrdis.entries[0].andMask, 0xFFFFFFFDu);
}

TEST(PreserveTables, CopiesTheBytesOfTheTableWithTheId) {
  flash::PreserveList list;
  // Table 2 has two entries; the second preserves the bits 0x30 of offset 0x7B. No table 3 exists.
  ASSERT_TRUE(flash::LoadPreserveTable(flash::BuiltinDescTable(), 2, list));
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.offset[1], 0x7Bu);
  EXPECT_EQ(list.mask[1], 0x30);
  EXPECT_FALSE(flash::LoadPreserveTable(flash::BuiltinDescTable(), 3, list));
}

}  // namespace
