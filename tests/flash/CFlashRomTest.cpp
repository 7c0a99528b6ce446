// ROM access and ROM operations of the engine on simulated adapters of every
// ROM path the built-in table reaches, through the real drivers.

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "EngineBench.h"
#include "flash/table/DescRecord.h"
#include "sim/board/GpioI2CEepromRom.h"

namespace flash {
namespace {

using testing_support::MergedText;
using Bytes = std::vector<uint8_t>;

enum class Reach { kWindow, kDriverOnly };
// The DDC table of the built-in table writes 256-byte pages, more than any
// 24Cxx EEPROM takes in one page: such a part is only read.
enum class Writes { kYes, kReadOnly };

struct RomCase {
  const char* label;
  std::string adapter;  // changes of the test adapter
  uint8_t instance;
  bool ddc;
  uint32_t romType;
  uint32_t romSize;
  bool erases;
  bool hasStatus;
  Reach reach;
  Writes writes = Writes::kYes;
};

// part and more: machine-file text of objects.
std::string Board(uint16_t device, const std::string& part, std::string_view more = "{}") {
  return MergedText(R"({"device": )" + std::to_string(device) + R"(, "rom_part": )" + part + "}", more);
}

std::string Spi(const std::string& kind, const std::string& part) {
  return R"({"kind": ")" + kind + R"(", "part": ")" + part + "\"}";
}

// An image of the whole part: a video BIOS of half its size (signature, size
// byte, a byte that makes its sum 0) and a pattern after it. Kento EEPROMs
// hold their own signature, AA 55.
Bytes Image(uint32_t size, bool kento) {
  Bytes image(size);
  for (uint32_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 11 + (i >> 8) + 3);
  if (kento) {
    image[0] = 0xAA;
    image[1] = 0x55;
    return image;
  }
  const uint32_t bios = size / 2;
  image[0] = 0x55;
  image[1] = 0xAA;
  image[2] = static_cast<uint8_t>(bios / 512);
  uint8_t sum = 0;
  for (uint32_t i = 0; i + 1 < bios; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  image[bios - 1] = static_cast<uint8_t>(-sum);
  return image;
}

// The registers the chip's register programs touch.
std::set<uint32_t> ProgramRegisters(const CFlash& engine) {
  std::set<uint32_t> regs;
  for (const InitProgram* p : {&engine.cinit_prog, &engine.pinit_prog, &engine.sinit_prog}) {
    for (uint32_t i = 0; i < p->count; ++i) regs.insert(p->entries[i].reg);
  }
  for (const WriteProgram* p : {&engine.wrena_prog, &engine.wrdis_prog}) {
    for (uint32_t i = 0; i < p->count; ++i) regs.insert(p->entries[i].reg);
  }
  return regs;
}

// What closing ROM access leaves changed on purpose: the write-disable
// program, and init entries without a restore that no other entry restores.
std::set<uint32_t> KeptRegisters(const CFlash& engine) {
  std::set<uint32_t> kept, restored;
  for (const InitProgram* p : {&engine.cinit_prog, &engine.pinit_prog, &engine.sinit_prog}) {
    for (uint32_t i = 0; i < p->count; ++i) {
      (p->entries[i].restoreAnd == 0 ? kept : restored).insert(p->entries[i].reg);
    }
  }
  std::erase_if(kept, [&](uint32_t reg) { return restored.count(reg) != 0; });
  for (uint32_t i = 0; i < engine.wrdis_prog.count; ++i) kept.insert(engine.wrdis_prog.entries[i].reg);
  return kept;
}

std::map<uint32_t, uint32_t> Snapshot(EngineBench& bench, const std::set<uint32_t>& regs) {
  std::map<uint32_t, uint32_t> values;
  for (uint32_t reg : regs) values[reg] = bench.adapter().registers().Read(reg, 4);
  return values;
}

class RomPath : public testing::TestWithParam<RomCase> {};

// Open, erase, write, read back, checksum, size, status register and close
// with the chip's registers as they were.
TEST_P(RomPath, FullCycle) {
  const RomCase& c = GetParam();
  EngineBench bench(c.adapter);
  CFlash& engine = bench.engine();
  if (c.ddc) engine.m_ExcludedFamilies.count = 0;
  ASSERT_EQ(bench.Select(c.instance), 1);
  const std::set<uint32_t> regs = ProgramRegisters(engine);
  const auto before = Snapshot(bench, regs);

  ASSERT_EQ(engine.OpenAccess(), 1);
  EXPECT_EQ(engine.cfg_type, c.romType);
  EXPECT_EQ(engine.rom_size, c.romSize) << "the size is known once access is open";
  const bool kento = c.romType == TYPE_KENTOI2C;
  const Bytes image = Image(c.romSize, kento);

  if (c.erases) {
    EXPECT_EQ(engine.BulkErase(), c.romSize);
    Bytes blank(c.romSize, 0);
    EXPECT_EQ(engine.Read(0, c.romSize, blank.data()), c.romSize);
    EXPECT_EQ(blank, Bytes(c.romSize, 0xFF));
  } else {
    EXPECT_EQ(engine.BulkErase(), 0u);
    EXPECT_EQ(engine.last_error, FLASH_ERR_UNSUPPORTED);
  }
  if (c.writes == Writes::kYes) {
    ASSERT_EQ(engine.Write(0, c.romSize, image.data()), c.romSize) << "last_error " << engine.last_error;
  } else {
    ASSERT_TRUE(bench.part<sim::GpioI2CEepromRom>().eeprom().Load(image));
  }
  Bytes back(c.romSize, 0);
  EXPECT_EQ(engine.Read(0, c.romSize, back.data()), c.romSize);
  EXPECT_EQ(back, image);

  const uint32_t sum = std::accumulate(image.begin(), image.end(), 0u);
  EXPECT_EQ(engine.Checksum(0, c.romSize, image.data()), sum);
  EXPECT_EQ(engine.BIOSSize(0, image.data()), kento ? c.romSize : image[2] * 512u);
  if (c.reach == Reach::kWindow) {
    EXPECT_EQ(engine.Checksum(0, c.romSize, nullptr), sum);
    EXPECT_EQ(engine.BIOSSize(0, nullptr), c.romSize / 2);
    EXPECT_EQ(engine.BIOSCheck(0, c.romSize, nullptr), 1);
  }

  if (c.hasStatus) {
    EXPECT_EQ(engine.WriteStatusRegister(0x0C), 1);
    EXPECT_EQ(engine.ReadStatusRegister() & 0x0C, 0x0C);
    EXPECT_EQ(engine.WriteStatusRegister(0x00), 1);
    EXPECT_EQ(engine.ReadStatusRegister() & 0x0C, 0);
  } else {
    EXPECT_EQ(engine.ReadStatusRegister(), 0xFF);
    EXPECT_EQ(engine.last_error, FLASH_ERR_NONE);
    EXPECT_EQ(engine.WriteStatusRegister(0x0C), 0);
  }

  EXPECT_EQ(engine.CloseAccess(), 1);
  auto after = Snapshot(bench, regs);
  auto expected = before;
  for (uint32_t reg : KeptRegisters(engine)) expected[reg] = after[reg];
  // The bridge's index register keeps the strap index the straps were read at.
  if (engine.asic_family == qel_pontil) expected[0xA0] = engine.strap_reg;
  EXPECT_EQ(after, expected);
  EXPECT_EQ(bench.adapter().rom_part()->Contents(), image);
}

INSTANTIATE_TEST_SUITE_P(
    BuiltinTable, RomPath,
    testing::Values(
        RomCase{"Parallel", Board(0x5960, R"({"kind": "parallel", "part": "AT49F001N"})", R"({"straps": 8388608})"), 0,
                false, TYPE_PARALLEL, 0x20000, true, false, Reach::kWindow},
        RomCase{"SepromAT25F", Board(0x5960, Spi("seprom_spi", "AT25F1024"), R"({"straps": 9437184})"), 0, false,
                TYPE_Q9_AT25F, 0x20000, true, true, Reach::kWindow},
        RomCase{"SepromSTM25P", Board(0x7185, Spi("seprom_spi", "M25P10"), R"({"straps": 176})"), 0, false,
                TYPE_Q9_STM25P, 0x20000, true, true, Reach::kWindow},
        RomCase{"SepromSST", Board(0x5C61, Spi("seprom_spi", "SST25VF512"), R"({"straps": 14680064})"), 0, false,
                TYPE_Q9_SST, 0x10000, true, true, Reach::kWindow},
        RomCase{"BridgeSeprom",
                Board(0x7A7A, R"({"kind": "pontil_spi", "part": "M25P10", "straps": 3})"), 0, false,
                TYPE_Q9_STM25P, 0x20000, true, true, Reach::kWindow},
        RomCase{"Tx10Engine", Board(0x9402, Spi("tx10_spi", "W25X10")), 0, false, TYPE_TX10SPI, 0x20000, true, true,
                Reach::kWindow},
        RomCase{"KentoI2C", Board(0x4D52, R"({"kind": "kento_i2c", "part": "24C01"})"), 0, false, TYPE_KENTOI2C, 0x80,
                false, false, Reach::kDriverOnly},
        RomCase{"DdcEeprom", Board(0x7101, R"({"kind": "i2c_eeprom", "part": "24C02", "pads": 32336})"), 1, true,
                TYPE_SI2C, 0x100, false, false, Reach::kDriverOnly, Writes::kReadOnly}),
    [](const testing::TestParamInfo<RomCase>& info) { return info.param.label; });

}  // namespace
}  // namespace flash

