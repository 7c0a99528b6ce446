/*
 * Checks the simulated SPI flash part byte by byte through Select, Exchange and Deselect. Helpers
 * build opcode-plus-24-bit-address frames, poll the status register against a virtual Clock, and
 * keep a copy of the drivers' part list so identification can be walked as the drivers walk it.
 * Each test makes a Clock and a SpiFlash for a named part and issues commands as separate
 * transactions, with WriteEnable before each write. It then advances time or polls with WaitReady
 * before reading status, Read data, Save(), Log() or injected Faults(). Busy state, the
 * write-enable latch and protection all depend on the order of those transactions and on the time
 * that passes between them.
 */
#include "sim/parts/SpiFlash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

namespace sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Drives the part as a front end does: chip select low, the bytes out, `in`
// more bytes clocked with 0xFF, chip select high. Returns the bytes clocked in
// after the ones sent.
Bytes Transact(SpiFlash& flash, const Bytes& out, size_t in = 0) {
  flash.Select();
  // The bytes shifted out while the command goes in are discarded; only the bytes clocked out
  // after it are returned.
  for (uint8_t byte : out) flash.Exchange(byte);
  Bytes answer;
  for (size_t i = 0; i < in; ++i) answer.push_back(flash.Exchange(0xFF));
  // Raising chip select ends the command. The wrong-length cases further down show that programs,
  // erases and status writes take effect only with the right byte count.
  flash.Deselect();
  return answer;
}

Bytes Addressed(uint8_t opcode, uint32_t address, const Bytes& data = {}) {
  Bytes out;
  out.reserve(4 + data.size());
  // The shift -1 marks the opcode slot, followed by address bits 23-16, 15-8 and 7-0. For example,
  // 0x03 at 0x1FFFE gives 03 01 FF FE. Address bits above 23 are lost in the casts.
  for (const int shift : {-1, 16, 8, 0}) out.push_back(shift < 0 ? opcode : static_cast<uint8_t>(address >> shift));
  for (const uint8_t byte : data) out.push_back(byte);
  return out;
}

uint8_t ReadStatus(SpiFlash& flash) { return Transact(flash, {0x05}, 1)[0]; }
void WriteEnable(SpiFlash& flash) { Transact(flash, {0x06}); }
Bytes Read(SpiFlash& flash, uint32_t address, size_t length) {
  return Transact(flash, Addressed(0x03, address), length);
}

// Polls the status in 1 ms steps of virtual time; returns the milliseconds
// waited, or -1 when the part is still busy after a minute.
int WaitReady(SpiFlash& flash, Clock& clock) {
  // Returns 0 without advancing the clock if the first poll is already ready. Each busy poll adds
  // 1 ms, so a 1.4 ms program is busy at 0 and 1 and returns 2.
  for (int ms = 0; ms < 60000; ++ms) {
    if ((ReadStatus(flash) & kStatusBusy) == 0) return ms;
    clock.Advance(Milliseconds(1));
  }
  return -1;
}

// The ASSERT inside this void helper only returns from the helper, so the calling test goes on
// after a timeout with the failure recorded.
void Program(SpiFlash& flash, Clock& clock, uint32_t address, const Bytes& data) {
  WriteEnable(flash);
  Transact(flash, Addressed(0x02, address, data));
  ASSERT_GE(WaitReady(flash, clock), 0);
}

void WriteStatus(SpiFlash& flash, Clock& clock, uint8_t value) {
  WriteEnable(flash);
  Transact(flash, {0x01, value});
  ASSERT_GE(WaitReady(flash, clock), 0);
}

// Falls back to the first table entry so the returned reference stays valid after an unknown name
// has been reported.
const SpiFlashPart& PartNamed(std::string_view name) {
  const SpiFlashPart* part = FindSpiFlashPart(name);
  EXPECT_NE(part, nullptr) << name;
  return part ? *part : SpiFlashParts()[0];
}

Bytes Pattern(size_t length, uint8_t seed = 0) {
  Bytes bytes(length);
  // iota on uint8_t wraps every 256 bytes, so in Pattern(0x20000) the byte at 0x1FFFE is 0xFE and
  // 0x20000 would start at 0x00 again.
  std::iota(bytes.begin(), bytes.end(), seed);
  return bytes;
}

