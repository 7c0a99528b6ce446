// Reading SiI1930 firmware from Intel-HEX text: where records land, what is
// skipped, how long the image is, and the records that are refused.

#include <cstdio>
#include <vector>

#include "tools/IntelHexBuilder.h"
#include "ui/UiTest.h"

namespace flash::test {
namespace {

using tools::IntelHexBuilder;
using Bytes = std::vector<uint8_t>;

class HexUI : public ScriptedUI {
 public:
  using CFlashUI::m_nFileSize;
  using CFlashUI::m_nInFileSize;
  using CFlashUI::m_pFileBuf;
};

class IntelHexTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ui.Attach(cmd);
  }

  // Loads text as a firmware file; the stream is closed afterwards unless
  // the loader closed it.
  uint16_t Load(const std::string& text) {
    WriteFile("fw.hex", text);
    std::FILE* file = std::fopen("fw.hex", "rb");
    const uint16_t length = ui.LoadHexFile(file);
    if (!text.empty()) std::fclose(file);
    return length;
  }

  uint8_t At(uint32_t address) const { return ui.m_pFileBuf[address]; }

  HexUI ui;
};

Bytes Pattern(size_t size, uint8_t first) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

struct HexCase {
  const char* name;
  std::string text;
  uint16_t length;
  std::string console;
};

class HexCases : public IntelHexTest, public ::testing::WithParamInterface<HexCase> {};

TEST_P(HexCases, LengthAndMessages) {
  const HexCase& c = GetParam();
  EXPECT_EQ(Load(c.text), c.length);
  EXPECT_EQ(machine->console, c.console);
}

const Bytes kHead = {0x11, 0x22, 0x33};

INSTANTIATE_TEST_SUITE_P(
    IntelHex, HexCases,
    ::testing::Values(
        HexCase{"SixteenBytesAtTheTopAreSkipped",
                IntelHexBuilder().Data(0, kHead).Data(0x3FF0, Pattern(16, 1)).EndOfFile().Build(), 3,
                "Data record skipped at     3FF0\n"},
        HexCase{"SkipInSegmentModeNamesTheSegment",
                IntelHexBuilder().Segment(0).Data(0, kHead).Data(0x3FF8, Pattern(8, 1)).EndOfFile().Build(), 3,
                "Data record skipped at    0:3FF8\n"},
        // An extended address moves the records after it; one that lands
        // outside the firmware space refuses the file.
        HexCase{"ExtendedAddressesMoveData",
                IntelHexBuilder()
                    .Segment(0x0100)
                    .Data(0x10, kHead)
                    .Linear(0)
                    .Data(0, kHead)
                    .EndOfFile()
                    .Build(),
                0x1013, ""},
        HexCase{"SegmentPlacesDataOutsideTheFirmware",
                IntelHexBuilder().Data(0, kHead).Segment(0x1000).Data(0, kHead).EndOfFile().Build(), 0,
                "Line 3: data record at 10000 lies outside the firmware area.\n"},
        HexCase{"LinearAddressPlacesDataOutsideTheFirmware",
                IntelHexBuilder().Linear(0x0001).Data(0, kHead).EndOfFile().Build(), 0,
                "Line 2: data record at 10000 lies outside the firmware area.\n"},
        HexCase{"SegmentPlacesDataAcrossTheTop",
                IntelHexBuilder().Segment(0x03FF).Data(0, Pattern(16, 1)).EndOfFile().Build(), 0,
                "Line 2: data record at 3FF0 lies outside the firmware area.\n"},
        // 15 bytes at 0x3FF0 are stored, but the image ends at its last
        // non-zero byte below 0x3F00.
        HexCase{"FifteenBytesAtTheTopAreStoredButCut",
                IntelHexBuilder().Data(0, kHead).Data(0x3FF0, Pattern(15, 1)).EndOfFile().Build(), 3, ""},
        HexCase{"ShortLinesAndOtherTypesArePassedOver",
                IntelHexBuilder()
                    .Line("")
                    .Line(":0000")
                    .Record(0x03, 0, Bytes{1, 2, 3, 4})
                    .Data(0, kHead)
                    .EndOfFile()
                    .Build(),
                3, ""},
        HexCase{"CutShortWithoutEndOfFileRecord", IntelHexBuilder().Data(0, kHead).Build(), 0,
                "No end-of-file record in firmware file.\n"},
        HexCase{"EmptyFile", "", 0, ""},
        HexCase{"NoDataRecord", IntelHexBuilder().Segment(0).EndOfFile().Build(), 0,
                "No data record in firmware file.\n"},
        HexCase{"OnlyEmptyOrSkippedDataRecords",
                IntelHexBuilder().Record(0, 0, {}).Data(0x3FF0, Pattern(16, 1)).Build(), 0,
                "Data record skipped at     3FF0\nNo data record in firmware file.\n"},
        HexCase{"BinaryFileIsNoFirmware", std::string("\x55\xAA\x40\xE9\x00\x00 text\n", 12), 0,
                "No data record in firmware file.\n"},
        HexCase{"WrongChecksum", IntelHexBuilder().Data(0, kHead).Line(":03000300445566FF").Build(), 0,
                "Line 2: record checksum error.\n"},
        HexCase{"NonHexadecimalRecord", IntelHexBuilder().Line(":0300000011G23391").Build(), 0,
                "Line 1: record checksum error.\n"},
        HexCase{"DataRunsPastTheLine", IntelHexBuilder().Line(":10000000112233").Build(), 0,
                "Line 1: record data runs past the end of the line.\n"}),
    [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

TEST_F(IntelHexTest, FullImageKeepsEveryByteBelow3F00) {
  Bytes image = Pattern(0x3F00, 1);
  image[0x3EFF] = 0x5A;
  image[0x100] = 0;
  EXPECT_EQ(Load(IntelHexBuilder().RecordSize(32).Data(0, image).EndOfFile().Build()), 0x3F00);
  EXPECT_EQ(ui.m_nFileSize, ReadFile("fw.hex")->size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), ui.m_pFileBuf.get()));
  EXPECT_EQ(At(0x3F00), 0);

  // Trailing zero bytes of a long image are dropped.
  image[0x3EFF] = 0;
  image[0x3EFE] = 0;
  EXPECT_EQ(Load(IntelHexBuilder().Data(0, image).EndOfFile().Build()), 0x3EFE);
}

