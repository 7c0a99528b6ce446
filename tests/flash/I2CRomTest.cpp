// The two I2C ROM drivers on the simulated adapter: the Kento chip's I2C
// engine and the bit-banged master on GPIO pads, each with a 24Cxx EEPROM.

#include <gtest/gtest.h>

#include <vector>

#include "flash/CFlash.h"
#include "flash/drivers/CGenI2C.h"
#include "flash/drivers/CKentoI2C.h"
#include "flash/table/ChipTables.h"
#include "sim/board/GpioI2CEepromRom.h"
#include "sim/board/KentoI2CRom.h"
#include "support/RomBench.h"
#include "support/SimMachines.h"

namespace flash {
namespace {

using testing_support::RomBench;

std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 29 + seed);
  return data;
}

// ---- Kento engine ----

// extra (machine-file text of an object) is merged into the entry.
std::string KentoPart(std::string_view extra = "{}") {
  return testing_support::MergedText(R"({"kind": "kento_i2c", "part": "24C01"})", extra);
}

// The EEPROM is busy for 5 ms after every page; acknowledge polling carries
// each page.
TEST(CKentoI2CTest, WritesPagesThroughABusyEepromAndReadsBack) {
  RomBench bench(KentoPart(), 0xAC00);
  sim::I2CEeprom& eeprom = bench.part<sim::KentoI2CRom>().eeprom();
  CKentoI2C& kento = *Drivers().kento;
  const std::vector<uint8_t> image = Pattern(0x80, 1);
  EXPECT_EQ(kento.WriteEEPROM(image.data(), 0x80), 0x80u);
  EXPECT_EQ(eeprom.Save(), image);
  EXPECT_EQ(eeprom.writes().size(), 16u);

  bench.machine().clock().Advance(sim::Milliseconds(10));  // the last page's write cycle
  bench.part<sim::KentoI2CRom>().bus().ClearLog();
  std::vector<uint8_t> back(40);
  EXPECT_EQ(kento.ReadEEPROM(back.data(), 40), 1);
  EXPECT_EQ(back, std::vector<uint8_t>(image.begin(), image.begin() + 40));
  // One pointer write, then pieces of 16, 16 and 8 in one transaction.
  const std::string trace = bench.part<sim::KentoI2CRom>().bus().Trace();
  EXPECT_EQ(trace.substr(0, 13), "S A0 00 Sr A1");
  EXPECT_EQ(trace.find("Sr", 10), std::string::npos);
  EXPECT_EQ(trace.substr(trace.size() - 6), "r6C- P");
}

// Only the image's bytes are written, the last partial page included, and
// lengths beyond the one-byte EEPROM offset are refused.
TEST(CKentoI2CTest, WritesOnlyTheImageRefusesWritesOfMoreThan256BytesAndReadsAnyLength) {
  RomBench bench(KentoPart(R"({"part": "24C02"})"), 0xAC00);
  sim::I2CEeprom& eeprom = bench.part<sim::KentoI2CRom>().eeprom();
  CKentoI2C& kento = *Drivers().kento;
  std::vector<uint8_t> data = Pattern(24, 7);
  EXPECT_EQ(kento.WriteEEPROM(data.data(), 20), 20u);
  std::vector<uint8_t> expected(0x100, 0xFF);
  std::copy_n(data.begin(), 20, expected.begin());
  EXPECT_EQ(eeprom.Save(), expected);

  const std::vector<uint8_t> big(257, 0);
  EXPECT_EQ(kento.WriteEEPROM(big.data(), 257), 0u);
  EXPECT_EQ(eeprom.Save(), expected);
  // A read runs on from offset 0 and wraps at the end of the part.
  std::vector<uint8_t> buffer(0x200);
  EXPECT_EQ(kento.ReadEEPROM(buffer.data(), 0x200), 1);
  expected.insert(expected.end(), expected.begin(), expected.end());
  EXPECT_EQ(buffer, expected);
}

TEST(CKentoI2CTest, EepromThatNeverAcknowledges) {
  RomBench bench(KentoPart(R"({"unresponsive": true})"), 0xAC00);
  CKentoI2C& kento = *Drivers().kento;
  const std::vector<uint8_t> image = Pattern(16, 3);
  EXPECT_EQ(kento.WriteEEPROM(image.data(), 16), 0u);
  std::vector<uint8_t> back(16, 0);
  EXPECT_EQ(kento.ReadEEPROM(back.data(), 16), 1);
  EXPECT_EQ(back, std::vector<uint8_t>(16, 0xFF));
}

// ---- Bit-banged I2C ----

