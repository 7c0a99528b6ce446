/*
 * Tests how DescriptionTable turns description-file text into record words and a string pool, what
 * it keeps when parsing fails, and the dump it writes to its trace. Load builds a table whose
 * trace callback appends to a Loaded struct, then parses a TextFile at a given debug level. The
 * tests then check TableParsed, ErrorLine, the Active table's words, records and strings, the SPI
 * part count and the trace. A successful parse makes the parsed table active; a failed parse or a
 * missing file leaves the built-in table active.
 */
#include "flash/table/DescriptionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash/table/BuiltinTable.h"
#include "support/TextFile.h"

namespace {

using flash::DescriptionTable;
using flash::DescTable;
using flash::RecordType;
using flash_test::TextFile;

// The word that closes every record area, so each expected word list ends with it.
constexpr uint32_t kEnd = 0;

// Held through a unique_ptr so its address stays fixed after Load returns it, because the trace
// callback keeps a raw pointer to it.
struct Loaded {
  std::unique_ptr<DescriptionTable> table;
  std::string trace;
};

// Loads the text as "velmoran.rom" with debug level 1, collecting the trace.
std::unique_ptr<Loaded> Load(std::string_view text, uint32_t debugLevel = 1) {
  auto loaded = std::make_unique<Loaded>();
  loaded->table = std::make_unique<DescriptionTable>(
      [raw = loaded.get()](std::string_view line) { raw->trace += line; });
  TextFile file(text);
  loaded->table->Load(file.get(), debugLevel);
  return loaded;
}

// The record words of a table.
std::vector<uint32_t> Words(const DescTable& t) { return t.Words(); }

// Compares addresses: the built-in table counts as active only when Active() is that very object,
// not an equal copy.
bool BuiltinActive(const DescriptionTable& table) { return &table.Active() == &flash::BuiltinDescTable(); }

// ---------------------------------------------------------------------------
// Statements and the records they write.

struct StatementCase {
  const char* text;
  std::vector<uint32_t> words;  // without the closing END
};

class Statements : public testing::TestWithParam<StatementCase> {};

TEST_P(Statements, WriteTheirRecord) {
  auto loaded = Load(GetParam().text);
  ASSERT_TRUE(loaded->table->TableParsed()) << loaded->trace;
  std::vector<uint32_t> expected = GetParam().words;
  // The cases list words without the closing END, so it is appended here before comparing.
  expected.push_back(kEnd);
  EXPECT_EQ(Words(loaded->table->Active()), expected);
}

// Each record is a type word followed by its arguments read as hex. For example, "preserve_byte 7a
// 3" gives type 16, then 0x7A and 3. Keywords match in any case, det_pass and det_fail become 1
// and 0, "i2cad 10" becomes 0x2000010, and the records of consecutive lines follow one another.
INSTANTIATE_TEST_SUITE_P(
    Text, Statements,
    testing::Values(
        // Parentheses and commas are optional; a trailing comment is skipped.
        StatementCase{"preserve_byte 7a 3\n", {16, 0x7A, 3}},
        StatementCase{"preserve_byte(0x7A, 0x3) // ISR flags\n", {16, 0x7A, 3}},
        StatementCase{"PRESERVE_Byte 7A 3 trailing words are never read\n", {16, 0x7A, 3}},
        StatementCase{"det_pcicmp(2, ffff, 6700, 671f, DET_PASS)\n", {12, 2, 0xFFFF, 0x6700, 0x671F, 1}},
        StatementCase{"det_regcmp 541c 100 100 100 det_fail\n", {14, 0x541C, 0x100, 0x100, 0x100, 0}},
        StatementCase{"det_si2cw2cmp a0 0 ff 0 ff det_pass\n", {20, 0xA0, 0, 0xFF, 0, 0xFF, 1}},
        StatementCase{"i2c_wseq 1 0 i2cad 10 i2cad 0 0 0 0 0 1 0\n",
                      {24, 1, 0, 0x2000010, 0x2000000, 0, 0, 0, 0, 1, 0}},
        StatementCase{"wrena 4c ffffffff 2\nwrdis 4c fffffffd 0\n", {8, 0x4C, ~0u, 2, 9, 0x4C, 0xFFFFFFFD, 0}},
        StatementCase{"type_table 0d\n", {2, 0xD}},
        StatementCase{"spi_cmd_wp c 4 c c 80 80 8c 0\n", {36, 0xC, 4, 0xC, 0xC, 0x80, 0x80, 0x8C, 0}},
        // A line without tokens and a comment line write nothing.
        StatementCase{"\n   \n// comment (with) \"quotes\n", {}},
        StatementCase{"", {}}));

// Quoted and bare string arguments both go to the pool, and a string longer than 31 characters
// keeps only its first 31. Keywords such as TYPE_SII1930 and qel_pontil become their enum values,
// and Next steps from one record's offset to the next.
TEST(DescriptionTable, StringArgumentsGoToThePool) {
  auto loaded = Load(
      "type_table_entry2 0 0 \"SiI 1930\" TYPE_SII1930 4000 1 1 2\n"
      "asic \"A name that is longer than thirty-one\" QEL_PONTIL 5 c0 b 3 0\n"
      "spi_type W25X80 100000 100 10000 1 ef 30 13\n");
  ASSERT_TRUE(loaded->table->TableParsed()) << loaded->trace;
  const DescTable& t = loaded->table->Active();
  ASSERT_EQ(t.Type(0), 26u);
  EXPECT_STREQ(t.StringArg(0, 2), "SiI 1930");
  EXPECT_EQ(t.Arg(0, 3), flash::TYPE_SII1930);
  EXPECT_EQ(t.Arg(0, 7), 2u);
  const size_t asic = t.Next(0);
  EXPECT_STREQ(t.StringArg(asic, 0), "A name that is longer than thir");
  EXPECT_EQ(t.Arg(asic, 1), flash::qel_pontil);
  EXPECT_STREQ(t.StringArg(t.Next(asic), 0), "W25X80");
}

TEST(DescriptionTable, FormatStatement) {
  for (const char* good : {"1.0", "1", "1.009", "(1.00)"}) {
    auto loaded = Load(std::string("format ") + good + "\ntype_table 1\n");
    EXPECT_TRUE(loaded->table->TableParsed()) << good;
    EXPECT_EQ(Words(loaded->table->Active()), (std::vector<uint32_t>{2, 1, kEnd})) << good;
  }
  for (const char* bad : {"0.999", "1.02", "2.0", "x", "nan", ""}) {
    auto loaded = Load(std::string("type_table 1\nformat ") + bad + "\n");
    EXPECT_FALSE(loaded->table->TableParsed()) << bad;
    EXPECT_EQ(loaded->table->ErrorLine(), 2) << bad;
  }
}

// The end statement writes its own END record before the closing one, and nothing after it is
// parsed, not even an invalid line.
TEST(DescriptionTable, EndStopsTheParse) {
  auto loaded = Load("type_table 1\nend\nthis line is not a statement\nformat 9\n");
  ASSERT_TRUE(loaded->table->TableParsed());
  EXPECT_EQ(Words(loaded->table->Active()), (std::vector<uint32_t>{2, 1, kEnd, kEnd}));
}

// A file with no statements still parses: the table holds only the closing END, has no ASIC record
// and lists no SPI parts.
TEST(DescriptionTable, FileWithoutStatementsGivesAnEmptyTable) {
  for (const char* text : {"", "// only\n\n// comments\n"}) {
    auto loaded = Load(text);
    EXPECT_TRUE(loaded->table->TableParsed());
    EXPECT_EQ(Words(loaded->table->Active()), std::vector<uint32_t>{kEnd});
    EXPECT_FALSE(loaded->table->Active().FindRecord(RecordType::ASIC));
    EXPECT_EQ(loaded->table->SpiParts().Count(), 0u);
  }
}

// ---------------------------------------------------------------------------
// Errors: the built-in table stays and the trace names the line.

struct ErrorCase {
  const char* what;
  std::string text;
  int line;
};

class ParseErrors : public testing::TestWithParam<ErrorCase> {};

// On any error the built-in table stays active, its 33 SPI parts stay in use, and the trace names
// the failing line.
TEST_P(ParseErrors, KeepTheBuiltinTable) {
  auto loaded = Load(GetParam().text);
  EXPECT_FALSE(loaded->table->TableParsed());
  EXPECT_TRUE(BuiltinActive(*loaded->table));
  EXPECT_EQ(loaded->table->ErrorLine(), GetParam().line);
  const std::string message = "error in line " + std::to_string(GetParam().line);
  EXPECT_NE(loaded->trace.find(message), std::string::npos) << loaded->trace;
  EXPECT_EQ(loaded->table->SpiParts().Count(), 33u);
}

std::string Repeat(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// For each overflow case, the reported line is the last one, the line whose record or string no
// longer fits.
INSTANTIATE_TEST_SUITE_P(
    Text, ParseErrors,
    testing::Values(
        ErrorCase{"unknown keyword", "type_table 1\n\nbogus 1 2\n", 3},
        ErrorCase{"missing argument", "preserve_byte 7a\n", 1},
        ErrorCase{"non-hex argument", "// c\npreserve_byte 7a zz\n", 2},
        ErrorCase{"arguments on the next line", "preserve_byte 7a\n3\n", 1},
        ErrorCase{"empty string", "parallel 2001 \"\" 20000 0\n", 1},
        ErrorCase{"unknown ROM type", "type_table_entry 0 1 x type_bogus 0 1 1\n", 1},
        ErrorCase{"TYPE_UNKNOWN has no keyword", "type_table_entry 0 1 x type_unknown 0 1 1\n", 1},
        ErrorCase{"type needing a sub-table", "type_table_entry 0 0 x type_sii1930 4000 1 1\n", 1},
        ErrorCase{"unknown family", "asic x qel_tx99 1 0 0 0 0\n", 1},
        ErrorCase{"missing pass flag", "det_pcicmp 2 ffff 0 0\n", 1},
        ErrorCase{"wrong pass flag", "det_regcmp 2 ffff 0 0 pass\n", 1},
        ErrorCase{"i2cad without number", "i2c_rseq 0 0 0 0 0 0 0 0 0 i2cad\n", 1},
        ErrorCase{"zero write alignment", "i2c_info 0 100 100 100 50\n", 1},
        ErrorCase{"zero write page", "i2c_info 100 0 100 100 50\n", 1},
        ErrorCase{"zero read alignment", "i2c_info 100 100 0 100 50\n", 1},
        ErrorCase{"zero read page", "i2c_info 100 100 100 0 50\n", 1},
        ErrorCase{"zero SPI page size", "spi_type x 10000 0 8000 1 20 20 10\n", 1},
        // 4,096 two-word records and the closing END need 8,193 words.
        ErrorCase{"record area overflow", Repeat("type_table 1\n", 4096), 4096},
        // 513 strings of 31 characters need 16,416 bytes of pool.
        ErrorCase{"string pool overflow", Repeat("parallel 1 " + std::string(31, 's') + " 1 0\n", 513), 513}),
    [](const testing::TestParamInfo<ErrorCase>& info) {
      // Test names may hold only letters, digits and underscores, so each other character becomes
      // '_'. For example, "TYPE_UNKNOWN has no keyword" becomes TYPE_UNKNOWN_has_no_keyword. The
      // cast keeps isalnum away from negative char values.
      std::string name = info.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// 4,095 two-word records plus END make 8,191 words, one below kAreaWords. 512 strings of 32 pool
// bytes each make 16,384 bytes, which fit.
TEST(DescriptionTable, FileThatJustFitsIsAccepted) {
  auto records = Load(Repeat("type_table 1\n", 4095));
  EXPECT_TRUE(records->table->TableParsed());
  EXPECT_EQ(records->table->Active().Size(), DescTable::kAreaWords - 1);
  auto strings = Load(Repeat("parallel 1 " + std::string(31, 's') + " 1 0\n", 512));
  EXPECT_TRUE(strings->table->TableParsed());
}

// No file means no parse: TableParsed is false, and the built-in table and its 33 SPI parts are
// used.
TEST(DescriptionTable, NoFileTakesTheBuiltinTable) {
  DescriptionTable table;
  table.Load(nullptr, 0);
  EXPECT_FALSE(table.TableParsed());
  EXPECT_TRUE(BuiltinActive(table));
  EXPECT_EQ(table.SpiParts().Count(), 33u);
}

// At debug level 0 the error still fails the parse, but nothing is written to the trace.
TEST(DescriptionTable, NothingIsTracedBelowDebugLevelOne) {
  auto loaded = Load("type_table 1\nbogus\n", 0);
  EXPECT_FALSE(loaded->table->TableParsed());
  EXPECT_EQ(loaded->trace, "");
}

// ---------------------------------------------------------------------------
// Dump.

TEST(DescriptionTable, DumpOfAParsedTable) {
  auto loaded = Load(
      "type_table 2\n"
      "type_table_entry 5 7 AT25F1024/C type_q9_at25f 20000 1 1\n"
      "type_table_entry2 0 0 DDC/1 type_si2c 100 1 1 1\n"
      "asic Chip qel_vantapro 2 e4 14 f 0\n"
      "asic Chip qel_vanta128 1 e4 a 1 0\n"
      "asic Chip qel_ddc 7 0 0 0 0\n"
      "det_pcicmp 2 ffff 5159 515a det_pass\n"
      "det_regcmp 541c 100 0 0 det_fail\n"
      "det_si2cw1cmp 72 0 0 0 det_pass\n"
      "cinit 8 ffffffff 100 ffffffff 0\n"
      "wrdis a4 ffffff7f 0\n"
      "i2c_info 100 100 100 100 50\n"
      "parallel 3401 ZN29F002B 40000 0\n"
      "spi_type W25X80 100000 100 10000 1 ef 30 13\n");
  ASSERT_TRUE(loaded->table->TableParsed());
  // The dump is cut from the trace at its first record, skipping whatever the trace holds before
  // it.
  const std::string dump = loaded->trace.substr(loaded->trace.find("TYPE_TABLE ("));
  // The expected text fixes the dump format exactly: names are padded, hex arguments are mostly
  // upper case, family keywords appear under their printed names, and the record ends with END.
  EXPECT_EQ(dump,
            "TYPE_TABLE (2)\n"
            "TYPE_TABLE_ENTRY (5, 7, AT25F1024/C, TYPE_Q9_AT25F   , 0x20000, 1, 1)\n"
            "TYPE_TABLE_ENTRY2 (0, 0, DDC/1, TYPE_SI2C       , 0x00100, 1, 1, 1)\n"
            "ASIC (Chip, QEL_GRAPHIC, 2, E4, 20, F, 0)\n"
            "ASIC (Chip, QEL_PONTIL , 1, E4, 10, 1, 0)\n"
            "ASIC (Chip, qel_ddc, 7, 0, 0, 0, 0)\n"
            "DET_PCICMP (2, FFFF, 5159, 515A, DET_PASS)\n"
            "DET_REGCMP (541C, 100, 0, 0, DET_FAIL)\n"
            "DET_SI2CW1CMP (72, 0, 0, 0, 1)\n"
            "CINIT (8, FFFFFFFF, 100, FFFFFFFF, 0)\n"
            "WRIS (A4, FFFFFF7F, 0)\n"
            "I2C_INFO (100, 100, 100, 100, 50)\n"
            "PARALLEL (3401, ZN29F002B, 40000, 0)\n"
            "SPI_TYPEP (W25X80, 100000, 100, 10000, 1, ef, 30, 13)\n"
            "END\n");
}

TEST(DescriptionTable, DumpOfTheBuiltinTable) {
  std::string trace;
  DescriptionTable table([&trace](std::string_view text) { trace += text; });
  table.Load(nullptr, 1);
  // rfind with position 0 checks that the dump of the built-in table starts with these lines.
  EXPECT_EQ(trace.rfind("FORMAT (100)\nSWSPI_TABLE (1)\nSWSPI_REG (179c, 179c, 179c, 17a4)\n", 0), 0u);
  EXPECT_NE(trace.find("I2C_WSEQ (2000007, 2000006, 2000005, 2000004, 2000003, 2000002, 2000001, 2000000, 0, 0)\n"),
            std::string::npos);
  EXPECT_NE(trace.find("PARALLEL (2320, M29W010B, 20000, 0)\nEND\n"), std::string::npos);
}

}  // namespace
