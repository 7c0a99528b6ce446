// The SPI drivers on simulated adapters: CGenSPI bit-banging the GPIO pads,
// and CTX10SPI with the ROM_SW engine, the aperture, and its -swspi and
// -noaper paths.

#include "flash/drivers/CGenSPI.h"

#include <gtest/gtest.h>

#include "flash/drivers/CQ9Serial.h"
#include "flash/drivers/CTX10SPI.h"
#include "SpiAdapter.h"

using testing_support::Pattern;
using testing_support::SpiAdapter;

namespace {

using Bytes = std::vector<uint8_t>;
using Commands = std::vector<sim::SpiFlashCommand>;

// A rom_part entry as machine-file text; fields (text of an object) are
// merged into it.
std::string Part(const std::string& name, const std::string& kind = "tx10_spi", std::string_view fields = "{}") {
  // The kind and the part name are joined into an object text first, then the fields are merged
  // over it; Part("W25X80") alone gives kind "tx10_spi", part "W25X80" and nothing more.
  return testing_support::MergedText(R"({"kind": ")" + kind + R"(", "part": ")" + name + "\"}", fields);
}

// The TX10 driver with the engine's options; its part chosen by name.
flash::CTX10SPI& Tx10(SpiAdapter& a, const char* desc = nullptr, int16_t soft = 0, int16_t noAperture = 0) {
  // The driver comes from the shared Drivers() table, so settings from one test carry over into
  // the next. Every call therefore sets all three fields again.
  flash::CTX10SPI& driver = *flash::Drivers().tx10spi;
  driver.soft_spi = soft;
  driver.no_aperture = noAperture;
  // With no desc the part is cleared, so Identify starts without a chosen part.
  driver.part = desc != nullptr ? a.Desc(desc) : nullptr;
  return driver;
}

// The bit-banging driver on the TX10 pads.
flash::CGenSPI& BitBang(SpiAdapter& a, const char* desc) {
  flash::CGenSPI& driver = *flash::Drivers().genspi;
  // Each pad is a brace triple. cs, clk and dout share the 0x179C register, and din comes from
  // 0x17A4.
  driver.cs = {0x179C, 19, 0};
  driver.clk = {0x179C, 10, 0};
  driver.dout = {0x179C, 9, 0};
  driver.din = {0x17A4, 8, 0};
  driver.part = a.Desc(desc);
  return driver;
}

// Reads with a last argument of 0 and expects the full length back. The bytes are returned even
// when the count is short, so the caller's comparison still shows what differs.
Bytes ReadBack(flash::CGenSPI& driver, uint32_t offset, uint32_t length) {
  Bytes bytes(length);
  EXPECT_EQ(driver.Read(bytes.data(), offset, length, 0), length);
  return bytes;
}

// Elapsed machine-clock time since start, in the clock's own units. The stuck-part checks compare
// it against sim::Milliseconds limits.
uint64_t Since(SpiAdapter& a, uint64_t start) { return a.machine().clock().Now() - start; }

TEST(CGenSPI, IdentifiesThePartOfEveryReadIdCommand) {
  // Each row pairs the part name given to the simulated ROM with the name Identify must choose.
  const std::pair<const char*, const char*> cases[] = {
      {"W25X80", "W25X80"}, {"SST25VF010", "SST25VF010"}, {"PM25LV010", "PM25LV010"},
      {"AT25F1024", "AT25F1024"}, {"M25P10/c", "M25P10/c"}};
  // Every row builds a fresh adapter, so the command log holds only this Identify's traffic.
  for (const auto& [row, expected] : cases) {
    SCOPED_TRACE(row);
    SpiAdapter a(Part(row));
    // Tx10 is called without a desc, which leaves part null. The name checked below can only have
    // been set by Identify.
    flash::CTX10SPI& driver = Tx10(a);
    const flash::CFlash& engine = a.engine();
    // Identify returns an index into spi_parts. Any index below spi_part_count means a part was
    // found.
    const uint32_t index = driver.Identify(engine.spi_parts.data(), engine.spi_part_count);
    ASSERT_LT(index, engine.spi_part_count);
    EXPECT_EQ(driver.part->name, expected);
    // Each distinct read-ID command went out once, in list order.
    std::vector<uint8_t> sent;
    for (const auto& command : a.rom().Log()) sent.push_back(command.opcode);
    // This only checks neighbours: no command may be sent twice in a row.
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_NE(sent[i], sent[i - 1]);
  }
  SpiAdapter none(Part("W25X80", "tx10_spi", R"({"faults": {"absent": true}})"));
  flash::CTX10SPI& driver = Tx10(none);
  // An absent part answers no read-ID. Identify then returns the count it was given (3 here) and
  // leaves part null, so the count itself is the not-found value.
  EXPECT_EQ(driver.Identify(none.engine().spi_parts.data(), 3), 3u);
  EXPECT_EQ(driver.part, nullptr);

  // The same identification over the bit-banged GPIO pads on a gpio_spi adapter. The returned
  // index is looked up in the table to check the name.
  SpiAdapter bitbang(Part("SST25VF010", "gpio_spi"));
  flash::CGenSPI& gen = BitBang(bitbang, "SST25VF010");
  EXPECT_EQ(bitbang.engine().spi_parts[gen.Identify(bitbang.engine().spi_parts.data(),
                                                    bitbang.engine().spi_part_count)].name,
            "SST25VF010");
}

