// -mi and -mb as a user runs them: the real program on a simulated board
// whose BIOS sits in an SPI flash. Each edit is checked against the ROM the
// machine keeps afterwards, byte for byte: the expected ROM is the image
// the builder makes with the new fields, sums and CRC included.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/RunVelmoran.h"
#include "support/SerialRomBoard.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/ImageSums.h"

using namespace testing_support;
using tools::BiosImageBuilder;
using tools::ImageLayout;
using tools::SubsystemCopyForm;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t k14BitChip = 0x5460;

BiosImageBuilder Image(ImageLayout layout = ImageLayout::Qupa) {
  BiosImageBuilder builder(layout);
  builder.ImageSize(kSerialRomSize);
  return builder;
}

// The image sums as velmoran must leave them: the BIOS sums to 0 and a Qupa
// image's CRC covers it with the CRC field and the checksum byte at 0.
void ExpectSumsRight(const Bytes& rom, bool qupa) {
  const uint32_t bios = rom[2] * 512u;
  EXPECT_EQ(tools::Sum8(rom, bios), 0);
  if (!qupa) return;
  constexpr uint32_t kCrc = BiosImageBuilder::kQupaCrcOffset;
  Bytes zeroed = rom;
  std::fill_n(zeroed.begin() + kCrc, 4, 0);
  zeroed[0x21] = 0;
  const uint32_t stored = rom[kCrc] | rom[kCrc + 1] << 8 | rom[kCrc + 2] << 16 | uint32_t{rom[kCrc + 3]} << 24;
  EXPECT_EQ(tools::QupaCrc(zeroed, bios), stored);
}

class FieldEditsEndToEnd : public ::testing::Test {
 protected:
  void Board(Bytes rom, uint16_t device = 0x4E50, uint16_t configSsid = 0x3000) {
    machine = WriteSerialRomBoard(dir, {.device = device, .ssid = configSsid, .rom = std::move(rom)});
  }
  RunResult Run(const std::vector<std::string>& args) { return RunVelmoran(args, dir.path(), machine); }
  Bytes Rom() { return SerialRomContents(dir); }

  TempDir dir;
  std::filesystem::path machine;
};

constexpr const char* kProgrammed = "10000/10000h bytes programmed\n10000/10000h bytes verified\n";
constexpr const char* kFlashType = "Flash type: M25P05/C\n";

// -mi shows the IDs, sets them, and shows the new ones, for each form of the
// image copy. One case programs the ROM once, so the cases run apart.
struct FormCase {
  const char* name;
  ImageLayout layout;
  SubsystemCopyForm form;
  uint16_t configSsid;  // the adapter's own subsystem ID
};

class ModifySsidForms : public FieldEditsEndToEnd, public ::testing::WithParamInterface<FormCase> {};