// The SPI part list as the drivers see it: read-ID command, dummy bytes after
// it, the three ID bytes (0 = any), and the erase opcodes of its command table.
struct ListedPart {
  std::string_view name;
  uint8_t read_id;
  uint8_t dummy;
  // The three bytes expected from the ID command, where a 0 byte matches any answer.
  uint8_t id[3];
  uint8_t chip_erase;
  uint8_t sector_erase;
};

// The order matters: the walk takes the first row that matches and resends a read-ID command only
// when it differs from the previous row's command. Each part must therefore answer in a way no
// earlier row accepts.
constexpr ListedPart kPartList[] = {
    {"M25P05", 0x9F, 0, {0x20, 0x20, 0x10}, 0xC7, 0xD8},    {"M25P10", 0x9F, 0, {0x20, 0x20, 0x11}, 0xC7, 0xD8},
    {"M25P20", 0x9F, 0, {0x20, 0x20, 0x12}, 0xC7, 0xD8},    {"M25P40", 0x9F, 0, {0x20, 0x20, 0x13}, 0xC7, 0xD8},
    {"S25FL001", 0x9F, 0, {0x01, 0x02, 0x10}, 0xC7, 0xD8},  {"S25FL002", 0x9F, 0, {0x01, 0x02, 0x11}, 0xC7, 0xD8},
    {"S25FL004", 0x9F, 0, {0x01, 0x02, 0x12}, 0xC7, 0xD8},  {"MX25L512", 0x9F, 0, {0xC2, 0x20, 0x10}, 0xC7, 0xD8},
    {"MX25L1005", 0x9F, 0, {0xC2, 0x20, 0x11}, 0xC7, 0xD8}, {"MX25L2005", 0x9F, 0, {0xC2, 0x20, 0x12}, 0xC7, 0xD8},
    {"W25X10", 0x9F, 0, {0xEF, 0x30, 0x10}, 0xC7, 0xD8},    {"W25X20", 0x9F, 0, {0xEF, 0x30, 0x11}, 0xC7, 0xD8},
    {"W25X40", 0x9F, 0, {0xEF, 0x30, 0x12}, 0xC7, 0xD8},    {"W25X80", 0x9F, 0, {0xEF, 0x30, 0x13}, 0xC7, 0xD8},
    {"W25P10", 0x90, 3, {0xEF, 0x10, 0x00}, 0xC7, 0xD8},    {"W25P20", 0x90, 3, {0xEF, 0x11, 0x00}, 0xC7, 0xD8},
    {"W25P40", 0x90, 3, {0xEF, 0x12, 0x00}, 0xC7, 0xD8},    {"SST25VF512", 0x90, 3, {0xBF, 0x48, 0x00}, 0x60, 0x52},
    {"SST25VF010", 0x90, 3, {0xBF, 0x49, 0x00}, 0x60, 0x52}, {"SST25VF020", 0x90, 3, {0xBF, 0x43, 0x00}, 0x60, 0x52},
    {"SST25VF040", 0x90, 3, {0xBF, 0x44, 0x00}, 0x60, 0x52}, {"PM25LV512", 0xAB, 3, {0x9D, 0x7B, 0x7F}, 0xC7, 0xD8},
    {"PM25LV010", 0xAB, 3, {0x9D, 0x7C, 0x7F}, 0xC7, 0xD8}, {"M25P05/c", 0xAB, 3, {0x05, 0x05, 0x05}, 0xC7, 0xD8},
    {"M25P10/c", 0xAB, 3, {0x10, 0x10, 0x10}, 0xC7, 0xD8},  {"M25P20/c", 0xAB, 3, {0x11, 0x11, 0x11}, 0xC7, 0xD8},
    {"M25P40/c", 0xAB, 3, {0x12, 0x12, 0x12}, 0xC7, 0xD8},  {"AT25F512", 0x15, 0, {0x1F, 0x65, 0x65}, 0x62, 0xD8},
    {"AT25F512B", 0x9F, 0, {0x1F, 0x65, 0x00}, 0xC7, 0xD8}, {"AT25F1024", 0x15, 0, {0x1F, 0x60, 0x60}, 0x62, 0xD8},
    {"AT25F2048", 0x15, 0, {0x1F, 0x63, 0x63}, 0x62, 0xD8}, {"AT25F4096", 0x15, 0, {0x1F, 0x64, 0x64}, 0x62, 0xD8},
    {"AT25S010N", 0x9F, 0, {0x1F, 0x66, 0x01}, 0xC7, 0xD8},
};