TEST(CTX10SPI, ProgramsAndReadsWholeImagesThroughEngineAndAperture) {
  SpiAdapter a(Part("M25P10"));
  // The ROM starts with pattern 1 and is later programmed with pattern 2, so a successful program
  // can be seen in the saved ROM.
  ASSERT_TRUE(a.rom().Load(Pattern(0x20000, 1)));
  flash::CTX10SPI& driver = Tx10(a, "M25P10");
  // ChipErase returns the number of bytes erased, here the whole 0x20000-byte part.
  EXPECT_EQ(driver.ChipErase(1), 0x20000u);
  const Bytes image = Pattern(0x20000, 2);
  EXPECT_EQ(driver.Program(image.data(), 0, 0x20000, 1), 0x20000u);
  EXPECT_EQ(a.rom().Save(), image);
  EXPECT_EQ(ReadBack(driver, 0, 0x20000), image);
  Bytes compare = image;
  compare[0x13000] ^= 1;
  // A last argument of 1 makes Read compare instead of fill. It returns the offset of the first
  // difference: 0x13000, where one bit was flipped.
  EXPECT_EQ(driver.Read(compare.data(), 0, 0x20000, 1), 0x13000u);
}

TEST(CTX10SPI, ReadsPastTheApertureGoThroughTheEngine) {
  SpiAdapter a(Part("W25X80"));
  const Bytes image = Pattern(0x100000, 3);
  ASSERT_TRUE(a.rom().Load(image));
  flash::CTX10SPI& driver = Tx10(a, "W25X80");
  // The 0x300 bytes at 0x1FF00 cross 0x20000. The log shows the whole range, including the 0x100
  // bytes below 0x20000, going out as three 0x100-byte engine reads.
  EXPECT_EQ(ReadBack(driver, 0x1FF00, 0x300), Bytes(image.begin() + 0x1FF00, image.begin() + 0x20200));
  EXPECT_EQ(a.Logged(0x03),
            (Commands{{0x03, 0x1FF00, 0x100}, {0x03, 0x20000, 0x100}, {0x03, 0x20100, 0x100}}));
  // The last 0x100 bytes of the 1 MB part, far past 0x20000, also read back correctly.
  EXPECT_EQ(ReadBack(driver, 0xFFF00, 0x100), Bytes(image.end() - 0x100, image.end()));
}

