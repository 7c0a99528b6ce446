// Identification of simulated chips by the built-in description table.

#include <gtest/gtest.h>

#include <string>

#include "EngineBench.h"
#include "flash/table/DescRecord.h"

namespace flash {
namespace {

using testing_support::MergedText;

struct ChipCase {
  const char* label;
  std::string adapter;  // changes of the test adapter
  const char* name;
  uint32_t family;
  uint32_t romType;
  const char* flashName;
};

std::string Label(const testing::TestParamInfo<ChipCase>& info) { return info.param.label; }

std::string Chip(uint16_t device, std::string_view more = "{}") {
  return MergedText(R"({"device": )" + std::to_string(device) + "}", more);
}

// A TX04 board with its SPI flash on the TX10 engine.
std::string Tx10(uint16_t device, std::string_view more = "{}") {
  return MergedText(Chip(device, more), R"({"rom_part": {"kind": "tx10_spi", "part": "W25X10"}})");
}

std::string PontilPart(uint32_t straps) {
  return R"({"rom_part": {"kind": "pontil_spi", "part": "M25P10", "straps": )" + std::to_string(straps) + "}}";
}

// The test adapter's BARs with a memory BAR 3, whose upper address word
// (configuration word 0x1E) is not 0.
std::string Bar3() {
  return R"([
    { "index": 0, "kind": "mem32", "size": "0x8000000", "prefetchable": true, "address": "0xC0000000" },
    { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" },
    { "index": 3, "kind": "mem32", "size": "0x1000000", "prefetchable": true, "address": "0xC8000000" } ])";
}

class ChipIdentification : public testing::TestWithParam<ChipCase> {};

// Each chip is identified as its record, and opening ROM access reads its
// straps into the record's type table.
TEST_P(ChipIdentification, NamesFamilyAndRomType) {
  const ChipCase& c = GetParam();
  EngineBench bench(c.adapter);
  ASSERT_EQ(bench.Select(), 1) << "last_error " << bench.engine().last_error;
  EXPECT_STREQ(bench.engine().asic_name, c.name);
  EXPECT_EQ(bench.engine().asic_family, c.family);
  ASSERT_EQ(bench.engine().OpenAccess(), 1);
  EXPECT_EQ(bench.engine().cfg_type, c.romType);
  EXPECT_STREQ(bench.engine().flash_name, c.flashName);
}

// Straps: TX04 SEPROM chips in bits 4-7 of 0xE4, the other SEPROM chips in
// bits 20-23 (TX01: 20-22), Vanta 128 in bit 10, Pontil boards in bits 11-12
// of bridge index 0xC0.
INSTANTIATE_TEST_SUITE_P(
    BuiltinTable, ChipIdentification,
    testing::Values(
        ChipCase{"KentoAC", Chip(0xAC05), "Qel Kento AC", qel_kento, TYPE_KENTOI2C, "I2C EEPROM"},
        ChipCase{"Kento4D53", Chip(0x4D53), "Qel Kento 4D52", qel_kento, TYPE_KENTOI2C, "I2C EEPROM"},
        ChipCase{"Pontil7A7A", Chip(0x7A7A, PontilPart(2)), "Qel Pontil 7A7A", qel_pontil, TYPE_Q9_STM25P,
                 "M25P05/C"},
        ChipCase{"PontilBridgeBeforeId", Chip(0x9400, PontilPart(1)), "Qel Pontil bridge", qel_pontil,
                 TYPE_Q9_AT25F, "AT25F1024/C"},
        ChipCase{"Tx04Pair", Tx10(0x6712), "Qel TX04 6700", qel_tx04, TYPE_TX10SPI, "Unknown SPI"},
        ChipCase{"Tx04PairFused", Tx10(0x6712, R"({"fuses": 256})"), "Qel TX04 6700 B", qel_tx04, TYPE_TX10SPI,
                 "Unknown SPI"},
        ChipCase{"Tx04Bit13Pair", Tx10(0x9461, R"({"fuses": 8192})"), "Qel TX04 9460 B", qel_tx04, TYPE_TX10SPI,
                 "Unknown SPI"},
        ChipCase{"Tx04Bit16Pair", Tx10(0x9510, R"({"fuses": 65536})"), "Qel TX04 9500 B", qel_tx04, TYPE_TX10SPI,
                 "Unknown SPI"},
        ChipCase{"Tx04Range", Tx10(0x943F), "Qel TX04 9400", qel_tx04, TYPE_TX10SPI, "Unknown SPI"},
        ChipCase{"EngineeringA", Tx10(0x0003, R"({"design": "A"})"), "Qel TX04 eng. A", qel_tx04, TYPE_TX10SPI,
                 "Unknown SPI"},
        ChipCase{"EngineeringAFused", Tx10(0x0003, R"({"design": "A", "fuses": 256})"), "Qel TX04 eng. A B",
                 qel_tx04, TYPE_TX10SPI, "Unknown SPI"},
        ChipCase{"EngineeringB", Tx10(0x000F, R"({"design": "B"})"), "Qel TX04 eng. B", qel_tx04, TYPE_TX10SPI,
                 "Unknown SPI"},
        ChipCase{"EngineeringC", Tx10(0x0000, R"({"design": "C"})"), "Qel TX04 eng. C", qel_tx04, TYPE_TX10SPI,
                 "Unknown SPI"},
        ChipCase{"EngineeringD", Tx10(0x0001, R"({"design": "D"})"), "Qel TX04 eng. D", qel_tx04, TYPE_TX10SPI,
                 "Unknown SPI"},
        ChipCase{"EngineeringCD", Tx10(0x0001, R"({"design": "CD"})"), "Qel TX04 eng. CD", qel_tx04, TYPE_TX10SPI,
                 "Unknown SPI"},
        ChipCase{"EngineeringE", Tx10(0x0002, R"({"design": "plain", "fuses": 65536})"), "Qel TX04 eng. E",
                 qel_tx04, TYPE_TX10SPI, "Unknown SPI"},
        ChipCase{"EngineeringF", Chip(0x0002, R"({"design": "plain", "straps": 176})"), "Qel TX04 eng. F",
                 qel_tx04, TYPE_Q9_STM25P, "M25P10/C"},
        ChipCase{"Tx04Seprom", Chip(0x7185, R"({"straps": 224})"), "Qel TX04 7180", qel_tx04, TYPE_Q9_SST,
                 "SST25VFxxx/C"},
        ChipCase{"Tx04ChipIdRegister", Chip(0x5641, R"({"straps": 9437184})"), "Qel TX04 5640", qel_tx04,
                 TYPE_Q9_AT25F, "AT25F1024/C"},
        ChipCase{"Tx03", Chip(0x5B63, R"({"straps": 8388608})"), "Qel TX03 5B60", qel_tx03, TYPE_PARALLEL,
                 "Parallel/VID"},
        ChipCase{"Tx02", Chip(0x5C61, R"({"straps": 15728640})"), "Qel TX02 5C60", qel_tx02, TYPE_Q9_ISSI,
                 "NX25F001B/C"},
        ChipCase{"Tx02ChipIdAndBar3", Chip(0x514A, R"({"bars": )" + Bar3() + R"(, "straps": 12582912})"),
                 "Qel TX02 5148", qel_tx02, TYPE_Q9_STM25P, "M25P05/C"},
        ChipCase{"Tx01", Chip(0x5969, R"({"straps": 5242880})"), "Qel TX01 5969", qel_tx01, TYPE_Q9_AT25F,
                 "AT25F1024/C"},
        ChipCase{"Tx01NoRom", Chip(0x515E, R"({"straps": 3145728})"), "Qel TX01 515E", qel_tx01, TYPE_NOROM,
                 "No ROM"},
        ChipCase{"Vanta128", Chip(0x5048, R"({"straps": 1024})"), "Qel Vanta 128 5040", qel_vanta128, TYPE_PARALLEL,
                 "Parallel"}),
    Label);

struct RefusedCase {
  const char* label;
  std::string adapter;
};

class ChipRefusal : public testing::TestWithParam<RefusedCase> {};

// Chips the table does not know and foreign vendors are refused with error 1
// and stay closed.
TEST_P(ChipRefusal, RefusedWithGeneralError) {
  EngineBench bench(GetParam().adapter);
  EXPECT_EQ(bench.Select(), 0);
  EXPECT_EQ(bench.engine().last_error, FLASH_ERR_GENERAL);
  EXPECT_EQ(bench.engine().OpenAccess(), 0);
}

INSTANTIATE_TEST_SUITE_P(BuiltinTable, ChipRefusal,
                         testing::Values(RefusedCase{"UnknownId", Chip(0x5A10)},
                                         RefusedCase{"Tx02WithoutBar3", Chip(0x514A)},
                                         RefusedCase{"Tx04OutsideItsRanges", Chip(0x0014, R"({"chip": "tx04"})")},
                                         RefusedCase{"VaskVendor", Chip(0x9400, R"({"vendor": "0x1F3D"})")}),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

// Family 0 matches its records, but its type table is absent: the chip is
// refused and last_error stays as it was.
TEST(ChipSelection, FamilyZeroHasNoTypeTable) {
  for (const uint16_t device : {0x4C4D, 0x474E}) {
    EngineBench bench(Chip(device));
    EXPECT_EQ(bench.Select(), 0);
    EXPECT_EQ(bench.engine().last_error, FLASH_ERR_NONE);
    EXPECT_EQ(bench.engine().device_selected, 0);
    EXPECT_EQ(bench.engine().OpenAccess(), 0);
  }
}

TEST(ChipSelection, VaskVendorAcceptedWithItsOption) {
  EngineBench bench(Chip(0x7185, R"({"vendor": "0x1F3D"})"));
  bench.engine().m_bVaskVendor = 1;
  ASSERT_EQ(bench.Select(), 1);
  EXPECT_STREQ(bench.engine().asic_name, "Qel TX04 7180");
}

std::string SiI1930Board(uint16_t device) {
  return Chip(device, R"({"rom_part": {"kind": "sii1930"}})");
}

// A TX04 chip with an SiI1930 on its I2C pads matches its own record for
// instance 0 and the SiI1930 record, through the I2C probe, for instance 1;
// there is no instance 2.
TEST(ChipSelection, TwoRecordsGiveInstancesZeroAndOne) {
  EngineBench bench(SiI1930Board(0x9402));
  ASSERT_EQ(bench.Select(0), 1);
  EXPECT_STREQ(bench.engine().asic_name, "Qel TX04 9400");
  ASSERT_EQ(bench.Select(1), 1);
  EXPECT_STREQ(bench.engine().asic_name, "Qel TX04 + SiI 1930");
  ASSERT_EQ(bench.engine().OpenAccess(), 1);
  EXPECT_EQ(bench.engine().cfg_type, TYPE_SII1930);
  EXPECT_EQ(bench.Select(2), 0);
  EXPECT_EQ(bench.engine().last_error, FLASH_ERR_GENERAL);
}

// Without the SiI1930 the probe reads nothing and the record stays
// unmatched; -scansii selects it once.
TEST(ChipSelection, ScanOverrideSelectsAnUnansweredProbeOnce) {
  EngineBench bench(Chip(0x7102));
  EXPECT_EQ(bench.Select(1), 0);
  bench.engine().m_bScanOverride = 1;
  ASSERT_EQ(bench.Select(1), 1);
  EXPECT_STREQ(bench.engine().asic_name, "Qel TX04 + SiI 1930");
  EXPECT_EQ(bench.engine().m_bScanOverride, 0);
  EXPECT_EQ(bench.Select(1), 0);
}

TEST(ChipSelection, KentoOnlyAtInstanceZero) {
  EngineBench bench(Chip(0x4D50));
  EXPECT_EQ(bench.Select(0), 1);
  EXPECT_EQ(bench.Select(1), 0);
  EXPECT_EQ(bench.engine().last_error, FLASH_ERR_GENERAL);
}

std::string DdcBoard(uint32_t pads) {
  return Chip(0x7101, R"({"rom_part": {"kind": "i2c_eeprom", "pads": )" + std::to_string(pads) + "}}");
}

bool WritesRegisters(const sim::AccessLog& log, uint32_t first, uint32_t last) {
  constexpr uint64_t kRegisterBase = 0xFD000000;
  for (const sim::Access& access : log.entries()) {
    if (access.kind == sim::Access::Kind::MemoryWrite && access.address >= kRegisterBase + first &&
        access.address <= kRegisterBase + last) {
      return true;
    }
  }
  return false;
}

// The DDC records (family 8) are skipped by default without touching the
// chip; once the family is no longer excluded, the EEPROM on the second
// GPIO group answers its probe.
TEST(ChipSelection, DdcRecordsOnlyWhenNotExcluded) {
  EngineBench bench(DdcBoard(0x7E50));
  bench.machine().memory_log().Enable(true);
  EXPECT_EQ(bench.Select(1), 0);
  EXPECT_FALSE(WritesRegisters(bench.machine().memory_log(), 0x7E40, 0x7E5F));

  bench.engine().m_ExcludedFamilies.count = 0;
  ASSERT_EQ(bench.Select(1), 1);
  EXPECT_STREQ(bench.engine().asic_name, "DDC EEPROM line 2");
  EXPECT_EQ(bench.engine().asic_family, qel_ddc);
  ASSERT_EQ(bench.engine().OpenAccess(), 1);
  EXPECT_EQ(bench.engine().cfg_type, TYPE_SI2C);
}

// -alignreg moves the register BAR (bits 16-18 cleared, bit 19 inverted)
// while the chip is selected; deselecting it and ending the engine put the
// BAR back.
TEST(ChipSelection, AlignedRegisterBarRestored) {
  const std::string bars = R"([
    { "index": 0, "kind": "mem32", "size": "0x8000000", "prefetchable": true, "address": "0xC0000000" },
    { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD020000" } ])";
  EngineBench bench(Chip(0x7185, R"({"bars": )" + bars + "}"));
  const auto bar = [&] { return bench.machine().pci().ConfigRead(1, 0, 0x18, 4); };
  bench.engine().m_bAlignReg = 1;
  ASSERT_EQ(bench.Select(), 1);
  EXPECT_EQ(bar(), 0xFD080000u);
  EXPECT_EQ(bench.engine().OpenAccess(), 1);
  bench.engine().m_bAlignReg = 0;
  ASSERT_EQ(bench.Select(), 1);
  EXPECT_EQ(bar(), 0xFD020000u);

  bench.engine().m_bAlignReg = 1;
  {
    std::unique_ptr<CFlash> other(CreateFlash(nullptr, 0));
    other->m_bAlignReg = 1;
    ASSERT_EQ(other->SelectDevice(1, 0, 0), 1);
    EXPECT_EQ(bar(), 0xFD080000u);
  }
  EXPECT_EQ(bar(), 0xFD020000u);
}

// The default machine carries an adapter of every ROM path the simulated
// parts offer, each identified with the ROM type of its part.
TEST(ChipSelection, DefaultMachineAdapters) {
  testing_support::InstalledMachine machine(testing_support::DefaultMachine());
  std::unique_ptr<CFlash> engine(CreateFlash(nullptr, 0));
  struct Expected {
    uint8_t bus, devfn;
    const char* name;
    uint32_t romType;
    uint32_t romSize;
  };
  const Expected adapters[] = {
      {1, 0x00, "Qel TX04 9400", TYPE_TX10SPI, 0x20000}, {2, 0x00, "Qel TX02 5960", TYPE_Q9_STM25P, 0x20000},
      {2, 0x08, "Qel TX02 5C60", TYPE_PARALLEL, 0x20000}, {2, 0x10, "Qel Kento 4D52", TYPE_KENTOI2C, 0x80},
      {2, 0x18, "Qel Pontil 7A7A", TYPE_Q9_STM25P, 0x20000},
  };
  for (const Expected& a : adapters) {
    SCOPED_TRACE(a.name);
    ASSERT_EQ(engine->SelectDevice(a.bus, a.devfn, 0), 1);
    EXPECT_STREQ(engine->asic_name, a.name);
    ASSERT_EQ(engine->OpenAccess(), 1);
    EXPECT_EQ(engine->cfg_type, a.romType);
    EXPECT_EQ(engine->rom_size, a.romSize);
  }
}

}  // namespace
}  // namespace flash