TEST_P(ModifySsidForms, ShowSetAndShowAgain) {
  const FormCase& test = GetParam();
  const Bytes before = Image(test.layout).SubsystemCopy(test.form).Build();
  Board(before, 0x4E50, test.configSsid);

  RunResult run = Run({"-mi", "0"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kFlashType) + "ROM ssid = 30001F3C\n");
  EXPECT_EQ(Rom(), before);

  run = Run({"-mi", "0", "1234ABCD"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kFlashType) + "old ROM ssid = 30001F3C\nnew ROM ssid = 1234ABCD\n" + kProgrammed);
  const Bytes after = Rom();
  EXPECT_EQ(after, Image(test.layout).SubsystemCopy(test.form).SubsystemIds(0x1234, 0xABCD).Build());
  ExpectSumsRight(after, test.layout == ImageLayout::Qupa);

  EXPECT_EQ(Run({"-mi", "0"}).output, std::string(kFlashType) + "ROM ssid = 1234ABCD\n");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ModifySsidForms,
    ::testing::Values(FormCase{"A", ImageLayout::Qupa, SubsystemCopyForm::A, 0x3000},
                      FormCase{"B", ImageLayout::Qupa, SubsystemCopyForm::B, 0x3000},
                      FormCase{"C", ImageLayout::Qupa, SubsystemCopyForm::C, 0x3000},
                      FormCase{"D", ImageLayout::Qupa, SubsystemCopyForm::D, 0x3000},
                      FormCase{"LegacyA", ImageLayout::Legacy, SubsystemCopyForm::A, 0x3000},
                      // Found through the ROM header when the adapter's own IDs differ.
                      FormCase{"LegacyCThroughTheHeader", ImageLayout::Legacy, SubsystemCopyForm::C, 0x7777}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST_F(FieldEditsEndToEnd, ModifySsidOnA14BitChipKeepsBits30And31) {
  // Bits 30-31 of the dword at 0x76 belong to something else on these chips.
  const Bytes before = Image().Patch(0x79, {0xF0}).Build();
  Board(before, k14BitChip);
  RunResult run = Run({"-mi", "0"});
  EXPECT_EQ(run.output, std::string(kFlashType) + "ROM ssid = 30001F3C\n");

  // An ID that needs 16 bits would spill into them: refused, ROM unchanged.
  run = Run({"-mi", "0", "4000ABCD", "-nw"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output.substr(0, 39), "This BIOS Does Not Support 16bit SSID.\n");
  EXPECT_EQ(Rom(), before);

  run = Run({"-mi", "0", "3FFFABCD"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Rom(), Image().SubsystemIds(0x3FFF, 0xABCD).Patch(0x79, {0xFF}).Build());
}

TEST_F(FieldEditsEndToEnd, ModifySsidRefusals) {
  struct Case {
    const char* name;
    Bytes rom;
    std::vector<std::string> args;
    std::string output;
  };
  Bytes badSum = Image().Build();
  badSum[0x30] ^= 0x01;
  const std::vector<Case> cases = {
      {"not hexadecimal", Image().Build(), {"-mi", "0", "12G4ABCD"}, "Format: VELMORAN -mi <adapter num> [ssid]\n"},
      {"more than 32 bits", Image().Build(), {"-mi", "0", "123456789"}, "Format: VELMORAN -mi <adapter num> [ssid]\n"},
      {"no adapter number", Image().Build(), {"-mi", "x"}, "Format: VELMORAN -mi <adapter num> [ssid]\n"},
      {"no copy of the IDs", Image().SubsystemCopy(SubsystemCopyForm::None).Build(), {"-mi", "0", "1234ABCD"},
       "ROM ssid not found\n"},
      {"bad checksum", badSum, {"-mi", "0", "1234ABCD"}, "Invalid PC BIOS image\n"},
      {"no such adapter", Image().Build(), {"-mi", "4", "1234ABCD"}, "Adapter not found\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board(test.rom);
    const RunResult run = Run(test.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output.substr(0, test.output.size()), test.output);
    EXPECT_EQ(Rom(), test.rom);
  }
}

TEST_F(FieldEditsEndToEnd, ModifySsidReportsABitThatDoesNotProgram) {
  const Bytes before = Image().Build();
  machine = WriteSerialRomBoard(
      dir, {.rom = before, .faults = R"({"unprogrammable": [{"address": "0x76", "mask": "0x01"}]})"});
  const RunResult run = Run({"-mi", "0", "1234ABCC", "-nw"});
  EXPECT_EQ(run.exit_code, 1);
  const std::string expected = std::string(kFlashType) +
                               "old ROM ssid = 30001F3C\nnew ROM ssid = 1234ABCC\n"
                               "Write fail at 00076\n76/10000h bytes programmed\n";
  EXPECT_EQ(run.output.substr(0, expected.size()), expected);
}

// The builder's part number "113-A1234-101" (13 characters) followed by 4
// NUL bytes: a place of 17, of which the last byte stays NUL.
BiosImageBuilder PartNumberOf17() { return Image().PartNumberPadding(3); }

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_F(FieldEditsEndToEnd, ModifyBiosRefusesWhatDoesNotFitAndChangesNothing) {
  struct Case {
    const char* name;
    Bytes rom;
    uint16_t device;
    std::string key;
    std::string output;
  };
  const std::string refusedAfterRead = "0/10000h bytes programmed\n";
  const std::vector<Case> cases = {
      {"Qupa part number of 17", PartNumberOf17().Build(), 0x4E50, "biospn = \"113-B1234-1010000\"\n",
       "Invaild BIOS Part Number Provided.\nLength of BIOS Part Number TOO Long.\n" + refusedAfterRead},
      {"boot message as long as its line", Image().Build(), 0x4E50, "bootmsg = \"123456789012345678901234\"\n",
       "Invaild BIOS Boot Message Provided.\nLength of BIOS Boot Message TOO Long.\n" + refusedAfterRead},
      {"both too long", PartNumberOf17().Build(), 0x4E50,
       "biospn = \"113-B1234-10100000\"\nbootmsg = \"1234567890123456789012345\"\n",
       "Invaild BIOS Part Number & Boot Message Provided.\nLength of BIOS Part Number & Boot Message TOO Long.\n" +
           refusedAfterRead},
      // The legacy place is the whole part-number line, 38 characters.
      {"legacy part number of 39", Image(ImageLayout::Legacy).Build(), 0x4E50,
       "biospn = \"113-B1234-101 0123456789012345678901234\"\n",
       "Invaild BIOS Part Number Provided.\nLength of BIOS Part Number TOO Long.\n" + refusedAfterRead},
      {"legacy boot message", Image(ImageLayout::Legacy).Build(), 0x4E50, "bootmsg = \"Hello\"\n",
       "Modify Boot Up Message Option Is Not Currently Availiable\nFor This Video BIOS.\n" + refusedAfterRead},
      {"16-bit SSID on a 14-bit chip", Image().Build(), k14BitChip, "ssid = 4000\n",
       "This BIOS Does Not Support 16bit SSID.\n" + refusedAfterRead},
      {"refused key entry", Image().Build(), 0x4E50, "svid = 1F3D\nssid = 0000\n",
       "Invalid ssid entry provided, Line 2.\n"},
      {"no ROM ssid", Image().SubsystemCopy(SubsystemCopyForm::None).Build(), 0x4E50, "svid = 1F3D\n",
       "ROM ssid not found\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board(test.rom, test.device);
    dir.Write("key.txt", test.key);
    const RunResult run = Run({"-mb", "0", "key.txt", "-nw"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output.substr(0, test.output.size()), test.output);
    EXPECT_NE(run.output.find("ERROR "), std::string::npos);
    EXPECT_EQ(Rom(), test.rom);
  }

  const RunResult run = Run({"-mb", "0", "absent.txt", "-nw"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output.substr(0, 26), "File absent.txt not found.");
}

TEST_F(FieldEditsEndToEnd, ModifyBiosSetsOnlyTheSsidOfALegacyImage) {
  Board(Image(ImageLayout::Legacy).Build());
  dir.Write("key.txt", "ssid = 1234\n");
  const RunResult run = Run({"-mb", "0", "key.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kFlashType) + "Old ROM ssid = 3000\nNew ROM ssid = 1234\n" + kProgrammed);
  const Bytes after = Rom();
  EXPECT_EQ(after, Image(ImageLayout::Legacy).SubsystemIds(0x1234, 0x1F3C).Build());
  ExpectSumsRight(after, false);
}

TEST_F(FieldEditsEndToEnd, ModifyBiosFillsAQupaPartNumberPlaceToItsLastByte) {
  Board(PartNumberOf17().Build());
  dir.Write("key.txt", "biospn = \"113-B1234-101000\"\r\nsvid=1F3D\r\n");  // 16 characters
  const RunResult run = Run({"-mb", "0", "key.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kFlashType) +
                            "Old ROM svid = 1F3C\nNew ROM svid = 1F3D\n"
                            "Old P/N: 113-A1234-101\nNew P/N: 113-B1234-101000\n" +
                            kProgrammed);
  Bytes text = Text("113-B1234-101000");
  text.push_back(0);
  const Bytes after = Rom();
  EXPECT_EQ(after, PartNumberOf17().SubsystemIds(0x3000, 0x1F3D).Patch(0xA0, text).Build());
  ExpectSumsRight(after, true);
}

TEST_F(FieldEditsEndToEnd, ModifyBiosWritesAShortPartNumberAndABootMessageWithBlanks) {
  // The boot-up message line is the product name between CR LF pairs.
  Board(PartNumberOf17().ProductName("Velmoran  Board  Rev 2").Build());
  dir.Write("key.txt", "biospn = \"113-B98765\"\nbootmsg = \"Qel Graphics\"\n");
  const RunResult run = Run({"-mb", "0", "key.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kFlashType) +
                            "Old P/N: 113-A1234-101\nNew P/N: 113-B98765\n"
                            "Old ROM Boot Up Message = Velmoran\n"  // cut at the first pair of blanks
                            "New ROM Boot Up Message = Qel Graphics\n" +
                            kProgrammed);
  Bytes text = Text("113-B98765      ");  // 10 characters and 6 blanks
  text.push_back(0);
  const Bytes after = Rom();
  EXPECT_EQ(after, PartNumberOf17().ProductName("Qel Graphics          ").Patch(0xA0, text).Build());
  ExpectSumsRight(after, true);
}

TEST_F(FieldEditsEndToEnd, ModifyBiosOverwritesTheWholeLegacyPartNumberLine) {
  Board(Image(ImageLayout::Legacy).Build());
  dir.Write("key.txt", "biospn = \"113-B5555-202\"\n");
  const RunResult run = Run({"-mb", "0", "key.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            std::string(kFlashType) + "Old P/N: 113-A1234-101\nNew P/N: 113-B5555-202\n" + kProgrammed);
  // The part number and the product name after it become the new number
  // and blanks, to the line's 38 characters.
  const Bytes after = Rom();
  const std::string line = "113-B5555-202" + std::string(25, ' ');
  EXPECT_EQ(after, Image(ImageLayout::Legacy).ProductName("").PartNumber(line).Build());
  ExpectSumsRight(after, false);
}

}  // namespace