TEST(CGenSPI, BitBangedEngineAndSepromPathsProgramTheSameImage) {
  // The same 0x2000-byte image is programmed at 0x1000 along four paths. The readbacks are
  // collected and must all equal it.
  const Bytes image = Pattern(0x2000, 3);
  std::vector<Bytes> results;
  {
    SpiAdapter a(Part("M25P10", "gpio_spi"));
    flash::CGenSPI& driver = BitBang(a, "M25P10");
    EXPECT_EQ(driver.Program(image.data(), 0x1000, 0x2000, 1), 0x2000u);
    results.push_back(ReadBack(driver, 0x1000, 0x2000));
  }
  // soft is passed as both soft_spi and no_aperture, so 1 turns on both -swspi and -noaper at
  // once.
  for (int16_t soft : {0, 1}) {
    SpiAdapter a(Part("M25P10"));
    flash::CTX10SPI& driver = Tx10(a, "M25P10", soft, soft);
    EXPECT_EQ(driver.Program(image.data(), 0x1000, 0x2000, 1), 0x2000u);
    results.push_back(ReadBack(driver, 0x1000, 0x2000));
  }
  {
    SpiAdapter a(Part("M25P10", "seprom_spi"));
    // CQ9Serial takes no part descriptor. Size, page size and retry count are set directly:
    // 0x20000 bytes in 128-byte pages.
    flash::CQ9Serial& driver = *flash::Drivers().q9serial;
    driver.rom_size = 0x20000;
    driver.page_size = 128;
    driver.retry = 1;
    EXPECT_EQ(driver.Program(image.data(), 0x1000, 0x2000), 0x2000u);
    Bytes back(0x2000);
    driver.Read(back.data(), 0x1000, 0x2000);
    results.push_back(back);
  }
  // Four readbacks are compared: the bit-banged one, the TX10 one with both options off, the TX10
  // one with both on, and the serial one.
  for (const Bytes& result : results) EXPECT_EQ(result, image);
}

TEST(CGenSPI, PiecesStopAtPagesAndByteProgrammedPartsGetACommandPerByte) {
  SpiAdapter a(Part("W25X80"));
  flash::CTX10SPI& driver = Tx10(a, "W25X80");
  const Bytes data = Pattern(0x20, 4);
  // The 0x20 bytes at 0x1F0 cross 0x200, so the log shows two 0x10-byte 0x02 commands, one on each
  // side of 0x200.
  EXPECT_EQ(driver.Program(data.data(), 0x1F0, 0x20, 1), 0x20u);
  EXPECT_EQ(a.Logged(0x02), (Commands{{0x02, 0x1F0, 0x10}, {0x02, 0x200, 0x10}}));

  SpiAdapter sst(Part("SST25VF010"));
  flash::CTX10SPI& byte_driver = Tx10(sst, "SST25VF010");
  // For SST25VF010, three bytes give three 0x06 commands and three one-byte 0x02 commands, each at
  // its own address.
  EXPECT_EQ(byte_driver.Program(data.data(), 0x10, 3, 1), 3u);
  EXPECT_EQ(sst.Logged(0x06).size(), 3u);
  EXPECT_EQ(sst.Logged(0x02), (Commands{{0x02, 0x10, 1}, {0x02, 0x11, 1}, {0x02, 0x12, 1}}));
}

TEST(CGenSPI, StatusWritesProtectionAndSectorErase) {
  SpiAdapter a(Part("M25P10"));
  flash::CTX10SPI& driver = Tx10(a, "M25P10");
  driver.WriteStatusRegister(0x8C);
  // 0x8C has its top bit set. ReadStatusRegister returns a signed 8-bit value, so it reads as
  // int8_t 0x8C (-116).
  EXPECT_EQ(driver.ReadStatusRegister(), static_cast<int8_t>(0x8C)) << "sign-extended";
  // BP 3 protects everything: chip erase refused, programs do not verify.
  EXPECT_EQ(driver.ChipErase(1), 0u);
  const Bytes zeros(0x10, 0);
  EXPECT_EQ(driver.Program(zeros.data(), 0, 0x10, 1), 0u);

  SpiAdapter locked(Part("M25P10", "tx10_spi", R"({"status": "0x84", "wp": true})"));
  flash::CTX10SPI& locked_driver = Tx10(locked, "M25P10");
  // This part starts with status 0x84 and wp set. After writing 0, the bits under 0x8C still read
  // 0x84, so the write had no effect on them.
  locked_driver.WriteStatusRegister(0);
  EXPECT_EQ(locked_driver.ReadStatusRegister() & 0x8C, 0x84);
  // BP 1 hides the top quarter from programming.
  EXPECT_EQ(locked_driver.Program(zeros.data(), 0x18000, 0x10, 1), 0u);
  // 0x10 bytes ending at 0x17FFF sit just below the protected quarter, which starts at 0x18000
  // (three quarters of 0x20000). They program in full.
  EXPECT_EQ(locked_driver.Program(zeros.data(), 0x17FF0, 0x10, 1), 0x10u);

  SpiAdapter sst(Part("SST25VF010", "tx10_spi", R"({"status": "0x0C"})"));
  flash::CTX10SPI& sst_driver = Tx10(sst, "SST25VF010");
  // Status 0x0C with a last argument of 0 still erases the whole part.
  EXPECT_EQ(sst_driver.ChipErase(0), 0x20000u);
  std::vector<uint8_t> order;
  for (const auto& command : sst.rom().Log()) {
    if (command.opcode != 0x05) order.push_back(command.opcode);
  }
  // With the 0x05 polls filtered out, exactly these four commands must go out, in this order.
  EXPECT_EQ(order, (std::vector<uint8_t>{0x50, 0x01, 0x06, 0x60}));

  // The tables give the sector erase without address bytes; it still gets
  // the sector's address.
  SpiAdapter sector(Part("M25P10"));
  // An all-zero ROM, so the erase changes every byte of the sector.
  ASSERT_TRUE(sector.rom().Load(Bytes(0x20000, 0)));
  flash::CTX10SPI& sector_driver = Tx10(sector, "M25P10");
  // Sector 2 starts at 0x10000, which is 2 × 0x8000. SectorErase returns the 0x8000 bytes it
  // erased.
  EXPECT_EQ(sector_driver.SectorErase(2, 1), 0x8000u);
  // The third field is 0 because the erase command carries no data bytes.
  EXPECT_EQ(sector.Logged(0xD8), (Commands{{0xD8, 0x10000, 0}}));
}

