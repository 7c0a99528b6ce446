/*
 * Checks how description tables are searched and parsed. DescTable::FindRecord steps from record
 * to record by each type's argument count, so an argument value is never taken for a record type.
 * A search stops at END, at an optional limit, or at a record with an unknown code.
 * DescriptionTable parses the text form into type-table groups, parallel parts and a list of SPI
 * parts; strap values are then matched against type-table entries. In the text form, sizes and ids
 * are hexadecimal.
 */
#include "flash/table/DescTable.h"

#include <gtest/gtest.h>

#include <string>

#include "flash/table/DescriptionTable.h"
#include "support/TextFile.h"

namespace {

using flash::DescTable;
using flash::RecordType;

// The word offsets follow the argument counts: TYPE_TABLE takes 1 word plus 1 argument, so
// PRESERVE_BYTE starts at 2, its 2 arguments put the next TYPE_TABLE at 5, and END falls at 7. The
// optional third argument is an exclusive limit.
TEST(DescTable, FindRecordWalksByRecordLength) {
  DescTable t;
  t.Append(RecordType::TYPE_TABLE, {12});                            // 0: arguments look like types
  t.Append(RecordType::PRESERVE_BYTE, {2, 2});                        // 2
  t.Append(RecordType::TYPE_TABLE, {7});                              // 5
  t.Terminate();                                                      // 7
  EXPECT_EQ(t.FindRecord(RecordType::TYPE_TABLE), 0u);
  EXPECT_EQ(t.FindRecord(RecordType::TYPE_TABLE, 1), std::nullopt);  // 1 is inside a record: type 12, then garbage
  EXPECT_EQ(t.FindRecord(RecordType::TYPE_TABLE, 2), 5u);
  EXPECT_EQ(t.FindRecord(RecordType::DET_PCICMP), std::nullopt);      // never mistakes an argument for a type
  EXPECT_EQ(t.FindRecord(RecordType::TYPE_TABLE, 2, 5), std::nullopt);  // limit
  EXPECT_EQ(t.FindRecord(RecordType::END), 7u);
}

// END comes first here, so the TYPE_TABLE after it can never be found. Append refuses an unknown
// code and also refuses a known code whose argument count is wrong.
TEST(DescTable, SearchEndsAtEndAndUnknownCodes) {
  DescTable t;
  t.Append(RecordType::END, {});
  t.Append(RecordType::TYPE_TABLE, {1});
  EXPECT_EQ(t.FindRecord(RecordType::TYPE_TABLE), std::nullopt);
  const uint32_t unknown[] = {1, 2};
  EXPECT_FALSE(t.Append(38, unknown, 0));
  EXPECT_FALSE(t.Append(static_cast<uint32_t>(RecordType::TYPE_TABLE), unknown, 2));  // wrong count
}

// For straps 0x3, entry "0 4" matches because bit 2 is clear. For 0xD, that entry fails, but 0xD &
// 7 = 5 matches "5 7". For 0x6, both fail, since 0x6 & 7 = 6, and only the catch-all "0 0" is
// left. Its type_table_entry2 line adds the sub-table id 4. The second "type_table 2" group and
// the second parallel 3401 record are never reached.
TEST(DescTable, GroupsAndLookups) {
  // The first group with the id wins; the first matching entry of a type table wins.
  flash_test::TextFile file(
      "type_table 3\n"
      "type_table_entry 0 8 \"No ROM\" type_norom 0 1 1\n"
      "type_table 2\n"
      "type_table_entry 0 4 \"No ROM\" type_norom 0 1 1\n"
      "type_table_entry 5 7 \"AT25F1024/C\" type_q9_at25f 20000 2 3\n"
      "type_table_entry2 0 0 \"Catch all\" type_swspi 10000 1 1 4\n"
      "type_table 2\n"
      "type_table_entry 0 0 \"Second table 2\" type_noflash 0 1 1\n"
      "parallel 3401 first 40000 0\n"
      "parallel 3401 second 20000 80\n");
  flash::DescriptionTable table;
  table.Load(file.get(), 0);
  ASSERT_TRUE(table.TableParsed());
  const DescTable& t = table.Active();
  const auto entries = t.FindGroup(RecordType::TYPE_TABLE, 2);
  ASSERT_TRUE(entries);

  struct Case {
    uint32_t straps;
    const char* name;
    uint32_t romType, size, delay, retry, sub;
  };
  const Case cases[] = {
      {0x3, "No ROM", flash::TYPE_NOROM, 0, 1, 1, 0},
      {0xD, "AT25F1024/C", flash::TYPE_Q9_AT25F, 0x20000, 2, 3, 0},
      {0x6, "Catch all", flash::TYPE_SWSPI, 0x10000, 1, 1, 4},
  };
  for (const Case& c : cases) {
    const auto entry = t.MatchTypeEntry(*entries, c.straps);
    ASSERT_TRUE(entry) << c.straps;
    EXPECT_STREQ(entry->flashName, c.name);
    EXPECT_EQ(entry->romType, c.romType);
    EXPECT_EQ(entry->romSize, c.size);
    EXPECT_EQ(entry->delayMs, c.delay);
    EXPECT_EQ(entry->retry, c.retry);
    EXPECT_EQ(entry->subTableId, c.sub);
  }
  // Table 3's only entry wants bit 3 clear; the walk stops at the next header.
  EXPECT_FALSE(t.MatchTypeEntry(*t.FindGroup(RecordType::TYPE_TABLE, 3), 0x8));
  EXPECT_FALSE(t.FindGroup(RecordType::TYPE_TABLE, 0));

  const auto part = t.FindParallelPart(0x3401);
  ASSERT_TRUE(part);
  EXPECT_STREQ(part->name, "first");
  EXPECT_FALSE(t.FindParallelPart(0x3402));
}

// Each spi_type line names a command table; "lost" names 9, which does not exist, so the list ends
// there and "after" is dropped. In table 2, the parallel record closes the group, so the second
// spi_cmd_wp line is not applied. The value 110 keeps only its low 8 bits, 0x10.
TEST(SpiPartList, BuildsFromCommandTables) {
  flash_test::TextFile file(
      "spi_cmd_table 1\n"
      "spi_cmd_code 9f c7 d8 6 4 5 1 0 3 2\n"
      "spi_cmd_addr 0 0 0 0 0 0 0 0 3 3\n"
      "spi_cmd_table 2\n"
      "spi_cmd_code 90 60 52 6 4 5 1 50 3 2\n"
      "spi_cmd_dummy 3 0 0 0 0 0 0 0 0 0\n"
      "spi_cmd_status 1 1 2 2\n"
      "spi_cmd_wp 10c 4 c c 80 80 8c 0\n"
      "parallel 1 not-a-part-of-the-group 1 1\n"
      "spi_cmd_wp ff ff ff ff ff ff ff ff\n"
      "spi_type one 10000 100 8000 1 20 20 110\n"
      "spi_type two 20000 1 8000 2 bf 49 0\n"
      "spi_type lost 20000 1 8000 9 bf 49 0\n"
      "spi_type after 20000 1 8000 1 bf 49 0\n");
  flash::DescriptionTable table;
  table.Load(file.get(), 0);
  ASSERT_TRUE(table.TableParsed());
  const auto parts = table.SpiParts().Parts();
  ASSERT_EQ(parts.size(), 2u);  // "lost" names no command table and ends the list

  EXPECT_EQ(parts[0].name, "one");
  EXPECT_EQ(parts[0].deviceId2, 0x10);  // low 8 bits
  EXPECT_EQ(parts[0].commands[flash::kSpiRead].addressBytes, 3);
  EXPECT_EQ(parts[0].commands[flash::kSpiReadId].opcode, 0x9F);
  EXPECT_EQ(parts[0].busy.mask, 0);  // command table 1 has no status record

  EXPECT_EQ(parts[1].name, "two");
  EXPECT_EQ(parts[1].pageSize, 1u);
  EXPECT_EQ(parts[1].commands[flash::kSpiEnableWriteStatus].opcode, 0x50);
  EXPECT_EQ(parts[1].commands[flash::kSpiReadId].dummyBytes, 3);
  EXPECT_EQ(parts[1].writeEnableLatch.mask, 2);
  EXPECT_EQ(parts[1].protection[flash::kSpiProtectPartial].mask, 0x0C);
  EXPECT_EQ(parts[1].protection[flash::kSpiProtectNone].mask, 0x8C);  // the second wp is outside the group
}

// 130 parts are listed, but only the first 128, p0 to p127, are kept.
TEST(SpiPartList, HoldsAtMost128Parts) {
  std::string text = "spi_cmd_table 1\n";
  for (int i = 0; i < 130; ++i) text += "spi_type p" + std::to_string(i) + " 10000 100 8000 1 1 2 3\n";
  flash_test::TextFile file(text);
  flash::DescriptionTable table;
  table.Load(file.get(), 0);
  ASSERT_TRUE(table.TableParsed());
  ASSERT_EQ(table.SpiParts().Count(), 128u);
  EXPECT_EQ(table.SpiParts().Parts().back().name, "p127");
}

}  // namespace