namespace flash {
namespace {

// fields: machine-file text of an object, merged into the rom_part entry.
std::string SepromBoard(const char* part, std::string_view fields = "{}", uint32_t straps = 0xB0) {
  return Board(0x7185, MergedText(Spi("seprom_spi", part), fields), R"({"straps": )" + std::to_string(straps) + "}");
}

// ROM types without a reading driver transfer nothing and say so.
TEST(RomOperations, ReadsThatTransferNothingReportZero) {
  const std::string boards[] = {Board(0x5C61, Spi("seprom_spi", "M25P10"), R"({"straps": 15728640})"),  // NX25F001B/C
                                Board(0x9402, R"({"kind": "sii1930"})")};
  const uint8_t instances[] = {0, 1};
  for (int i = 0; i < 2; ++i) {
    EngineBench bench(boards[i]);
    ASSERT_EQ(bench.Select(instances[i]), 1);
    Bytes buffer(0x100, 0x5A);
    EXPECT_EQ(bench.engine().Read(0, 0x100, buffer.data()), 0u);
    EXPECT_EQ(bench.engine().status_ok, 0);
  }
}

// A ROM type that no row names (a "velmoran.rom" type entry may carry any
// number) reaches no driver: nothing is refused, written, erased or read.
TEST(RomOperations, TypePastTheKnownTypesReachesNoDriver) {
  EngineBench bench(SepromBoard("M25P10"));
  ASSERT_EQ(bench.Select(), 1);
  CFlash& engine = bench.engine();
  ASSERT_EQ(engine.OpenAccess(), 1);
  const Bytes before = bench.adapter().rom_part()->Contents();
  engine.cfg_type = 99;
  const Bytes data(0x100, 0x00);
  EXPECT_EQ(engine.Write(0, 0x100, data.data()), 0u);
  EXPECT_EQ(engine.last_error, FLASH_ERR_GENERAL);
  EXPECT_EQ(engine.BulkErase(), 0u);
  EXPECT_EQ(engine.last_error, FLASH_ERR_UNSUPPORTED);
  Bytes buffer(0x100, 0x5A);
  EXPECT_EQ(engine.Read(0, 0x100, buffer.data()), 0u);
  EXPECT_EQ(buffer, Bytes(0x100, 0x5A));
  EXPECT_EQ(engine.ReadStatusRegister(), 0xFF);
  EXPECT_EQ(engine.WriteStatusRegister(0x0C), 0);
  EXPECT_EQ(bench.adapter().rom_part()->Contents(), before);
}

// A status write counts only when the register reads back what was written:
// with SRWD set and WP# held low the part ignores it.
TEST(RomOperations, StatusWriteCheckedByReadBack) {
  EngineBench bench(SepromBoard("M25P10", R"({"status": "0x88", "wp": true})"));
  ASSERT_EQ(bench.Select(), 1);
  EXPECT_EQ(bench.engine().WriteStatusRegister(0x00), 0);
  EXPECT_EQ(bench.engine().ReadStatusRegister(), 0x88);

  EngineBench tx10(Board(0x9402, Spi("tx10_spi", "W25X10"), R"({"rom_part": {"status": "0x88", "wp": true}})"));
  ASSERT_EQ(tx10.Select(), 1);
  EXPECT_EQ(tx10.engine().WriteStatusRegister(0x00), 0);
  EXPECT_EQ(tx10.engine().ReadStatusRegister() & 0x8C, 0x88);
}

// A size raised past the 128 KB ROM window (as the front end does for a
// 1 MB read) reads nothing outside the window.
TEST(RomOperations, WindowAccessesStayInsideTheWindow) {
  EngineBench bench(SepromBoard("M25P20"));
  ASSERT_EQ(bench.Select(), 1);
  ASSERT_EQ(bench.engine().OpenAccess(), 1);
  bench.engine().rom_size = 0x40000;
  EXPECT_EQ(bench.engine().Checksum(0x10000, 0x20000, nullptr), 0u);
  EXPECT_EQ(bench.engine().status_ok, 0);
  EXPECT_EQ(bench.engine().Compare(0, 0x40000, nullptr), 0u);
  EXPECT_EQ(bench.engine().BIOSSize(0x1FFFF, nullptr), 0u);
  EXPECT_EQ(bench.engine().BIOSCheck(0, 0x40000, nullptr), 0);
}

struct FaultCase {
  const char* label;
  std::string adapter;  // changes of the test adapter
  bool erase;  // else a write of the first page
  int32_t code;
  bool programmedFirst = false;  // the first page written with 0 before the erase
};

class EngineFault : public testing::TestWithParam<FaultCase> {};

// Faults of the part reach the engine's caller as a short count and their
// code.
TEST_P(EngineFault, ShortCountAndCode) {
  const FaultCase& c = GetParam();
  EngineBench bench(c.adapter);
  ASSERT_EQ(bench.Select(), 1);
  const Bytes data(0x100, 0x00);
  if (c.programmedFirst) {
    ASSERT_EQ(bench.engine().Write(0, 0x100, data.data()), 0x100u);
  }
  const uint32_t count = c.erase ? bench.engine().BulkErase() : bench.engine().Write(0, 0x100, data.data());
  EXPECT_LT(count, c.erase ? bench.engine().rom_size : 0x100u);
  EXPECT_EQ(bench.engine().status_ok, 0);
  EXPECT_EQ(bench.engine().last_error, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    SimFaults, EngineFault,
    testing::Values(
        FaultCase{"BitThatWillNotProgram",
                  SepromBoard("M25P10", R"({"faults": {"unprogrammable": [{"address": 2, "mask": 1}]}})"), false,
                  FLASH_ERR_VERIFY},
        FaultCase{"BitThatWillNotErase",
                  SepromBoard("M25P10", R"({"faults": {"unerasable": [{"address": 48, "mask": 16}]}})"), true,
                  FLASH_ERR_NOT_BLANK, true},
        FaultCase{"ProtectionThatWillNotClear", SepromBoard("SST25VF512", R"({"status": "0x8C", "wp": true})", 0xE0),
                  true, FLASH_ERR_PROTECTED},
        FaultCase{"WriteToIssiPart", SepromBoard("M25P10", "{}", 0xF0), false, FLASH_ERR_UNSUPPORTED},
        FaultCase{"EraseOfKentoEeprom", Board(0x4D52, R"({"kind": "kento_i2c"})"), true, FLASH_ERR_UNSUPPORTED},
        FaultCase{"WriteWithNoRom", Board(0x5969, Spi("seprom_spi", "M25P10"), R"({"straps": 3145728})"), false,
                  FLASH_ERR_UNSUPPORTED},
        FaultCase{"WriteOnUnsupportedPart", SepromBoard("M25P10", "{}", 0xA0), false, FLASH_ERR_UNSUPPORTED}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

}  // namespace
}  // namespace flash