// The drivers' identification: walk the list, send each read-ID command that
// differs from the last one sent, read four bytes, take the first part whose
// non-zero ID bytes all match.
std::string_view IdentifyByWalk(SpiFlash& flash) {
  const ListedPart* last = nullptr;
  Bytes id;
  for (const ListedPart& listed : kPartList) {
    // Compares only with the command sent last, not every command sent before, so a command can be
    // sent again after another one came in between.
    if (!last || last->read_id != listed.read_id || last->dummy != listed.dummy) {
      Bytes command{listed.read_id};
      // The dummy bytes are zeros after the opcode, so 0x90 with three dummies is the four-byte
      // frame 90 00 00 00.
      command.resize(1 + listed.dummy, 0);
      // Four bytes are clocked in, but only the first three are compared.
      id = Transact(flash, command, 4);
      last = &listed;
    }
    bool match = true;
    // Zero bytes in the row are wildcards; for example, W25P10's row {0xEF, 0x10, 0} accepts any
    // third answer byte.
    for (int i = 0; i < 3; ++i) match = match && (listed.id[i] == 0 || listed.id[i] == id[i]);
    if (match) return listed.name;
  }
  return "none";
}

TEST(SpiFlashTest, EveryPartIsIdentifiedAsItselfAndErasesWithItsTablesOpcodes) {
  // The list and the model's table must have the same length, so the loop below covers every part.
  ASSERT_EQ(SpiFlashParts().size(), std::size(kPartList));
  for (const ListedPart& listed : kPartList) {
    SCOPED_TRACE(listed.name);
    Clock clock;
    const SpiFlashPart& part = PartNamed(listed.name);
    SpiFlash flash(part, clock);
    EXPECT_EQ(IdentifyByWalk(flash), listed.name);

    flash.Load(Bytes(part.size, 0x00));
    WriteEnable(flash);
    // Erases the last sector with this row's sector-erase opcode. Exactly sector_size bytes become
    // 0xFF, including the final byte. A fresh WriteEnable comes before the chip erase because
    // completing an operation clears the latch.
    Transact(flash, Addressed(listed.sector_erase, part.size - part.sector_size));
    ASSERT_GE(WaitReady(flash, clock), 0);
    const Bytes contents = flash.Save();
    EXPECT_EQ(std::count(contents.begin(), contents.end(), 0xFF), part.sector_size);
    EXPECT_EQ(contents.back(), 0xFF);

    WriteEnable(flash);
    Transact(flash, {listed.chip_erase});
    ASSERT_GE(WaitReady(flash, clock), 0);
    EXPECT_EQ(flash.Save(), Bytes(part.size, 0xFF));
  }
}

TEST(SpiFlashTest, WalkSendsEachDistinctReadIdOnce) {
  Clock clock;
  SpiFlash flash(PartNamed("AT25F1024"), clock);
  EXPECT_EQ(IdentifyByWalk(flash), "AT25F1024");
  std::vector<uint8_t> opcodes;
  // Log() holds one entry per transaction in the order sent, so the opcodes show how many read-ID
  // commands the walk needed to reach AT25F1024.
  for (const SpiFlashCommand& command : flash.Log()) opcodes.push_back(command.opcode);
  // 0x9F for the first 14 parts, 0x90 shared by the Winbond and SST rows,
  // 0xAB, then 0x15 for AT25F512, 0x9F for AT25F512B and 0x15 again.
  EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x9F, 0x90, 0xAB, 0x15, 0x9F, 0x15}));
}

