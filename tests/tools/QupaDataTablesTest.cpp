// The data-table bodies for the power code: where each field lands, counted
// from the table start as the readers count.

#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/QupaDataTables.h"
#include "tools/VoltageTables.h"

namespace {

using namespace tools::qupa;

// Reads a body at table offsets.
struct At {
  const std::vector<uint8_t>& body;
  // Offsets are counted from the table start, which includes the 4-byte header that the body
  // leaves out, so each reader subtracts 4. at() throws std::out_of_range past the body, and an
  // offset below 4 wraps to a huge index and throws as well.
  uint32_t Byte(uint32_t at) const { return body.at(at - 4); }
  // Words and dwords are read little-endian.
  uint32_t Word(uint32_t at) const { return Byte(at) | Byte(at + 1) << 8; }
  uint32_t Dword(uint32_t at) const { return Word(at) | Word(at + 2) << 16; }
};

TEST(QupaDataTables, APowerStateTableLaysOutItsHeaderArraysAndBootOffsets) {
  KinetraTable t;
  t.states = {{1, 0, 1}, {0, 1, 1}};
  t.clockInfos = {{.engineClock = 80000, .memoryClock = 0x0ABCDE, .vddc = 1100, .flags = 0x11223344},
                  {.engineClock = 1}};
  t.nonClocks = {{.classification = 0x0108, .minTemperature = 5, .settings = 0x1F8, .extra = 9}, {}};
  t.thermal = {.type = 7, .fanParameters = 0x83, .maxFan = 40};
  t.bootClockInfo = 1;
  t.bootNonClock = 0;
  t.headerSize = 40;
  t.policies = {{7, 8, 9}};
  const std::vector<uint8_t> body = KinetraTableBody(t);
  const At a{body};
  // The arrays follow one another from headerSize 40. Two 3-byte states end at 46, two 16-byte
  // clock infos end at 78, two 9-byte non-clock entries end at 96, and one 3-byte policy ends at
  // 99, so the body is 99 - 4 = 95 bytes.
  const uint32_t states = 40, clocks = 46, nonClocks = 78, policies = 96;
  EXPECT_EQ(body.size(), policies + 3 - 4);
  EXPECT_EQ(a.Byte(kKtNumStates), 2u);
  EXPECT_EQ(a.Byte(kKtStateEntrySize), 3u);
  EXPECT_EQ(a.Word(kKtStateArray), states);
  EXPECT_EQ(a.Word(kKtClockArray), clocks);
  EXPECT_EQ(a.Word(kKtNonClockArray), nonClocks);
  EXPECT_EQ(a.Word(kKtHeaderSize), 40u);
  // Boot offsets are absolute table offsets: clock info 1 sits at 46 + 16 = 62, and non-clock
  // entry 0 sits at 78.
  EXPECT_EQ(a.Word(kKtBootClockInfo), clocks + 16);
  EXPECT_EQ(a.Word(kKtBootNonClock), nonClocks);
  EXPECT_EQ(a.Byte(kKtThermal), 7u);
  EXPECT_EQ(a.Byte(kKtThermal + 3), 0x83u);
  EXPECT_EQ(a.Byte(kKtThermal + 5), 40u);
  EXPECT_EQ(a.Byte(kKtPolicyCount), 1u);
  EXPECT_EQ(a.Word(kKtPolicyArray), policies);
  // Byte 2 of the policy array is the last byte of the one policy {7, 8, 9}.
  EXPECT_EQ(a.Byte(policies + 2), 9u);
  EXPECT_EQ(a.Byte(states), 1u);
  // Byte 5 of the state array is the third byte of the second state, {0, 1, 1}.
  EXPECT_EQ(a.Byte(states + 5), 1u);
  // 80000 is word 0x3880 and byte 0x01.
  EXPECT_EQ(a.Word(clocks), 0x3880u);
  EXPECT_EQ(a.Byte(clocks + 2), 0x01u);
  // memoryClock 0x0ABCDE splits the same way, into the word 0xBCDE at +3 and the byte 0x0A at +5.
  EXPECT_EQ(a.Word(clocks + 3), 0xBCDEu);
  EXPECT_EQ(a.Byte(clocks + 5), 0x0Au);
  EXPECT_EQ(a.Word(clocks + 6), 1100u);
  EXPECT_EQ(a.Dword(clocks + 12), 0x11223344u);
  EXPECT_EQ(a.Word(nonClocks), 0x0108u);
  EXPECT_EQ(a.Byte(nonClocks + 2), 5u);
  EXPECT_EQ(a.Dword(nonClocks + 4), 0x1F8u);
  EXPECT_EQ(a.Byte(nonClocks + 8), 9u);

  // A 20-byte clock info stores the engine clock, engineClockHigh and the memory clock as three
  // 24-bit values at +0, +3 and +6. This pushes vddc to +10 and the flags to +16, while the array
  // offsets stay as before.
  t.clockInfoSize = 20;
  t.clockInfos[0].engineClockHigh = 0x020304;
  const std::vector<uint8_t> integrated = KinetraTableBody(t);
  const At b{integrated};
  EXPECT_EQ(b.Word(clocks) | b.Byte(clocks + 2) << 16, 80000u);
  EXPECT_EQ(b.Word(clocks + 3) | b.Byte(clocks + 5) << 16, 0x020304u);
  EXPECT_EQ(b.Word(clocks + 6) | b.Byte(clocks + 8) << 16, 0x0ABCDEu);
  EXPECT_EQ(b.Word(clocks + 10), 1100u);
  EXPECT_EQ(b.Dword(clocks + 16), 0x11223344u);

  // States of differing lengths leave no single entry size, and KinetraTableBody refuses them.
  t.states = {{0, 0}, {0, 0, 0}};
  EXPECT_THROW(KinetraTableBody(t), std::invalid_argument);
}

TEST(QupaDataTables, FirmwareVoltageProfilingAndSpreadSpectrumFields) {
  const std::vector<uint8_t> fw = FirmwareInfoBody(
      FirmwareInfo{.maxEngineClock = 87800, .maxTemperature = 95, .bootVddc = 1150, .referenceClock = 10000});
  const At f{fw};
  EXPECT_EQ(fw.size(), 0x5Cu - 4);
  // Offset 8 holds 50000 even though no field passed here sets it.
  EXPECT_EQ(f.Dword(8), 50000u);
  EXPECT_EQ(f.Dword(36), 87800u);
  EXPECT_EQ(f.Byte(44), 95u);
  EXPECT_EQ(f.Word(46), 1150u);
  EXPECT_EQ(f.Word(0x52), 10000u);
  // This overload yields a table that ends at 0x54 instead of 0x5C.
  EXPECT_EQ(FirmwareInfoBody(2700, 1, 2).size(), 0x54u - 4);

  const std::vector<uint8_t> objects = tools::voltage::ObjectInfoBody(
      {{.type = 2, .controlId = 0x80, .gpioShifts = {3, 4}, .baseLevel = 900, .step = 25, .flag = 1, .vids = {7, 8}},
       {.type = 1}});
  const At v{objects};
  EXPECT_EQ(v.Byte(4), 2u);
  EXPECT_EQ(v.Byte(5), 28u);  // ucSize
  EXPECT_EQ(v.Byte(6), 0x80u);
  // The GPIO shifts start at table offset 12, and the slots past the two given shifts read 0xFF.
  EXPECT_EQ(v.Byte(12 + 1), 4u);
  EXPECT_EQ(v.Byte(12 + 2), 0xFFu);
  EXPECT_EQ(v.Word(4 + 0x12), 900u);
  // Object offset 0x16 holds the count of vids, 2 here, and the flag follows at 0x17.
  EXPECT_EQ(v.Byte(4 + 0x16), 2u);
  EXPECT_EQ(v.Byte(4 + 0x17), 1u);
  EXPECT_EQ(v.Byte(4 + 26 + 1), 8u);
  // The first object spans the 28 bytes that its size byte gives, starting at offset 4, so the
  // second object starts at 32.
  EXPECT_EQ(v.Byte(32), 1u);  // the second object

  const std::vector<uint8_t> profiles = AsicProfilingBody({{.id = 3, .fuses = {0x10}, .entries = {{2, 1200}}}});
  const At p{profiles};
  EXPECT_EQ(p.Byte(4), 3u);
  EXPECT_EQ(p.Word(6), 0x1Au);
  EXPECT_EQ(p.Word(10), 0x10u);
  // The fuse slot after the single given fuse reads 0xFFFF.
  EXPECT_EQ(p.Word(12), 0xFFFFu);
  EXPECT_EQ(p.Byte(4 + 0x16), 2u);
  EXPECT_EQ(p.Word(4 + 0x18), 1200u);

  const std::vector<uint8_t> ss = SpreadSpectrumBody({{.targetClock = 60000, .percentage = 25, .rate = 30, .clockId = 2, .mode = 1}});
  const At s{ss};
  EXPECT_EQ(s.Dword(4), 60000u);
  EXPECT_EQ(s.Word(8), 25u);
  EXPECT_EQ(s.Word(10), 30u);
  EXPECT_EQ(s.Byte(12), 2u);
  EXPECT_EQ(s.Byte(13), 1u);
}

}  // namespace
