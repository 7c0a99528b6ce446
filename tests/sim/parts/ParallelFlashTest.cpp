/*
 * Checks the simulated parallel flash part against a shared virtual Clock. The local Master helper
 * advances that clock by the access cost before each bus cycle and then drives ParallelFlash with
 * JEDEC-style three-cycle unlock prefixes. In its alternate mode, Master translates command
 * addresses and data through its own line tables, so it can talk to a flash built with
 * BusWiring::Alternate(). Each test creates a fresh Clock and flash, optionally loads an image,
 * and issues commands through Master. It then advances time so a program or erase can finish, and
 * checks reads, Save(), Busy(), recorded cycles and operations(). Faults are switched on through
 * faults() before the cycles they should affect.
 */
#include "sim/parts/ParallelFlash.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace sim {
namespace {

using Kind = ParallelOperation::Kind;

// Reports an unknown name through a non-fatal expectation, with the name in the failure message,
// so a typo shows which part was asked for.
const ParallelPart& Part(std::string_view name) {
  const ParallelPart* part = FindParallelPart(name);
  EXPECT_NE(part, nullptr) << name;
  return *part;
}

// A bus master that sends JEDEC sequences at the usual 0x5555/0x2AAA
// addresses, optionally translating them for a board wired the alternate way
// (the line tables below are the ones the flash tool's second attempt uses).
class Master {
 public:
  // Keeps references to the clock and the flash, so both must outlive the Master; the flag turns
  // on translation for Cmd and ReadId only.
  Master(Clock& clock, ParallelFlash& flash, bool alternate = false)
      : clock_(clock), flash_(flash), alternate_(alternate) {}

  // Command cycles pass through BusAddress and BusData. The clock advances before the write, so
  // the flash sees the cycle at the later time, which is what its program and load-window timing
  // is measured against.
  void Cmd(uint32_t address, uint8_t data) {
    clock_.Advance(AccessCost::kMemoryWriteNs);
    flash_.Write(BusAddress(address), BusData(data));
  }
  // Writes the standard three-cycle prefix; the final cycle's data is the command byte, so
  // ChipErase is simply two prefixes in a row (0x80, then 0x10).
  void Unlock(uint8_t command) {
    Cmd(0x5555, 0xAA);
    Cmd(0x2AAA, 0x55);
    Cmd(0x5555, command);
  }
  // Reads a raw bus address with no translation; only ReadId maps addresses and data back to
  // logical form.
  uint8_t Get(uint32_t address) {
    clock_.Advance(AccessCost::kMemoryReadNs);
    return flash_.Read(address);
  }
  // The high byte comes from logical address 1 and the low byte from address 0. For example, bytes
  // 0x1F at 0 and 0x03 at 1 give 0x031F. The trailing 0xF0 prefix leaves ID mode so later reads
  // see the array. When the part never enters ID mode, both reads are array bytes, so an erased
  // part gives 0xFFFF.
  uint16_t ReadId() {
    Unlock(0x90);
    const uint16_t id = static_cast<uint16_t>(LogicalData(Get(BusAddress(1))) << 8 |
                                              LogicalData(Get(BusAddress(0))));
    Unlock(0xF0);
    return id;
  }
  void ChipErase() {
    Unlock(0x80);
    Unlock(0x10);
  }
  // Raw program-data cycle: unlike Cmd, neither address nor data is translated, so data tests work
  // in bus terms and rely on the flash's own wiring.
  void Put(uint32_t address, uint8_t data) {
    clock_.Advance(AccessCost::kMemoryWriteNs);
    flash_.Write(address, data);
  }

 private:
  // Entry k is the logical bit that drives bus line k. The same tables serve both directions, so
  // each entry must be a distinct single bit for BusData and LogicalData to undo each other.
  static constexpr std::array<uint8_t, 8> kData = {0x01, 0x02, 0x04, 0x10, 0x20, 0x40, 0x80, 0x08};
  static constexpr std::array<uint16_t, 16> kAddress = {
      0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080, 0x1000,
      0x4000, 0x2000, 0x0001, 0x0100, 0x8000, 0x0400, 0x0800, 0x0200};

