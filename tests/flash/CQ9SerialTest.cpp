// The SEPROM serial-ROM drivers on simulated adapters: CQ9Serial on the
// chip's own engine and CPontilSerial on the bridge chip's engine.

#include "flash/drivers/CQ9Serial.h"

#include <gtest/gtest.h>

#include "flash/drivers/CPontilSerial.h"
#include "SpiAdapter.h"

using testing_support::Pattern;
using testing_support::SpiAdapter;

namespace {

using Bytes = std::vector<uint8_t>;

// Driver and ReadAll both default to this size, so a whole-image read or program covers 0x20000
// bytes.
constexpr uint32_t kRom = 0x20000;

// A rom_part entry as machine-file text; fields (text of an object) are
// merged into it.
std::string Part(const std::string& name, std::string_view fields = "{}", const std::string& kind = "seprom_spi") {
  // kind defaults to the chip's own engine, seprom_spi; the bridge test passes pontil_spi instead.
  return testing_support::MergedText(R"({"kind": ")" + kind + R"(", "part": ")" + name + "\"}", fields);
}

// The driver is a single shared instance, so each call overwrites the settings left by an earlier
// case. The adapter argument is not used. Tests pass retry 0 to see a single attempt fail.
flash::CQ9Serial& Driver(SpiAdapter& a, uint32_t page = 128, uint32_t retry = 1) {
  flash::CQ9Serial& driver = *flash::Drivers().q9serial;
  driver.rom_size = kRom;
  driver.page_size = page;
  driver.delay = 0;
  driver.retry = retry;
  (void)a;
  return driver;
}

// The buffer starts out zeroed; a short read is reported as a test failure, but the buffer is
// still returned.
Bytes ReadAll(flash::CQ9Serial& driver, uint32_t offset = 0, uint32_t length = kRom) {
  Bytes bytes(length);
  EXPECT_EQ(driver.Read(bytes.data(), offset, length), length);
  return bytes;
}

// The time comes from the simulated machine clock, in the units that sim::Milliseconds converts
// to.
uint64_t Elapsed(SpiAdapter& a, uint64_t since) { return a.machine().clock().Now() - since; }

// Each case names its family's erase method and the opcode to count. After the erase, the whole
// part must read 0xFF. Programming a full image then takes one 0x02 command per 128-byte page:
// 0x20000 / 128 = 1024.
TEST(CQ9Serial, EachFamilyErasesProgramsAndReadsBackWholeImages) {
  struct Case {
    const char* part;
    uint32_t (flash::CQ9Serial::*erase)();
    uint8_t erase_opcode;
    size_t erases;
  };
  const Case cases[] = {
      {"M25P10", &flash::CQ9Serial::BulkEraseSTM25P, 0xC7, 1},
      {"AT25F1024", &flash::CQ9Serial::BulkEraseAT25F, 0x62, 2},  // retry 1: erased twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    SpiAdapter a(Part(c.part));
    ASSERT_TRUE(a.rom().Load(Pattern(kRom, 1)));
    flash::CQ9Serial& driver = Driver(a);
    EXPECT_EQ((driver.*c.erase)(), kRom);
    EXPECT_EQ(a.Logged(c.erase_opcode).size(), c.erases);
    EXPECT_EQ(ReadAll(driver), Bytes(kRom, 0xFF));
    const Bytes image = Pattern(kRom, 2);
    EXPECT_EQ(driver.Program(image.data(), 0, kRom), kRom);
    EXPECT_EQ(a.engine().last_error, flash::FLASH_ERR_NONE);
    EXPECT_EQ(ReadAll(driver), image);
    EXPECT_EQ(a.Logged(0x02).size(), kRom / 128);
  }
}

// Status 0x0C starts with protection bits set. Only opcodes 0x50, 0x01 and 0x60 are kept from the
// log, so their relative order is checked whatever else lies between them.
TEST(CQ9Serial, SstErasesAfterClearingProtectionAndProgramsByteByByte) {
  SpiAdapter a(Part("SST25VF010", R"({"status": "0x0C"})"));
  ASSERT_TRUE(a.rom().Load(Pattern(0x100, 3)));
  // The first attempt's write enable comes while the status write still runs.
  flash::CQ9Serial& driver = Driver(a, 1, 1);
  EXPECT_EQ(driver.BulkEraseSST(), kRom);
  std::vector<uint8_t> order;
  for (const auto& command : a.rom().Log()) {
    if (command.opcode == 0x50 || command.opcode == 0x01 || command.opcode == 0x60) order.push_back(command.opcode);
  }
  EXPECT_EQ(order, (Bytes{0x50, 0x01, 0x60}));
  const Bytes image = Pattern(0x21, 4);
  // With a page size of 1, the 0x21 bytes from 0x3F are sent as 0x21 single-byte program commands.
  EXPECT_EQ(driver.Program(image.data(), 0x3F, 0x21), 0x21u);
  EXPECT_EQ(ReadAll(driver, 0x3F, 0x21), image);
  EXPECT_EQ(a.Logged(0x02).size(), 0x21u);
}

