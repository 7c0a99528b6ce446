// -i and -ai as a user sees them: the real program on simulated PCs with two
// adapters, one of them behind a bridge whose bus lies above the scan's
// first bus limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BridgedAdapters.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using namespace testing_support;

namespace {

// -i prints this blank line, column header and underline before one row per adapter.
const std::string kListHeader =
    "\nadapter bn dn dID       asic           flash      romsize test    bios p/n    "
    "\n======= == == ==== =============== ============== ======= ==== ================\n";

// A Qupa-layout BIOS of 0xC000 bytes inside a ROM of kBridgedRomSize, with every text that -ai
// prints set explicitly.
std::vector<uint8_t> QupaRom() {
  return tools::BiosImageBuilder(tools::ImageLayout::Qupa)
      .BiosSize(0xC000)
      .ImageSize(kBridgedRomSize)
      .DeviceId(0x5460)
      .PartNumber("113-B1234-001")
      .ProductName("Qel graphic board")
      .Version("010.062.000.001")
      .ConfigName("C17701.BIN")
      .Date("2007/01/23 04:05")
      .Build();
}

// A legacy image whose part-number line holds no part number.
std::vector<uint8_t> LegacyRomWithoutPartNumber() {
  // "12-345" holds no part-number token, so -i shows "-" and -ai shows "P/N Not Available". None
  // of the configuration name, version or date is set here, so the values -ai shows for them come
  // from the builder.
  return tools::BiosImageBuilder(tools::ImageLayout::Legacy)
      .BiosSize(0x8000)
      .ImageSize(kBridgedRomSize)
      .DeviceId(0x5B60)
      .PartNumber("12-345")
      .ProductName("Old board")
      .Build();
}

// Filled(0x00) gives the test column "0000" and "No VBIOS".
std::vector<uint8_t> Filled(uint8_t value) { return std::vector<uint8_t>(kBridgedRomSize, value); }

// ROM contents that hold no option-ROM image.
std::vector<uint8_t> NoBios() {
  std::vector<uint8_t> rom(kBridgedRomSize);
  // Byte i holds i * 13 + 1, so the ROM is neither blank nor zero, and byte 0 is 1 rather than a
  // ROM signature. The read test passes, but no VBIOS is found.
  for (uint32_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 13 + 1);
  return rom;
}

// One simulated machine: the two adapters' ROMs, plus the rows expected from -i and the text
// expected from -ai.
struct ListingCase {
  const char* name;
  AdapterRom first;
  AdapterRom second;
  std::string list;  // -i after the header
  std::string info;  // -ai
};

// The second adapter sits on bus 90 behind the bridge. A Rom without contents is the erased ROM
// that -i reports as "ffff". A Rom given an extra list is the one whose reads differ: it shows
// "fail" and no VBIOS, although it holds the Qupa image. PCIID joins the device id with 1F3C, and
// SSID joins the second Rom argument with 1F3C.
TEST(AdapterListEndToEnd, ListsEveryAdapterWithItsReadTestAndBiosTexts) {
  const std::vector<ListingCase> cases = {
      {"part number, and an erased ROM",
       Rom(0x5460, 0x3000, QupaRom()),
       Rom(0x5B60, 0x3001),
       "   0    01 00 5460 Qel TX03 5460   M25P10/C         20000 pass 113-B1234-001  \n"
       "   1    90 00 5B60 Qel TX03 5B60   M25P10/C         20000 ffff       -\n",
       "Adapter  0    (BN=01, DN=00, PCIID=54601F3C, SSID=30001F3C)\n"
       "    Asic Family        :  Qel TX03 5460  \n"
       "    Flash Type         :  M25P10/C    (128 KB)\n"
       "    Product Name       :  Qel graphic board\n"
       "    Bios Config File   :  C17701.BIN     \n"
       "    Bios P/N           :  113-B1234-001  \n"
       "    Bios Version       :  010.062.000.001\n"
       "    Bios Date          :  2007/01/23 04:05\n\n"
       "Adapter  1    (BN=90, DN=00, PCIID=5B601F3C, SSID=30011F3C)\n"
       "    Asic Family        :  Qel TX03 5B60  \n"
       "    Flash Type         :  M25P10/C    (128 KB)\n"
       "    No VBIOS\n\n"},
      {"zeroed ROM, and a ROM whose reads differ",
       Rom(0x5460, 0x3000, Filled(0x00)),
       Rom(0x5B60, 0x3001, QupaRom(), {0x3FF}),
       "   0    01 00 5460 Qel TX03 5460   M25P10/C         20000 0000       -\n"
       "   1    90 00 5B60 Qel TX03 5B60   M25P10/C         20000 fail       -\n",
       "Adapter  0    (BN=01, DN=00, PCIID=54601F3C, SSID=30001F3C)\n"
       "    Asic Family        :  Qel TX03 5460  \n"
       "    Flash Type         :  M25P10/C    (128 KB)\n"
       "    No VBIOS\n\n"
       "Adapter  1    (BN=90, DN=00, PCIID=5B601F3C, SSID=30011F3C)\n"
       "    Asic Family        :  Qel TX03 5B60  \n"
       "    Flash Type         :  M25P10/C    (128 KB)\n"
       "    No VBIOS\n\n"},
      {"no BIOS image, and a BIOS without a part number",
       Rom(0x5460, 0x3000, NoBios()),
       Rom(0x5B60, 0x3001, LegacyRomWithoutPartNumber()),
       "   0    01 00 5460 Qel TX03 5460   M25P10/C         20000 pass       -\n"
       "   1    90 00 5B60 Qel TX03 5B60   M25P10/C         20000 pass       -\n",
       "Adapter  0    (BN=01, DN=00, PCIID=54601F3C, SSID=30001F3C)\n"
       "    Asic Family        :  Qel TX03 5460  \n"
       "    Flash Type         :  M25P10/C    (128 KB)\n"
       "    No VBIOS\n\n"
       "Adapter  1    (BN=90, DN=00, PCIID=5B601F3C, SSID=30011F3C)\n"
       "    Asic Family        :  Qel TX03 5B60  \n"
       "    Flash Type         :  M25P10/C    (128 KB)\n"
       "    Product Name       :  12-345 Old board\n"
       "    Bios Config File   :  C12345.BIN     \n"
       "    Bios P/N           :  P/N Not Available\n"
       "    Bios Version       :  012.034.000    \n"
       "    Bios Date          :  2005/07/12 10:22\n\n"},
  };
  // SCOPED_TRACE adds the case name to every failure raised inside the loop.
  for (const ListingCase& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    // Each case gets its own directory and machine, and -i and -ai are separate runs on that same
    // machine.
    const auto machine = BridgedAdapters(dir, test.first, test.second);
    const RunResult list = RunVelmoran({"-i"}, dir.path(), machine);
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_EQ(list.output, kListHeader + test.list);
    const RunResult info = RunVelmoran({"-ai"}, dir.path(), machine);
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_EQ(info.output, test.info);
  }
}

// A trailing adapter number limits the output to that one adapter.
TEST(AdapterListEndToEnd, AnAdapterDigitShowsThatAdapterOnly) {
  TempDir dir;
  const auto machine = BridgedAdapters(dir, Rom(0x5460, 0x3000, QupaRom()), Rom(0x5B60, 0x3001));
  RunResult run = RunVelmoran({"-i", "1"}, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kListHeader + "   1    90 00 5B60 Qel TX03 5B60   M25P10/C         20000 ffff       -\n");

  // With -log, the text printed for adapter 0 must also appear in velmoran.log.
  run = RunVelmoran({"-ai", "0", "-log"}, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 0);
  // rfind starting at position 0 can only match at the start, so this checks a prefix.
  EXPECT_EQ(run.output.rfind("Adapter  0 ", 0), 0u) << run.output;
  EXPECT_EQ(run.output.find("Adapter  1"), std::string::npos);
  EXPECT_NE(dir.Read("velmoran.log").find(run.output), std::string::npos);
}

// Adapter 3 does not exist and "x" is not a number. Both runs exit with code 1, and the second
// prints the usage line for the command that was given.
TEST(AdapterListEndToEnd, MissingAdapterAndUsageErrors) {
  TempDir dir;
  const auto machine = BridgedAdapters(dir, Rom(0x5460, 0x3000, QupaRom()), Rom(0x5B60, 0x3001));
  for (const char* command : {"-i", "-ai"}) {
    SCOPED_TRACE(command);
    RunResult run = RunVelmoran({command, "3"}, dir.path(), machine);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "Adapter not found\n");
    run = RunVelmoran({command, "x"}, dir.path(), machine);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, std::string("Format: VELMORAN ") + command + " [adapter num]\n");
  }
}

}  // namespace