TEST(SpiFlashTest, IdAnswersRepeatAndUnknownOpcodesFloat) {
  Clock clock;
  SpiFlash winbond(PartNamed("W25X10"), clock);
  // W25X10 repeats its two ID bytes for as long as 0x90 is clocked, and repeats one byte for 0xAB.
  // Opcodes it does not know, such as 0x15 and 0x62, read as an undriven 0xFF.
  EXPECT_EQ(Transact(winbond, {0x90, 0, 0, 0}, 4), (Bytes{0xEF, 0x10, 0xEF, 0x10}));
  EXPECT_EQ(Transact(winbond, {0xAB, 0, 0, 0}, 3), (Bytes{0x10, 0x10, 0x10}));
  EXPECT_EQ(Transact(winbond, {0x15}, 3), (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Transact(winbond, {0x62}, 2), (Bytes{0xFF, 0xFF}));

  SpiFlash old_st(PartNamed("M25P10/c"), clock);
  EXPECT_EQ(Transact(old_st, {0x9F}, 3), (Bytes{0xFF, 0xFF, 0xFF}));
}

TEST(SpiFlashTest, ReadWrapsAtTheTopOfTheArray) {
  Clock clock;
  SpiFlash flash(PartNamed("M25P10"), clock);
  ASSERT_TRUE(flash.Load(Pattern(0x20000)));
  EXPECT_EQ(Read(flash, 0x1FFFE, 4), (Bytes{0xFE, 0xFF, 0x00, 0x01}));
  // Address bits above the part's size are not decoded.
  EXPECT_EQ(Read(flash, 0x20005, 2), (Bytes{0x05, 0x06}));
  EXPECT_EQ(flash.Log().back(), (SpiFlashCommand{0x03, 0x20005, 2}));
}

TEST(SpiFlashTest, PageProgramWrapsWithinItsPageAndOnlyClearsBits) {
  Clock clock;
  SpiFlash flash(PartNamed("M25P10"), clock);
  Bytes image(0x20000, 0xFF);
  image[0x100] = 0xF0;
  ASSERT_TRUE(flash.Load(image));

  WriteEnable(flash);
  // The page runs from 0x100 to 0x1FF. Bytes 0x0F through 0x16 land at 0x1F8 through 0x1FF, and
  // bytes 0x17 through 0x1E wrap to 0x100 through 0x107. The log records the full length of 0x10.
  Transact(flash, Addressed(0x02, 0x1F8, Pattern(0x10, 0x0F)));  // 8 bytes fit, 8 wrap
  EXPECT_EQ(flash.Log().back(), (SpiFlashCommand{0x02, 0x1F8, 0x10}));
  EXPECT_EQ(WaitReady(flash, clock), 2);  // 1.4 ms page program

  EXPECT_EQ(Read(flash, 0x1F8, 8), Pattern(8, 0x0F));
  // Cell 0x100 held 0xF0, so programming 0x17 leaves 0x17 & 0xF0 = 0x10. Byte 0x108 and the next
  // page at 0x200 are untouched.
  EXPECT_EQ(Read(flash, 0x100, 9), (Bytes{0x17 & 0xF0, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0xFF}));
  EXPECT_EQ(Read(flash, 0x200, 1), Bytes{0xFF});
  EXPECT_EQ(ReadStatus(flash) & kStatusWriteEnable, 0) << "WEL clears when the program completes";
}

TEST(SpiFlashTest, ProgramAndEraseKeepTheBusyBitUntilTheirDeadline) {
  Clock clock;
  const SpiFlashPart& part = PartNamed("M25P10");
  SpiFlash flash(part, clock);
  WriteEnable(flash);
  Transact(flash, {0xC7});
  // WEL stays set for as long as the erase runs. One clock unit before the chip_erase_ms deadline
  // the part is still busy, and at the deadline both bits clear together.
  EXPECT_EQ(ReadStatus(flash), kStatusBusy | kStatusWriteEnable);
  clock.Advance(Milliseconds(part.timing.chip_erase_ms) - 1);
  EXPECT_EQ(ReadStatus(flash), kStatusBusy | kStatusWriteEnable);
  clock.Advance(1);
  EXPECT_EQ(ReadStatus(flash), 0);
}

TEST(SpiFlashTest, OutputIsKnownBeforeTheInputByteAndStatusFollowsTheClock) {
  Clock clock;
  SpiFlash flash(PartNamed("M25P10"), clock);
  flash.Load(Pattern(0x10));
  flash.Select();
  for (uint8_t byte : Addressed(0x03, 0x04)) flash.Exchange(byte);
  // Output() shows the byte that will go out on the next exchange before any input is sent. During
  // a read, the input byte does not change the data: 0x04 comes out, then 0x05.
  EXPECT_EQ(flash.Output(), 0x04);
  EXPECT_EQ(flash.Exchange(0x00), 0x04);
  EXPECT_EQ(flash.Exchange(0xA5), 0x05);
  flash.Deselect();

  // One long status read: WIP falls while chip select stays low.
  WriteEnable(flash);
  Transact(flash, Addressed(0x02, 0x00, {0x00}));
  flash.Select();
  flash.Exchange(0x05);
  // The status is sampled again on every byte, so WIP falls 2 ms later within the same
  // transaction, with no need to reselect.
  EXPECT_EQ(flash.Exchange(0xFF), kStatusBusy | kStatusWriteEnable);
  clock.Advance(Milliseconds(2));
  EXPECT_EQ(flash.Output(), 0);
  EXPECT_EQ(flash.Exchange(0xFF), 0);
  flash.Deselect();
}

TEST(SpiFlashTest, CommandsOtherThanReadStatusAreIgnoredWhileBusy) {
  Clock clock;
  SpiFlash flash(PartNamed("M25P10"), clock);
  flash.Load(Pattern(0x100));
  WriteEnable(flash);
  Transact(flash, Addressed(0x02, 0x80, {0x00}));
  // While the program runs, reads and ID commands answer 0xFF, and 0x04 and 0x06 change nothing.
  // WEL stays set until completion clears it, and the pattern at 0x00 is unharmed.
  EXPECT_EQ(Read(flash, 0x00, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(Transact(flash, {0x9F}, 3), (Bytes{0xFF, 0xFF, 0xFF}));
  Transact(flash, {0x04});  // write disable, ignored
  WriteEnable(flash);       // ignored too
  EXPECT_EQ(ReadStatus(flash), kStatusBusy | kStatusWriteEnable);
  ASSERT_GE(WaitReady(flash, clock), 0);
  EXPECT_EQ(ReadStatus(flash), 0);
  EXPECT_EQ(Read(flash, 0x00, 2), (Bytes{0x00, 0x01}));
}

TEST(SpiFlashTest, ByteProgrammedPartProgramsOneAddressPerCommand) {
  Clock clock;
  SpiFlash flash(PartNamed("SST25VF010"), clock);
  WriteEnable(flash);
  Transact(flash, Addressed(0x02, 0x10, {0xF3, 0x3F}));
  ASSERT_GE(WaitReady(flash, clock), 0);
  // Only one address is programmed, and the last data byte replaces the earlier one: the cell
  // holds 0x3F, not 0xF3 & 0x3F = 0x33, and 0x11 stays 0xFF.
  EXPECT_EQ(Read(flash, 0x10, 2), (Bytes{0x3F, 0xFF}));
}

TEST(SpiFlashTest, WritesWithoutTheLatchOrWithAWrongLengthAreNotExecuted) {
  struct Case {
    const char* what;
    bool enable;
    Bytes command;
  };
  const Case cases[] = {
      {"program without WEL", false, Addressed(0x02, 0x00, {0x00})},
      {"sector erase without WEL", false, Addressed(0xD8, 0x00)},
      {"chip erase without WEL", false, {0xC7}},
      {"status write without WEL", false, {0x01, 0x0C}},
      {"chip erase with a trailing byte", true, {0xC7, 0x00}},
      {"sector erase without its address", true, {0xD8}},
      {"status write with two bytes", true, {0x01, 0x0C, 0x00}},
      {"program without data", true, Addressed(0x02, 0x00)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clock clock;
    SpiFlash flash(PartNamed("M25P10"), clock);
    flash.Load(Bytes(0x20000, 0x5A));
    if (c.enable) WriteEnable(flash);
    Transact(flash, c.command);
    // A refused command never starts and does not use up the latch, so the status shows exactly
    // WEL when enabled and 0 otherwise, and the array keeps all of its 0x5A.
    EXPECT_EQ(ReadStatus(flash), c.enable ? kStatusWriteEnable : 0);
    EXPECT_EQ(flash.Save(), Bytes(0x20000, 0x5A));
  }
}

TEST(SpiFlashTest, WriteDisableClearsTheLatch) {
  Clock clock;
  SpiFlash flash(PartNamed("M25P10"), clock);
  WriteEnable(flash);
  EXPECT_EQ(ReadStatus(flash), kStatusWriteEnable);
  // With the latch cleared by 0x04, the following program is ignored and the unloaded cell still
  // reads 0xFF.
  Transact(flash, {0x04});
  EXPECT_EQ(ReadStatus(flash), 0);
  Transact(flash, Addressed(0x02, 0x00, {0x00}));
  EXPECT_EQ(Read(flash, 0, 1), Bytes{0xFF});
}

TEST(SpiFlashTest, BlockProtectionHidesTheTopOfTheArray) {
  struct Case {
    const char* part;
    uint8_t status;
    uint32_t first_protected;
  };
  // The status bits select a protected region at the top of the array. For M25P10, 0x04 protects
  // from 0x18000, 0x08 from 0x10000, and 0x0C protects everything. For M25P40 the same bits give
  // finer steps, and 0x10 protects all.
  const Case cases[] = {
      {"M25P10", 0x04, 0x18000},   // upper quarter
      {"M25P10", 0x08, 0x10000},   // upper half
      {"M25P10", 0x0C, 0x00000},   // all
      {"M25P40", 0x04, 0x70000},   // top 64 KB
      {"M25P40", 0x0C, 0x40000},   // top 256 KB
      {"M25P40", 0x10, 0x00000},   // all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << " status " << int{c.status});
    Clock clock;
    const SpiFlashPart& part = PartNamed(c.part);
    SpiFlash flash(part, clock);
    flash.Load(Bytes(part.size, 0x00));
    WriteStatus(flash, clock, c.status);
    EXPECT_EQ(ReadStatus(flash), c.status);

    WriteEnable(flash);
    Transact(flash, Addressed(0xD8, c.first_protected));
    // A refused erase returns ready at once and keeps WEL set, so the erase of the sector just
    // below the boundary needs no new WriteEnable.
    EXPECT_EQ(WaitReady(flash, clock), 0) << "protected sector erase must not start";
    EXPECT_EQ(ReadStatus(flash), kStatusWriteEnable | c.status);
    Transact(flash, {0xC7});
    EXPECT_EQ(WaitReady(flash, clock), 0) << "chip erase must not start";
    if (c.first_protected != 0) {
      Transact(flash, Addressed(0xD8, c.first_protected - 1));
      ASSERT_GE(WaitReady(flash, clock), 0);
    }
    const Bytes contents = flash.Save();
    for (uint32_t a = 0; a < part.size; a += part.sector_size) {
      // Only the sector that ends at the boundary may be erased. When everything is protected, the
      // boundary is 0 and no sector matches.
      const bool erased = a + part.sector_size == c.first_protected;
      EXPECT_EQ(contents[a], erased ? 0xFF : 0x00) << std::hex << a;
    }
  }
}

TEST(SpiFlashTest, StatusWriteKeepsOnlyWritableBitsAndObeysSrwdWithWpLow) {
  Clock clock;
  SpiFlash small(PartNamed("M25P10"), clock);
  WriteStatus(small, clock, 0xFF);
  // Only some status bits are writable: M25P10 keeps 0x8C of 0xFF, while M25P40 turns 0xFC into
  // 0x9C, which adds bit 0x10 for its larger protection range.
  EXPECT_EQ(ReadStatus(small), 0x8C);
  EXPECT_EQ(small.NonVolatileStatus(), 0x8C);

  SpiFlash large(PartNamed("M25P40"), clock);
  WriteStatus(large, clock, 0xFC);
  EXPECT_EQ(ReadStatus(large), 0x9C);

  // SRWD alone does not lock; SRWD with WP# low does, and releasing WP#
  // unlocks again.
  SpiFlash flash(PartNamed("M25P10"), clock);
  WriteStatus(flash, clock, 0x84);
  WriteStatus(flash, clock, 0x00);
  EXPECT_EQ(ReadStatus(flash), 0x00);
  WriteStatus(flash, clock, 0x84);
  // SetWriteProtectPin(true) together with SRWD (0x80) makes the part refuse the status write. The
  // check masks with 0x8C because the refused write may leave WEL set. Releasing the pin allows
  // the write again.
  flash.SetWriteProtectPin(true);
  WriteStatus(flash, clock, 0x00);
  EXPECT_EQ(ReadStatus(flash) & 0x8C, 0x84);
  flash.SetWriteProtectPin(false);
  WriteStatus(flash, clock, 0x00);
  EXPECT_EQ(ReadStatus(flash), 0x00);
}

TEST(SpiFlashTest, EnableWriteStatusArmsOnlyTheNextCommandOfSstParts) {
  Clock clock;
  SpiFlash sst(PartNamed("SST25VF010"), clock);
  sst.SetNonVolatileStatus(0x0C);
  // After 0x50, the next transaction is a status read, so the following 0x01 finds the part
  // disarmed. Sending 0x50 directly before 0x01 lets the status write through without WEL. M25P10
  // gives 0x50 no such effect.
  Transact(sst, {0x50});
  Transact(sst, {0x05}, 1);
  Transact(sst, {0x01, 0x00});
  EXPECT_EQ(ReadStatus(sst), 0x0C) << "a command between EWSR and WRSR disarms it";
  Transact(sst, {0x50});
  Transact(sst, {0x01, 0x00});
  ASSERT_GE(WaitReady(sst, clock), 0);
  EXPECT_EQ(ReadStatus(sst), 0x00);

  SpiFlash st(PartNamed("M25P10"), clock);
  st.SetNonVolatileStatus(0x0C);
  Transact(st, {0x50});
  Transact(st, {0x01, 0x00});
  EXPECT_EQ(ReadStatus(st), 0x0C);
}

TEST(SpiFlashTest, LoadAndSave) {
  Clock clock;
  SpiFlash flash(PartNamed("M25P05"), clock);
  ASSERT_TRUE(flash.Load(Pattern(0x100)));
  Bytes expected(0x10000, 0xFF);
  std::iota(expected.begin(), expected.begin() + 0x100, uint8_t{0});
  EXPECT_EQ(flash.Save(), expected);
  // The image is one byte over the 64 KB part, so it is refused and the earlier contents stay.
  EXPECT_FALSE(flash.Load(Bytes(0x10001, 0x00)));
  EXPECT_EQ(flash.Save(), expected);
}

TEST(SpiFlashTest, FaultsOnDemand) {
  const SpiFlashPart& part = PartNamed("M25P10");
  {
    SCOPED_TRACE("absent part");
    Clock clock;
    SpiFlash flash(part, clock);
    flash.Load(Pattern(0x100));
    // While the part is absent, every byte reads 0xFF and nothing sent takes effect. After it
    // returns, the status is 0 and byte 1 still holds 0x01, so the chip erase never ran.
    flash.Faults().absent = true;
    EXPECT_EQ(Transact(flash, {0x9F}, 3), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Read(flash, 0, 2), (Bytes{0xFF, 0xFF}));
    WriteEnable(flash);
    Transact(flash, {0xC7});
    flash.Faults().absent = false;
    EXPECT_EQ(ReadStatus(flash), 0);
    EXPECT_EQ(Read(flash, 1, 1), Bytes{0x01});
  }
  {
    SCOPED_TRACE("stuck busy");
    Clock clock;
    SpiFlash flash(part, clock);
    flash.Faults().stuck_busy = true;
    WriteEnable(flash);
    // WriteEnable is ignored under a stuck busy bit, so the status is BUSY alone and WaitReady
    // gives up after 60000 polls.
    EXPECT_EQ(ReadStatus(flash), kStatusBusy);
    EXPECT_EQ(WaitReady(flash, clock), -1);
  }
  {
    SCOPED_TRACE("erase that never completes; programs still do");
    Clock clock;
    SpiFlash flash(part, clock);
    flash.Faults().erase_hangs = true;
    Program(flash, clock, 0, {0x00});
    WriteEnable(flash);
    Transact(flash, Addressed(0xD8, 0));
    EXPECT_EQ(WaitReady(flash, clock), -1);
  }
  {
    SCOPED_TRACE("bits that do not program or erase");
    Clock clock;
    SpiFlash flash(part, clock);
    // Maps address to bits that stay 1 when programmed (0x81 at 0x02) or stay 0 when erased (0x80
    // at 0x1234, read back as 0x7F).
    flash.Faults().unprogrammable = {{0x02, 0x81}};
    flash.Faults().unerasable = {{0x1234, 0x80}};
    Program(flash, clock, 0, Bytes(4, 0x00));
    EXPECT_EQ(Read(flash, 0, 4), (Bytes{0x00, 0x00, 0x81, 0x00}));
    Program(flash, clock, 0x1234, {0x00});
    WriteEnable(flash);
    Transact(flash, {0xC7});
    ASSERT_GE(WaitReady(flash, clock), 0);
    EXPECT_EQ(Read(flash, 0x1233, 3), (Bytes{0xFF, 0x7F, 0xFF}));
  }
  {
    SCOPED_TRACE("weak cells read differently from one read to the next");
    Clock clock;
    SpiFlash flash(part, clock);
    flash.Load(Pattern(0x100));
    // The bit 0x04 of cell 0x11 reads differently from one read to the next: 0x11, then 0x15, then
    // 0x11. Save() keeps the stored 0x11.
    flash.Faults().unstable = {{0x11, 0x04}};
    EXPECT_EQ(Read(flash, 0x10, 3), (Bytes{0x10, 0x11, 0x12}));
    EXPECT_EQ(Read(flash, 0x10, 3), (Bytes{0x10, 0x15, 0x12}));
    EXPECT_EQ(Read(flash, 0x11, 1), Bytes{0x11});
    EXPECT_EQ(flash.Save()[0x11], 0x11);
  }
  {
    SCOPED_TRACE("write protected part");
    Clock clock;
    SpiFlash flash(part, clock);
    // Under write_protected, both the program and the status write are refused while WEL stays
    // set.
    flash.Faults().write_protected = true;
    WriteEnable(flash);
    Transact(flash, Addressed(0x02, 0, {0x00}));
    Transact(flash, {0x01, 0x0C});
    EXPECT_EQ(ReadStatus(flash), kStatusWriteEnable);
    EXPECT_EQ(Read(flash, 0, 1), Bytes{0xFF});
  }
  {
    SCOPED_TRACE("cut in the middle of a write");
    Clock clock;
    SpiFlash flash(part, clock);
    // The part stops after 0x104 programmed bytes: all of the first 0x100-byte program plus four
    // bytes of the second. Status and reads then give 0xFF, although Save() shows cells 0x100
    // through 0x103 at 0x00.
    flash.Faults().cut_after_bytes = 0x104;
    Program(flash, clock, 0x000, Bytes(0x100, 0x00));
    WriteEnable(flash);
    Transact(flash, Addressed(0x02, 0x100, Bytes(0x100, 0x00)));
    EXPECT_EQ(ReadStatus(flash), 0xFF);
    EXPECT_EQ(Read(flash, 0x100, 1), Bytes{0xFF});
    const Bytes contents = flash.Save();
    EXPECT_EQ(std::count(contents.begin(), contents.end(), 0x00), 0x104);
    EXPECT_EQ(contents[0x103], 0x00);
    EXPECT_EQ(contents[0x104], 0xFF);
  }
}

}  // namespace
}  // namespace sim