// Each logged entry holds an opcode, an address and a length. A range from 0x40 to 0x140 is split
// at 128-byte boundaries: 0x40 bytes up to 0x80, a full 0x80-byte page, then 0x40 bytes at 0x100.
TEST(CQ9Serial, OddRangesWritePageChunksAndOnlyTheBytesAsked) {
  SpiAdapter a(Part("M25P10"));
  flash::CQ9Serial& driver = Driver(a);
  const Bytes data = Pattern(0x100, 5);
  EXPECT_EQ(driver.Program(data.data(), 0x40, 0x100), 0x100u);
  EXPECT_EQ(a.Logged(0x02), (std::vector<sim::SpiFlashCommand>{{0x02, 0x40, 0x40}, {0x02, 0x80, 0x80},
                                                                 {0x02, 0x100, 0x40}}));
  // A range that ends inside a page leaves the rest of the page alone.
  EXPECT_EQ(driver.Program(data.data(), 0x210, 0x30), 0x30u);
  // The second write covers 0x210 to 0x240, so in the 0x80 bytes read from 0x200, only offsets
  // 0x10 to 0x3F change and the rest stays blank.
  const Bytes back = ReadAll(driver, 0x200, 0x80);
  EXPECT_EQ(Bytes(back.begin() + 0x10, back.begin() + 0x40), Bytes(data.begin(), data.begin() + 0x30));
  EXPECT_EQ(Bytes(back.begin() + 0x40, back.end()), Bytes(0x40, 0xFF));
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 0x10), Bytes(0x10, 0xFF));
}

// With status 0x84, the top quarter, 0x18000 to 0x20000, reads as 0xFF through the driver,
// although the cells still hold the image. The bulk erase then uses three 0x8000-byte sector
// erases that cover the first 0x18000 bytes. It still returns kRom, and the protected cells remain
// unchanged.
TEST(CQ9Serial, BlockProtectionHidesTheTopQuarterAndSectorErasesTheRest) {
  SpiAdapter a(Part("M25P10", R"({"status": "0x84"})"));
  const Bytes image = Pattern(kRom, 6);
  ASSERT_TRUE(a.rom().Load(image));
  flash::CQ9Serial& driver = Driver(a);
  const Bytes seen = ReadAll(driver);
  EXPECT_EQ(Bytes(seen.begin(), seen.begin() + 0x18000), Bytes(image.begin(), image.begin() + 0x18000));
  EXPECT_EQ(Bytes(seen.begin() + 0x18000, seen.end()), Bytes(0x8000, 0xFF));

  EXPECT_EQ(driver.BulkEraseSTM25P(), kRom);
  EXPECT_EQ(a.Logged(0xD8), (std::vector<sim::SpiFlashCommand>{{0xD8, 0x0, 0}, {0xD8, 0x8000, 0}, {0xD8, 0x10000, 0}}));
  const Bytes after = a.rom().Save();
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 0x18000), Bytes(0x18000, 0xFF));
  EXPECT_EQ(Bytes(after.begin() + 0x18000, after.end()), Bytes(image.begin() + 0x18000, image.end()));
}

TEST(CQ9Serial, StatusRegisterWritesAndTheWriteProtectPin) {
  SpiAdapter a(Part("M25P10"));
  flash::CQ9Serial& driver = Driver(a);
  EXPECT_EQ(driver.WriteStatusRegister(0x02), 1);
  EXPECT_EQ(driver.ReadStatusRegister(), 0x02) << "the latch is set again";
  EXPECT_EQ(driver.WriteStatusRegister(0x88), 1);
  EXPECT_EQ(driver.ReadStatusRegister(), 0x88);

  // With the write-protect pin set, the status write is ignored, so 0x88 stays and the erase gives
  // 0.
  SpiAdapter locked(Part("M25P10", R"({"status": "0x88", "wp": true})"));
  flash::CQ9Serial& locked_driver = Driver(locked);
  locked_driver.WriteStatusRegister(0x00);
  EXPECT_EQ(locked_driver.ReadStatusRegister(), 0x88);
  EXPECT_EQ(locked_driver.BulkEraseSTM25P(), 0u) << "BP 2 cannot be erased around";
}