TEST(CGenSPI, StuckPartsEndAfterTheirTimeLimitsAndBadBitsShowInTheCount) {
  SpiAdapter busy(Part("M25P10", "tx10_spi", R"({"faults": {"stuck_busy": true}})"));
  flash::CTX10SPI& busy_driver = Tx10(busy, "M25P10");
  const Bytes data(0x100, 0);
  EXPECT_EQ(busy_driver.Program(data.data(), 0, 0x100, 1), 0u) << "the write enable finds no latch";
  // When the write enable fails, Program stops before sending any 0x02 command.
  EXPECT_TRUE(busy.Logged(0x02).empty());

  SpiAdapter hung(Part("M25P10", "tx10_spi", R"({"faults": {"erase_hangs": true}})"));
  flash::CTX10SPI& hung_driver = Tx10(hung, "M25P10");
  uint64_t start = hung.machine().clock().Now();
  EXPECT_EQ(hung_driver.ChipErase(1), 0u);
  // A hung erase returns 0 only after at least 8000 ms of machine time.
  EXPECT_GE(Since(hung, start), sim::Milliseconds(8000));

  SpiAdapter engine(Part("M25P10", "tx10_spi", R"({"faults": {"engine_never_done": true}})"));
  // no_aperture is 1, so the read must go through the engine, which here never finishes.
  flash::CTX10SPI& engine_driver = Tx10(engine, "M25P10", 0, 1);
  Bytes buffer(0x10);
  start = engine.machine().clock().Now();
  EXPECT_EQ(engine_driver.Read(buffer.data(), 0, 0x10, 0), 0u) << "a failed transfer counts nothing";
  // The wait lasts at least 22 * 1000 / 91 ms, which is 241 ms after integer division.
  EXPECT_GE(Since(engine, start), sim::Milliseconds(22 * 1000 / 91));
  // After the failure, every bit under 0x80700 in the dword at 0xFD000000 + 0x1798 is set again.
  EXPECT_EQ(engine.machine().MemoryRead(0xFD000000 + 0x1798, 4) & 0x80700, 0x80700u) << "pads given back";

  SpiAdapter bad(Part("M25P10", "tx10_spi",
                      R"({"faults": {"unprogrammable": [{"address": "0x105", "mask": "0x80"}],
                                     "unerasable": [{"address": "0x1234", "mask": "0x80"}]}})"));
  ASSERT_TRUE(bad.rom().Load(Bytes(0x2000, 0x7F)));
  flash::CTX10SPI& bad_driver = Tx10(bad, "M25P10");
  // Bit 7 at 0x1234 cannot be erased. The erase check reports that first bad address, 0x1234, as
  // its count.
  EXPECT_EQ(bad_driver.ChipErase(1), 0x1234u);
  // Bit 7 at 0x105 cannot be cleared. Programming 0x100 zeros from 0x100 stops at 0x105 − 0x100 =
  // 5.
  EXPECT_EQ(bad_driver.Program(data.data(), 0x100, 0x100, 1), 5u);
}

}  // namespace