// The built-in table's lines on the GPIO block at 0x7E60 and its I2C table 1
// (device 0xA0, one offset byte, 80 us bit delay), with the 8-byte pages of
// a 24C02 (write pages and their verify reads aligned to 8 bytes).
CGenI2C& BitBang(RomBench& bench) {
  CGenI2C& i2c = *Drivers().geni2c;
  i2c.scl_out = {0x7E68, 0x100};
  i2c.sda_out = {0x7E68, 0x108};
  i2c.scl_in = {0x7E6C, 0};
  i2c.sda_in = {0x7E6C, 8};
  EXPECT_TRUE(LoadI2cTable(bench.engine().Table(), 1, i2c));
  bench.engine().WriteReg(0x7E60, 0x101);
  i2c.write_align = i2c.read_align = 1;
  i2c.write_page = 8;
  return i2c;
}

// extra (machine-file text of an object) is merged into the entry.
std::string PadPart(std::string_view extra = "{}") {
  return testing_support::MergedText(R"({"kind": "i2c_eeprom", "part": "24C02", "pads": "0x7E60", "scl": 0, "sda": 8})",
                                     extra);
}

TEST(CGenI2CTest, WritesVerifiesAndReadsBackThroughABusyEeprom) {
  RomBench bench(PadPart());
  sim::GpioI2CEepromRom& rom = bench.part<sim::GpioI2CEepromRom>();
  CGenI2C& i2c = BitBang(bench);
  const std::vector<uint8_t> image = Pattern(0x100, 5);
  EXPECT_EQ(i2c.Write(image.data(), 0, 0x100, 1), 0x100u);
  EXPECT_EQ(rom.eeprom().Save(), image);
  EXPECT_EQ(rom.eeprom().writes().size(), 32u);

  rom.bus().bytes().ClearLog();
  std::vector<uint8_t> back(0x100);
  EXPECT_EQ(i2c.Read(back.data(), 0, 0x100, 0), 0x100u);
  EXPECT_EQ(back, image);
  EXPECT_EQ(rom.bus().bytes().Trace().substr(0, 13), "S A0 00 Sr A1");
  // The bus is left idle: both lines released.
  EXPECT_EQ(bench.engine().ReadReg(0x7E6C) & 0x101, 0x101u);

  // Compare mode stops at the first byte that differs.
  back[2] ^= 1;
  EXPECT_EQ(i2c.Read(back.data(), 0, 0x100, 1), 2u);
}

TEST(CGenI2CTest, RefusesMisalignedOffsetsWithoutTouchingTheBus) {
  RomBench bench(PadPart());
  sim::GpioI2CEepromRom& rom = bench.part<sim::GpioI2CEepromRom>();
  CGenI2C& i2c = BitBang(bench);
  i2c.write_align = i2c.read_align = 0x100;
  const std::vector<uint8_t> data(16, 0);
  std::vector<uint8_t> buffer(16);
  rom.bus().bytes().ClearLog();
  EXPECT_EQ(i2c.Write(data.data(), 0x10, 16, 1), 0u);
  EXPECT_EQ(i2c.Read(buffer.data(), 0x1F0, 16, 0), 0u);
  EXPECT_TRUE(rom.bus().bytes().log().empty());
}

TEST(CGenI2CTest, SlaveThatDoesNotAcknowledge) {
  RomBench bench(PadPart(R"({"unresponsive": true})"));
  CGenI2C& i2c = BitBang(bench);
  const std::vector<uint8_t> data(8, 0x42);
  std::vector<uint8_t> buffer(8, 0);
  EXPECT_EQ(i2c.Write(data.data(), 0, 8, 1), 0u);
  EXPECT_EQ(i2c.Read(buffer.data(), 0, 8, 0), 0u);
  EXPECT_EQ(bench.engine().ReadReg(0x7E6C) & 0x101, 0x101u);
}

// A slave that holds the clock for 1.5 seconds after its acknowledge: the
// master gives up after one second and the read comes back short.
TEST(CGenI2CTest, ClockStretchedPastTheLimitEndsTheTransfer) {
  RomBench bench(PadPart(R"({"clock_stretch_us": 1500000})"));
  CGenI2C& i2c = BitBang(bench);
  std::vector<uint8_t> buffer(8, 0);
  const uint64_t start = bench.NowMs();
  EXPECT_EQ(i2c.Read(buffer.data(), 0, 8, 0), 0u);
  EXPECT_GE(bench.NowMs() - start, 1000u);
  EXPECT_LT(bench.NowMs() - start, 3000u);
}

}  // namespace
}  // namespace flash