// retry 0 allows a single attempt. Each fault ends with its own error code after at least its
// limit: 1 s for the write-enable waits and 10 s for the erase.
TEST(CQ9Serial, StuckEngineAndStuckPartEndWithTheirCodesAfterTheirTimeouts) {
  struct Case {
    const char* fields;
    bool erase;
    int32_t code;
    uint64_t at_least_ms;
  };
  const Case cases[] = {
      {R"({"faults": {"engine_busy": true}})", false, flash::FLASH_ERR_WREN_ENGINE_BUSY, 1000},
      {R"({"faults": {"stuck_busy": true}})", false, flash::FLASH_ERR_WREN_ROM_BUSY, 1000},
      {R"({"faults": {"erase_hangs": true}})", true, flash::FLASH_ERR_ERASE_ROM_BUSY, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    SpiAdapter a(Part("M25P10", c.fields));
    flash::CQ9Serial& driver = Driver(a, 128, 0);
    const uint64_t start = a.machine().clock().Now();
    const Bytes data(0x80, 0);
    const uint32_t count = c.erase ? driver.BulkEraseSTM25P() : driver.Program(data.data(), 0, 0x80);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(a.engine().last_error, c.code);
    EXPECT_GE(Elapsed(a, start), sim::Milliseconds(c.at_least_ms));
  }
}

// Bit 0 of the byte at 0x102 stays set, so writing 0x00 reads back 0x01. The count is the bytes
// before the failure, 0x102 - 0x80 = 0x82. With retry 1, two attempts are made.
TEST(CQ9Serial, ABitThatWillNotProgramReportsItsAddressAndBothValues) {
  SpiAdapter a(Part("M25P10", R"({"faults": {"unprogrammable": [{"address": "0x102", "mask": "0x01"}]}})"));
  flash::CQ9Serial& driver = Driver(a, 128, 1);
  const Bytes data(0x100, 0x00);
  EXPECT_EQ(driver.Program(data.data(), 0x80, 0x100), 0x80u + 2);
  EXPECT_EQ(a.engine().last_error, flash::FLASH_ERR_VERIFY);
  EXPECT_EQ(a.engine().last_error_address, 0x102u);
  EXPECT_EQ(a.engine().last_error_written, 0x00u);
  EXPECT_EQ(a.engine().last_error_read, 0x01u);
  EXPECT_EQ(driver.attempts, 2u);
}

TEST(CPontilSerial, ProgramsThroughTheBridgeLeavingItsIndexAtTheDataRegister) {
  // Status 0x04 is set, yet the read still returns the whole image.
  SpiAdapter a(Part("M25P10", R"({"status": "0x04"})", "pontil_spi"));
  a.adapter().BecomeBootAdapter(a.machine().ports(), a.machine().conventional());
  const Bytes image = Pattern(kRom, 7);
  ASSERT_TRUE(a.rom().Load(image));
  flash::CPontilSerial& driver = *flash::Drivers().pontil;
  driver.rom_size = kRom;
  driver.page_size = 128;
  driver.retry = 1;
  Bytes seen(kRom);
  EXPECT_EQ(driver.Read(seen.data(), 0, kRom), kRom);
  EXPECT_EQ(seen, image) << "no 0xFF in place of the protected quarter";

  EXPECT_EQ(driver.WriteStatusRegister(0), 1);
  EXPECT_EQ(driver.BulkEraseSTM25P(), kRom);
  // 0x300 bytes at 0x1000 make 6 pages of 128 bytes, so 6 WREN commands plus one WRDI give 7 reads
  // of port 0x3B4.
  const uint64_t reads = a.adapter().port_3b4_reads();
  const Bytes next = Pattern(0x300, 8);
  EXPECT_EQ(driver.Program(next.data(), 0x1000, 0x300), 0x300u);
  EXPECT_EQ(a.adapter().port_3b4_reads() - reads, 6u + 1) << "one read per command: WREN per page, one WRDI";
  EXPECT_EQ(driver.Read(seen.data(), 0x1000, 0x300), 0x300u);
  EXPECT_EQ(Bytes(seen.begin(), seen.begin() + 0x300), next);
  EXPECT_EQ(a.part<sim::SepromSpiRom>().bridge()->index(), 0xA4u);
}

}  // namespace