TEST_F(IntelHexTest, LaterRecordsWin) {
  // CR LF line ends read like LF.
  const std::string text = IntelHexBuilder()
                               .LineEnd("\r\n")
                               .Data(0, Bytes{1, 2, 3})
                               .Data(1, Bytes{9})
                               .Data(8, Bytes{7})
                               .EndOfFile()
                               .Build();
  EXPECT_EQ(Load(text), 9);
  EXPECT_EQ((Bytes{At(0), At(1), At(2), At(3), At(8)}), (Bytes{1, 9, 3, 0, 7}));
}

// Data after the end-of-file record is no part of the firmware: the file is
// refused, as two files run together would be.
TEST_F(IntelHexTest, DataAfterTheEndOfFileRecordIsRefused) {
  const std::string text =
      IntelHexBuilder().Data(0, Bytes{1, 2, 3}).EndOfFile().Data(1, Bytes{9}).EndOfFile().Build();
  EXPECT_EQ(Load(text), 0);
  EXPECT_EQ(machine->console, "Line 3: data record after the end-of-file record.\n");
}

TEST_F(IntelHexTest, StoredImageEndsWhereThePackageSaysItDoes) {
  // Two stored images back to back in a program file: the reader takes the
  // first only, from the position it is given.
  const std::string first = IntelHexBuilder().Data(0, Bytes{0xAA}).EndOfFile().Build();
  const std::string second = IntelHexBuilder().Data(0x10, Bytes{0xBB}).EndOfFile().Build();
  const std::string program(100, '\x90');
  WriteFile("program", program + first + second);
  std::FILE* file = std::fopen("program", "rb");
  std::fseek(file, static_cast<long>(program.size()), SEEK_SET);
  ui.m_nInFileSize = static_cast<uint32_t>(first.size());
  EXPECT_EQ(ui.LoadHexFile(file), 1);
  std::fclose(file);
  EXPECT_EQ(At(0), 0xAA);
  EXPECT_EQ(At(0x10), 0);
  EXPECT_EQ(ui.m_nFileSize, first.size());
}

}  // namespace
}  // namespace flash::test
