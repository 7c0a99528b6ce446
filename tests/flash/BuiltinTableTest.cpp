/*
 * Checks the built-in description table: record order and group sizes, how type tables match
 * straps, SPI and parallel part lookups, the I2C and software-SPI programs, and the ASIC detection
 * programs. Records finds every record of a type by resuming FindRecord just past the previous
 * hit. Matches runs each ASIC record's detection records against a Chip model, using Config and
 * Register for the reads. The first compare whose masked value lands in range decides that record.
 */
#include "flash/table/BuiltinTable.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <string>
#include <vector>

#include "flash/table/DescriptionTable.h"
#include "hwaccess/VendorIds.h"

namespace {

using flash::BuiltinDescTable;
using flash::DescTable;
using flash::RecordType;

// Every helper and test reads through this one accessor, so all of them walk the same table.
const DescTable& T() { return BuiltinDescTable(); }

std::vector<size_t> Records(RecordType type) {
  std::vector<size_t> found;
  // Resumes the search at the record after the last hit, so positions come out ascending and each
  // appears once; the loop ends when FindRecord returns an empty result.
  for (auto pos = T().FindRecord(type); pos; pos = T().FindRecord(type, T().Next(*pos))) found.push_back(*pos);
  return found;
}

TEST(BuiltinTable, GroupsInTableOrder) {
  // Dereferences without a check, so a missing record type would be undefined here rather than a
  // clean failure.
  const auto first = [](RecordType type) { return *T().FindRecord(type); };
  EXPECT_EQ(T().Type(0), static_cast<uint32_t>(RecordType::FORMAT));
  EXPECT_EQ(T().Arg(0, 0), 100u);
  EXPECT_LT(first(RecordType::SWSPI_TABLE), first(RecordType::I2C_TABLE));
  EXPECT_LT(first(RecordType::I2C_TABLE), first(RecordType::TYPE_TABLE));
  EXPECT_LT(first(RecordType::TYPE_TABLE), first(RecordType::PRESERVE_TABLE));
  EXPECT_LT(first(RecordType::PRESERVE_TABLE), first(RecordType::ASIC));
  // Uses the last ASIC record, not the first, so the whole ASIC group must come before the first
  // SPI_CMD_TABLE record.
  EXPECT_LT(Records(RecordType::ASIC).back(), first(RecordType::SPI_CMD_TABLE));
  EXPECT_LT(Records(RecordType::SPI_CMD_TABLE).back(), first(RecordType::SPI_TYPEP));
  EXPECT_LT(Records(RecordType::SPI_TYPEP).back(), first(RecordType::PARALLEL));
  // Exactly one word follows the last PARALLEL record, and the next line requires it to be 0, so
  // the table ends with a single zero word.
  EXPECT_EQ(T().Next(Records(RecordType::PARALLEL).back()), T().Size() - 1);
  EXPECT_EQ(T().Words().back(), 0u);
  // The SPI_TYPEP count matches the 33 parts that SpiPartsById expects from the loaded description
  // table.
  EXPECT_EQ(Records(RecordType::SPI_TYPEP).size(), 33u);
  EXPECT_EQ(Records(RecordType::PARALLEL).size(), 43u);
  EXPECT_EQ(Records(RecordType::TYPE_TABLE).size(), 13u);
}

struct StrapCase {
  uint32_t typeTable, straps;
  const char* name;
  uint32_t romType, size, subTable;
};

TEST(BuiltinTable, TypeTablesByStraps) {
  const StrapCase cases[] = {
      {1, 0x0, "No flash", flash::TYPE_NOFLASH, 0, 0},
      {1, 0x3, "Parallel", flash::TYPE_PARALLEL, 0, 0},
      {2, 0x5, "AT25F1024/C", flash::TYPE_Q9_AT25F, 0x20000, 0},
      {2, 0x3, "No ROM", flash::TYPE_NOROM, 0, 0},
      {2, 0xE, "M25P10/C", flash::TYPE_Q9_STM25P, 0x20000, 0},
      {3, 0x7, "No ROM", flash::TYPE_NOROM, 0, 0},
      {3, 0xC, "M25P05/C", flash::TYPE_Q9_STM25P, 0x10000, 0},
      {3, 0xE, "SST25VFxxx/C", flash::TYPE_Q9_SST, 0x10000, 0},
      {4, 0xFF, "I2C EEPROM", flash::TYPE_KENTOI2C, 0x80, 0},
      {5, 0x2, "M25P05/C", flash::TYPE_Q9_STM25P, 0x10000, 0},
      {6, 0x0, "SiI 1930", flash::TYPE_SII1930, 0x4000, 2},
      {9, 0x0, "DDC/3", flash::TYPE_SI2C, 0x100, 1},
      {11, 0x0, "P&D/2", flash::TYPE_SI2C, 0x100, 3},
      {13, 0x1234, "Unknown SPI", flash::TYPE_TX10SPI, 0x10000, 1},
  };
  for (const StrapCase& c : cases) {
    // FindGroup picks the TYPE_TABLE group with the case's number, and MatchTypeEntry picks the
    // entry those straps select; the group result is dereferenced unchecked.
    const auto entry = T().MatchTypeEntry(*T().FindGroup(RecordType::TYPE_TABLE, c.typeTable), c.straps);
    // Streams the table number and straps so a failing case can be told apart from the others.
    ASSERT_TRUE(entry) << c.typeTable << "/" << c.straps;
    EXPECT_STREQ(entry->flashName, c.name);
    EXPECT_EQ(entry->romType, c.romType);
    EXPECT_EQ(entry->romSize, c.size);
    EXPECT_EQ(entry->subTableId, c.subTable);
    EXPECT_EQ(entry->delayMs, 1u);
    EXPECT_EQ(entry->retry, 1u);
  }
  EXPECT_FALSE(T().FindGroup(RecordType::TYPE_TABLE, 0));  // family 0 names it
}

TEST(BuiltinTable, SpiPartsById) {
  flash::DescriptionTable table;
  // Loads with no external data, so the parts list comes only from the built-in records.
  table.Load(nullptr, 0);
  const auto parts = table.SpiParts().Parts();
  ASSERT_EQ(parts.size(), 33u);
  // A linear search on all three ID bytes; it returns a pointer into parts, or nullptr when no
  // part matches.
  const auto find = [&](uint8_t m, uint8_t d1, uint8_t d2) -> const flash::SpiPartDesc* {
    for (const auto& p : parts) {
      if (p.manufacturerId == m && p.deviceId1 == d1 && p.deviceId2 == d2) return &p;
    }
    return nullptr;
  };
  const auto* w25x80 = find(0xEF, 0x30, 0x13);
  ASSERT_NE(w25x80, nullptr);
  EXPECT_EQ(w25x80->name, "W25X80");
  EXPECT_EQ(w25x80->size, 0x100000u);
  EXPECT_EQ(w25x80->commands[flash::kSpiReadId].opcode, 0x9F);
  EXPECT_EQ(w25x80->commands[flash::kSpiProgram].addressBytes, 3);

  const auto* sst = find(0xBF, 0x49, 0x00);
  ASSERT_NE(sst, nullptr);
  EXPECT_EQ(sst->name, "SST25VF010");
  EXPECT_EQ(sst->pageSize, 1u);
  EXPECT_EQ(sst->commands[flash::kSpiChipErase].opcode, 0x60);
  EXPECT_EQ(sst->commands[flash::kSpiSectorErase].opcode, 0x52);
  EXPECT_EQ(sst->commands[flash::kSpiEnableWriteStatus].opcode, 0x50);
  EXPECT_EQ(sst->commands[flash::kSpiReadId].dummyBytes, 3);

  const auto* at25f = find(0x1F, 0x60, 0x60);
  ASSERT_NE(at25f, nullptr);
  EXPECT_EQ(at25f->name, "AT25F1024");
  EXPECT_EQ(at25f->commands[flash::kSpiReadId].opcode, 0x15);
  EXPECT_EQ(at25f->commands[flash::kSpiChipErase].opcode, 0x62);

  // Every built-in part shares one status-register layout: busy in bit 0, write-enable latch value
  // 0x02, full protection 0x0C, status protection masked by 0x80.
  for (const auto& p : parts) {
    EXPECT_EQ(p.busy.mask, 0x01) << p.name;
    EXPECT_EQ(p.writeEnableLatch.value, 0x02) << p.name;
    EXPECT_EQ(p.protection[flash::kSpiProtectFull].value, 0x0C) << p.name;
    EXPECT_EQ(p.protection[flash::kSpiProtectStatus].mask, 0x80) << p.name;
  }
  EXPECT_EQ(parts.back().name, "AT25S010N");
}

TEST(BuiltinTable, ParallelParts) {
  // Two different IDs resolve to the same 256 KB part, which has no sector size.
  for (uint16_t id : {0x3401, 0xB001}) {
    const auto part = T().FindParallelPart(id);
    ASSERT_TRUE(part);
    EXPECT_STREQ(part->name, "ZN29F002B");
    EXPECT_EQ(part->size, 0x40000u);
    EXPECT_EQ(part->sectorSize, 0u);
  }
  EXPECT_STREQ(T().FindParallelPart(0xDC1F)->name, "AT29C256");
  EXPECT_EQ(T().FindParallelPart(0xDA1F)->sectorSize, 0x100u);
  EXPECT_FALSE(T().FindParallelPart(0x0000));
}

TEST(BuiltinTable, I2cAndSoftwareSpiTables) {
  const auto i2c = T().FindGroup(RecordType::I2C_TABLE, 2);
  ASSERT_TRUE(i2c);
  EXPECT_EQ(T().Type(*i2c), static_cast<uint32_t>(RecordType::I2C_INFO));
  EXPECT_EQ(T().Arg(*i2c, 0), 0x1u);
  EXPECT_EQ(T().Arg(*i2c, 4), 0x100u);
  // Write header 0x72, offset; read header 0x72, offset + start, 0x73.
  const size_t w1 = T().Next(*i2c), w2 = T().Next(w1), r1 = T().Next(w2), r2 = T().Next(r1), r3 = T().Next(r2);
  const std::vector<uint32_t> address72 = {0, 1, 1, 1, 0, 0, 1, 0, 0, 0};
  // Collects the first ten arguments of a record, so whole argument rows can be compared at once.
  const auto args = [](size_t pos) {
    std::vector<uint32_t> a;
    for (size_t i = 0; i < 10; ++i) a.push_back(T().Arg(pos, i));
    return a;
  };
  EXPECT_EQ(args(w1), address72);
  EXPECT_EQ(args(r1), address72);
  EXPECT_EQ(T().Arg(w2, 0), 0x2000007u);
  EXPECT_EQ(T().Arg(w2, 9), 0u);
  EXPECT_EQ(T().Arg(r2, 9), 1u);
  EXPECT_EQ(args(r3), (std::vector<uint32_t>{0, 1, 1, 1, 0, 0, 1, 1, 0, 0}));
  // The group ends after the third read record, because the next record starts another I2C_TABLE
  // group.
  EXPECT_EQ(T().Type(T().Next(r3)), static_cast<uint32_t>(RecordType::I2C_TABLE));

  const auto spi = T().FindGroup(RecordType::SWSPI_TABLE, 1);
  ASSERT_TRUE(spi);
  EXPECT_EQ(T().Arg(*spi, 3), 0x17A4u);
  EXPECT_EQ(T().Arg(T().Next(*spi), 0), 19u);
}

// ---------------------------------------------------------------------------
// The chip records, checked against a chip that answers configuration and
// register reads. Only the compares decide; I2C probes get no answer.

struct Chip {
  // Feeds configuration offsets 0 and 2.
  uint16_t deviceId = 0;
  // Returned for configuration offset 0x1E; the tx02 case sets it to 0 to make a match fail.
  uint16_t word1E = 1;
  std::pair<uint32_t, uint32_t> registers[2] = {};  // offset, value; {0, 0} reads as an unset register
};

// Offset 0 puts the vendor ID in the low half and the device ID in the high half; for example,
// device 0x4D53 gives QelVendorId | 0x4D530000. Offset 2 gives the device ID alone, 0x1E gives
// word1E, and any other offset reads 0.
uint32_t Config(const Chip& chip, uint32_t offset) {
  switch (offset) {
    case 0: return hwaccess::QelVendorId | (uint32_t{chip.deviceId} << 16);
    case 2: return chip.deviceId;
    case 0x1E: return chip.word1E;
    default: return 0;
  }
}

uint32_t Register(const Chip& chip, uint32_t offset) {
  // Looks up the dword that holds the offset, then shifts by the byte within it. For example, with
  // {0xF00, 0x56400000}, offset 0xF02 gives 0x56400000 >> 16 = 0x5640. A register that is not
  // listed reads 0.
  const auto it = std::ranges::find(chip.registers, offset & ~3u, &std::pair<uint32_t, uint32_t>::first);
  return (it == std::end(chip.registers) ? 0 : it->second) >> (8 * (offset & 3));
}

// The record numbers (from 1) whose detection program passes the chip.
std::vector<int> Matches(const Chip& chip) {
  std::vector<int> matches;
  // Counted before the program runs, so record numbers start at 1 and match the numbers used in
  // the cases below.
  int number = 0;
  for (size_t asic : Records(RecordType::ASIC)) {
    ++number;
    // Runs the records after the ASIC record in order. Compare records read a value, the listed
    // setup records are skipped without effect, and any other type ends the program with no match.
    for (size_t pos = T().Next(asic);; pos = T().Next(pos)) {
      const auto type = static_cast<RecordType>(T().Type(pos));
      uint32_t value = 0;
      if (type == RecordType::DET_PCICMP) {
        value = Config(chip, T().Arg(pos, 0));
      } else if (type == RecordType::DET_REGCMP) {
        value = Register(chip, T().Arg(pos, 0));
      } else if (type == RecordType::DET_PCIRMW || type == RecordType::DET_REGRMW ||
                 type == RecordType::DET_REGSAVE || type == RecordType::DET_SI2CCFG ||
                 type == RecordType::DET_SI2CW1CMP) {
        continue;
      } else {
        break;
      }
      // Argument 1 masks the value and arguments 2 to 3 form an inclusive range. The first
      // in-range compare ends the program, and it matches only when argument 4 is DET_PASS. An
      // out-of-range compare falls through to the next record.
      value &= T().Arg(pos, 1);
      if (value >= T().Arg(pos, 2) && value <= T().Arg(pos, 3)) {
        if (T().Arg(pos, 4) == flash::DET_PASS) matches.push_back(number);
        break;
      }
    }
  }
  return matches;
}

struct DetectCase {
  const char* what;
  Chip chip;
  std::vector<int> records;
};

class Detection : public testing::TestWithParam<DetectCase> {};

// Requires the exact list of matching record numbers, so an extra match fails the test just as a
// missing one does.
TEST_P(Detection, IdentifiesTheRecord) { EXPECT_EQ(Matches(GetParam().chip), GetParam().records); }

INSTANTIATE_TEST_SUITE_P(
    Chips, Detection,
    testing::Values(
        DetectCase{"kento_AC1F", {0xAC1F, 1, {}}, {1}},
        DetectCase{"kento_4D53", {0x4D53, 1, {}}, {4}},
        DetectCase{"kento_4D5x_outside", {0x4D54, 1, {}}, {}},
        DetectCase{"pontil_7A7A", {0x7A7A, 1, {{0xA4, 0x5A}}}, {6}},
        DetectCase{"pontil_bridge", {0x1234, 1, {{0xA4, 0x5A}}}, {5}},
        DetectCase{"no_pontil_bridge", {0x7A7A, 1, {{0xA4, 0x5B}}}, {}},
        DetectCase{"pair_bit_clear", {0x6705, 1, {}}, {7}},
        DetectCase{"pair_bit_set", {0x671F, 1, {{0x541C, 0x100}}}, {8}},
        DetectCase{"pair_bit13", {0x9445, 1, {{0x541C, 0x2000}}}, {30}},
        DetectCase{"pair_bit16", {0x953F, 1, {}}, {38}},
        DetectCase{"signature_A", {0x0003, 1, {{0x55E4, 0x600100}}}, {15}},
        DetectCase{"signature_B", {0x0003, 1, {{0xBE4, 0x42710}, {0x541C, 0x100}}}, {26}},
        DetectCase{"signature_C", {0x0003, 1, {{0x20FC, 0x40801014}}}, {34}},
        DetectCase{"signature_D", {0x000F, 1, {{0x1600, 0x1F03030F}}}, {35}},
        DetectCase{"signatures_C_and_D", {0x0000, 1, {{0x20FC, 0x40801014}, {0x1600, 0x10030300}}}, {37}},
        DetectCase{"no_signature_bit16", {0x0001, 1, {{0x541C, 0x10000}}}, {44}},
        DetectCase{"no_signature", {0x0001, 1, {}}, {53}},
        DetectCase{"signature_on_programmed_id", {0x0010, 1, {{0x55E4, 0x600100}}}, {}},
        DetectCase{"tx04_seprom_7105", {0x7105, 1, {}}, {45}},
        DetectCase{"tx04_5640", {0x5640, 1, {{0xF00, 0x56400000}}}, {61}},
        DetectCase{"tx04_5640_register_differs", {0x5640, 1, {{0xF00, 0x56600000}}}, {}},
        DetectCase{"tx04_5540_folded", {0x5D5F, 1, {}}, {64}},
        DetectCase{"tx03_4E47", {0x4E47, 1, {}}, {70}},
        DetectCase{"tx02_5148", {0x514F, 1, {{0xF00, 0x51480000}}}, {82}},
        DetectCase{"tx02_5148_zero_word_1E", {0x5148, 0, {{0xF00, 0x51480000}}}, {}},
        DetectCase{"tx01_515A", {0x515A, 1, {}}, {77}},
        DetectCase{"vanta128_505F", {0x505F, 1, {}}, {86}},
        DetectCase{"vantapro_4753", {0x4753, 1, {}}, {89}},
        DetectCase{"unknown", {0x1234, 1, {}}, {}}),
    [](const testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.what); });