  // Only logical bits that appear in kAddress survive; any logical bit above bit 15 is dropped in
  // alternate mode.
  uint32_t BusAddress(uint32_t logical) const {
    if (!alternate_) return logical;
    uint32_t bus = 0;
    for (int k = 0; k < 16; ++k) {
      if (logical & kAddress[k]) bus |= 1u << k;
    }
    return bus;
  }
  uint8_t BusData(uint8_t logical) const {
    if (!alternate_) return logical;
    uint8_t bus = 0;
    for (int k = 0; k < 8; ++k) {
      if (logical & kData[k]) bus |= static_cast<uint8_t>(1u << k);
    }
    return bus;
  }
  // Inverse of BusData: bus bit k becomes the logical bit kData[k].
  uint8_t LogicalData(uint8_t bus) const {
    if (!alternate_) return bus;
    uint8_t logical = 0;
    for (int k = 0; k < 8; ++k) {
      if (bus & (1u << k)) logical |= kData[k];
    }
    return logical;
  }

  Clock& clock_;
  ParallelFlash& flash_;
  bool alternate_;
};

// The image is filled with 0x5A so array reads cannot be mistaken for ID bytes. The two reads
// after ReadId prove that its exit prefix returned the part to array mode.
TEST(ParallelFlashTest, AnswersItsIdInIdModeOnly) {
  // One part of each command set; MX29F001 decodes only 0x555/0x2AA.
  for (std::string_view name : {"AT29C010A", "29EE010", "AT49F512", "SST39SF010", "MX29F001"}) {
    SCOPED_TRACE(name);
    Clock clock;
    const ParallelPart& part = Part(name);
    ParallelFlash flash(clock, part);
    std::vector<uint8_t> image(part.size, 0x5A);
    ASSERT_TRUE(flash.Load(image));
    Master master(clock, flash);
    EXPECT_EQ(master.ReadId(), part.JedecId());
    EXPECT_EQ(master.Get(0), 0x5A);
    EXPECT_EQ(master.Get(1), 0x5A);
  }
}

// The flash itself is wired alternately, so a straight master's unlock cycles reach the wrong part
// addresses. ID mode is never entered, and the unloaded array reads back 0xFFFF.
TEST(ParallelFlashTest, AlternateWiringAnswersOnlyTranslatedCommands) {
  Clock clock;
  const ParallelPart& part = Part("SST39SF010");
  ParallelFlash flash(clock, part, BusWiring::Alternate());
  ASSERT_TRUE(BusWiring::Alternate().IsPermutation());
  Master straight(clock, flash);
  EXPECT_EQ(straight.ReadId(), 0xFFFF);  // the unlock cycles land elsewhere: array reads
  Master alternate(clock, flash, true);
  EXPECT_EQ(alternate.ReadId(), part.JedecId());
  // The tool's first alternate ID-entry write: line pattern and data of the
  // logical 0x5555 := 0xAA.
  flash.RecordCycles(true);
  // Recording starts just before this prefix, so entry 0 is its first cycle. part_address and
  // part_data are the values after the wiring, while bus_address is what the master drove.
  alternate.Unlock(0x90);
  EXPECT_EQ(flash.cycles()[0].part_address, 0x5555u);
  EXPECT_EQ(flash.cycles()[0].part_data, 0xAA);
  EXPECT_NE(flash.cycles()[0].bus_address, 0x5555u);
}

// Put and Get use raw bus values, so the byte reads back unchanged. Save() is in part order, so
// the cell sits at PartAddress(0x1234) and holds PartData(0x3C).
TEST(ParallelFlashTest, DataThroughAPermutedWiringReadsBackAsWritten) {
  Clock clock;
  ParallelFlash flash(clock, Part("SST39SF010"), BusWiring::Alternate());
  Master master(clock, flash, true);
  master.Unlock(0xA0);
  master.Put(0x1234, 0x3C);
  clock.Advance(Milliseconds(1));
  EXPECT_EQ(master.Get(0x1234), 0x3C);
  const std::vector<uint8_t> cells = flash.Save();
  const BusWiring wiring = BusWiring::Alternate();
  EXPECT_EQ(cells[wiring.PartAddress(0x1234)], wiring.PartData(0x3C));
}

// kAddressPins[line] is the part pin that bus line drives. Single-line checks, the all-ones 20-bit
// mask and the dropped bit 20 cover the mapping. In 0x40401, bits 0, 10 and 18 go to pins 1, 0 and
// 18, giving 0x40003.
TEST(ParallelFlashTest, WiringMovesEachLineToItsPin) {
  const BusWiring alternate = BusWiring::Alternate();
  // Address lines of each table part (bits 0-7, 8-15, 16-19) and data lines.
  constexpr std::array<uint8_t, 20> kAddressPins = {1, 2,  3,  4,  5, 6,  7,  12, 14, 13,
                                                    0, 8, 15, 10, 11, 9, 16, 17, 18, 19};
  for (uint32_t line = 0; line < kAddressPins.size(); ++line) {
    EXPECT_EQ(alternate.PartAddress(1u << line), 1u << kAddressPins[line]) << "address line " << line;
    EXPECT_EQ(BusWiring::Straight().PartAddress(1u << line), 1u << line) << "address line " << line;
  }
  EXPECT_EQ(alternate.PartAddress(0xFFFFF), 0xFFFFFu);
  EXPECT_EQ(alternate.PartAddress(0x100000), 0u) << "no twenty-first line";
  EXPECT_EQ(alternate.PartAddress(0x40401), 0x40003u);
  constexpr std::array<uint8_t, 8> kDataPins = {0, 1, 2, 4, 5, 6, 7, 3};
  for (uint32_t line = 0; line < kDataPins.size(); ++line) {
    EXPECT_EQ(alternate.PartData(static_cast<uint8_t>(1u << line)), 1u << kDataPins[line]) << "data line " << line;
  }
  // Checks every byte value, so BusData is the exact inverse of PartData.
  for (uint32_t value = 0; value < 256; ++value) {
    const auto byte = static_cast<uint8_t>(value);
    EXPECT_EQ(alternate.BusData(alternate.PartData(byte)), byte);
  }
}

// The first Put has no prefix and must change nothing. If it did program 0x00, the later read
// would be 0x00 rather than 0xF0 & 0x3F = 0x30.
TEST(ParallelFlashTest, ByteProgramPollsThenClearsOnlyBits) {
  Clock clock;
  ParallelFlash flash(clock, Part("SST39SF010"));
  ASSERT_TRUE(flash.Load(std::vector<uint8_t>(0x20000, 0xF0)));
  Master master(clock, flash);
  master.Put(0x100, 0x00);  // without the unlock prefix: ignored
  master.Unlock(0xA0);
  master.Put(0x100, 0x3F);
  // DQ7 reads the complement of the data, DQ6 toggles, from any address.
  const uint8_t first = master.Get(0x7777);
  // During programming, any address reads status. DQ7 is the complement of bit 7 of 0x3F, so it is
  // 1, and DQ6 differs between two consecutive reads.
  const uint8_t second = master.Get(0x100);
  EXPECT_EQ(first & 0x80, 0x80);
  EXPECT_EQ(second & 0x80, 0x80);
  EXPECT_NE(first & 0x40, second & 0x40);
  clock.Advance(Microseconds(20));
  EXPECT_EQ(master.Get(0x100), 0x30);  // 0xF0 & 0x3F: programming cannot set bits
  EXPECT_EQ(master.Get(0x101), 0xF0);
  // A single logged operation also confirms that the unprefixed Put was not recorded.
  ASSERT_EQ(flash.operations().size(), 1u);
  EXPECT_EQ(flash.operations()[0].kind, Kind::kByteProgram);
}

TEST(ParallelFlashTest, ChipEraseIsBusyForItsTimeAndHidesTheId) {
  Clock clock;
  ParallelFlash flash(clock, Part("AT49F512"));
  ASSERT_TRUE(flash.Load(std::vector<uint8_t>(0x10000, 0x00)));
  Master master(clock, flash);
  // The ID prefix is sent while the erase is busy and must be dropped. Reads stay status: DQ7 is
  // the complement of erased 0xFF, so it is 0. After 3000 ms, a fresh ReadId works and every cell
  // is 0xFF.
  master.ChipErase();
  master.Unlock(0x90);  // ignored while busy: the reads are status
  EXPECT_NE(master.Get(0), 0x1F);
  EXPECT_EQ(master.Get(1) & 0x80, 0);  // DQ7 is 0 while erasing
  clock.Advance(Milliseconds(3000));
  EXPECT_EQ(master.ReadId(), 0x031F);
  EXPECT_EQ(flash.Save(), std::vector<uint8_t>(0x10000, 0xFF));
}

TEST(ParallelFlashTest, EraseFaultsKeepThePartBusy) {
  struct Case {
    const char* name;
    bool erase_never_completes;
    bool stuck_busy;
    bool byte_program_completes;
  };
  // Under erase_never_completes, a byte program still finishes within 1 ms, but a chip erase stays
  // busy after 60 s, hides the ID and leaves cell 5 at 0x00. Under stuck_busy, even the program
  // leaves the part busy, so the erase steps are skipped.
  for (const Case& c : {Case{"erase never completes", true, false, true},
                        Case{"stuck busy", false, true, false}}) {
    SCOPED_TRACE(c.name);
    Clock clock;
    ParallelFlash flash(clock, Part("SST39SF010"));
    flash.faults().erase_never_completes = c.erase_never_completes;
    flash.faults().stuck_busy = c.stuck_busy;
    Master master(clock, flash);
    master.Unlock(0xA0);
    master.Put(5, 0x00);
    clock.Advance(Milliseconds(1));
    EXPECT_EQ(flash.Busy(), !c.byte_program_completes);
    if (!c.byte_program_completes) continue;
    master.ChipErase();
    clock.Advance(Milliseconds(60000));
    EXPECT_TRUE(flash.Busy());
    EXPECT_NE(master.ReadId(), 0xB5BF);
    EXPECT_EQ(flash.Save()[5], 0x00);  // nothing was erased
  }
}

TEST(ParallelFlashTest, SectorEraseClearsOnlyItsSector) {
  Clock clock;
  ParallelFlash flash(clock, Part("MX29F001"));
  ASSERT_TRUE(flash.Load(std::vector<uint8_t>(0x20000, 0x00)));
  Master master(clock, flash);
  // Sector erase is six cycles: an 0x80 prefix, two unlock cycles, and 0x30 written at any address
  // inside the target sector. Only 0x4000 through 0x7FFF may become 0xFF.
  master.Unlock(0x80);
  master.Cmd(0x5555, 0xAA);
  master.Cmd(0x2AAA, 0x55);
  master.Cmd(0x4123, 0x30);  // anywhere in the 16 KB sector at 0x4000
  clock.Advance(Milliseconds(700));
  const std::vector<uint8_t> cells = flash.Save();
  EXPECT_EQ(cells[0x3FFF], 0x00);
  EXPECT_EQ(cells[0x4000], 0xFF);
  EXPECT_EQ(cells[0x7FFF], 0xFF);
  EXPECT_EQ(cells[0x8000], 0x00);
}

TEST(ParallelFlashTest, PageWriteStartsWhenTheLoadWindowCloses) {
  Clock clock;
  ParallelFlash flash(clock, Part("AT29C010A"));  // 128-byte pages, 150 us window, 10 ms
  ASSERT_TRUE(flash.Load(std::vector<uint8_t>(0x20000, 0x00)));
  Master master(clock, flash);
  master.Unlock(0xA0);
  // Loads 100 bytes, 10 us apart, into the 128-byte page at 0x180. Each byte is i | 0x80, so the
  // last one loaded is 0xE3.
  for (uint32_t i = 0; i < 100; ++i) {
    clock.Advance(Microseconds(10));
    master.Put(0x180 + i, static_cast<uint8_t>(i | 0x80));
  }
  master.Put(0x300, 0x11);  // another page: not loaded
  // The write starts once 150 us pass without another load. After the last load, 140 us is still
  // inside the window, and 160 us is past it.
  clock.Advance(Microseconds(140));
  EXPECT_FALSE(flash.Busy());  // still inside the window
  clock.Advance(Microseconds(20));
  EXPECT_TRUE(flash.Busy());
  EXPECT_EQ(master.Get(0x180) & 0x80, 0);  // DQ7: complement of the last byte loaded (0xE3)
  clock.Advance(Milliseconds(10));
  const std::vector<uint8_t> cells = flash.Save();
  EXPECT_EQ(cells[0x180], 0x80);
  EXPECT_EQ(cells[0x180 + 99], 99 | 0x80);
  // The whole page is erased before it is written, so page bytes 0x1E4 through 0x1FF become 0xFF.
  // Byte 0x17F belongs to the previous page and 0x300 lies outside the loaded page, so both keep
  // 0x00.
  EXPECT_EQ(cells[0x180 + 100], 0xFF);  // the page is erased, unloaded bytes stay so
  EXPECT_EQ(cells[0x17F], 0x00);
  EXPECT_EQ(cells[0x300], 0x00);
  ASSERT_EQ(flash.operations().size(), 1u);
  EXPECT_EQ(flash.operations()[0].kind, Kind::kPageWrite);
  EXPECT_EQ(flash.operations()[0].address, 0x180u);
}

TEST(ParallelFlashTest, PageWriteNeedsTheProtectionPrefix) {
  Clock clock;
  ParallelFlash flash(clock, Part("W29EE011"));
  Master master(clock, flash);
  // Without the 0xA0 prefix, this write neither loads a page nor logs an operation. The unloaded
  // part still reads 0xFF after 20 ms.
  master.Put(0x80, 0x00);
  clock.Advance(Milliseconds(20));
  EXPECT_EQ(master.Get(0x80), 0xFF);
  EXPECT_TRUE(flash.operations().empty());
}

TEST(ParallelFlashTest, StuckBitsAndAbsentPart) {
  Clock clock;
  ParallelFlash flash(clock, Part("SST39SF010"));
  // stuck_bits maps an address to bits that stay 1: programming 0x00 at 0x10 still reads 0x01.
  flash.faults().stuck_bits[0x10] = 0x01;
  Master master(clock, flash);
  master.Unlock(0xA0);
  master.Put(0x10, 0x00);
  clock.Advance(Milliseconds(1));
  EXPECT_EQ(master.Get(0x10), 0x01);

  // An absent part reads as an undriven bus: 0xFF for every byte, so the ID is 0xFFFF.
  flash.faults().absent = true;
  EXPECT_EQ(master.ReadId(), 0xFFFF);
  EXPECT_EQ(master.Get(0x10), 0xFF);
}

TEST(ParallelFlashTest, LoadRefusesAnImageLargerThanThePart) {
  Clock clock;
  ParallelFlash flash(clock, Part("AT29C256"));
  // A short image fills the start of the part and leaves the remaining cells at 0xFF. The
  // 0x8001-byte image is one byte too large, so it is refused and the earlier contents stay.
  ASSERT_TRUE(flash.Load(std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(flash.Load(std::vector<uint8_t>(0x8001, 0)));
  const std::vector<uint8_t> cells = flash.Save();
  ASSERT_EQ(cells.size(), 0x8000u);
  EXPECT_EQ(cells[2], 3);
  EXPECT_EQ(cells[3], 0xFF);
}

}  // namespace
}  // namespace sim