TEST(BuiltinTable, ChipRecordsByNumber) {
  const auto asics = Records(RecordType::ASIC);
  ASSERT_EQ(asics.size(), 89u);
  // Arguments 1, 2 and 6 of an ASIC record hold the family, the type-table number and the preserve
  // value.
  const auto family = [&](int n) { return T().Arg(asics[n - 1], 1); };
  const auto typeTable = [&](int n) { return T().Arg(asics[n - 1], 2); };
  const auto preserve = [&](int n) { return T().Arg(asics[n - 1], 6); };

  std::map<uint32_t, int> perFamily;
  std::map<uint32_t, int> tx04TypeTables;
  for (int n = 1; n <= 89; ++n) {
    ++perFamily[family(n)];
    if (family(n) == flash::qel_tx04) ++tx04TypeTables[typeTable(n)];
    // Vantapro records are exempt from needing a TYPE_TABLE group with their number.
    if (family(n) != flash::qel_vantapro) {
      EXPECT_TRUE(T().FindGroup(RecordType::TYPE_TABLE, typeTable(n))) << n;
    }
    const uint32_t p = preserve(n);
    // Only record 61 has preserve 2, and only records 64 and 67 have preserve 1; every other
    // record has 0.
    EXPECT_EQ(p, n == 61 ? 2u : (n == 64 || n == 67) ? 1u : 0u) << n;
    EXPECT_NE(std::string(T().StringArg(asics[n - 1], 0)), "") << n;
  }
  // The per-family counts add up to 89: 2+4+6+7+7+51+4+2+6.
  EXPECT_EQ(perFamily, (std::map<uint32_t, int>{{0, 2}, {1, 4}, {2, 6}, {3, 7}, {4, 7}, {5, 51}, {6, 4}, {7, 2}, {8, 6}}));
  // The 51 TX04 records split 38/12/1 across type tables 13, 3 and 6.
  EXPECT_EQ(tx04TypeTables, (std::map<uint32_t, int>{{13, 38}, {3, 12}, {6, 1}}));
  for (int n = 55; n <= 60; ++n) {
    EXPECT_EQ(family(n), flash::qel_ddc);
    // Records 55 to 60 use type tables 7 to 12, for example 55 − 48 = 7.
    EXPECT_EQ(typeTable(n), static_cast<uint32_t>(n - 48));
  }
  // Pontil straps through the index/data pair.
  EXPECT_EQ(T().Arg(asics[4], 3), 0xC0u);
  EXPECT_EQ(T().Arg(asics[4], 4), 0xBu);
}

TEST(BuiltinTable, EveryRunEndsWithAnInitProgram) {
  // Counting the runs: an ASIC record whose detection program is followed
  // by something other than another ASIC record closes a run.
  const auto isInit = [](uint32_t type) {
    const auto t = static_cast<RecordType>(type);
    return t == RecordType::PINIT || t == RecordType::SINIT || t == RecordType::CINIT || t == RecordType::WRENA ||
           t == RecordType::WRDIS;
  };
  int runs = 0;
  for (size_t asic : Records(RecordType::ASIC)) {
    size_t pos = T().Next(asic);
    while (!isInit(T().Type(pos)) && T().Type(pos) != static_cast<uint32_t>(RecordType::ASIC)) pos = T().Next(pos);
    if (isInit(T().Type(pos))) {
      ++runs;
      size_t count = 0;
      // Counts consecutive init-type records; each run must hold at most 32.
      for (; isInit(T().Type(pos)); pos = T().Next(pos)) ++count;
      EXPECT_LE(count, 32u);
    }
  }
  // The 89 ASIC records end in 28 distinct init runs.
  EXPECT_EQ(runs, 28);
}

}  // namespace
