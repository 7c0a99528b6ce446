// The key file of -mb: the four layouts of an entry, which values each
// accepts, the texts in quotes, and the lines refused or passed over.

#include <cstdio>
#include <optional>

#include "ui/UiTest.h"

namespace flash::test {
namespace {

// One key file and what reading it must leave: the return of ReadKeyFile, everything written to
// the console, and for each of the four keys either the value its flag must guard or nullopt.
struct KeyCase {
  const char* name;
  std::string text;
  int result;
  std::string console;
  std::optional<uint16_t> ssid = std::nullopt;  // nothing: the flag is 0
  std::optional<uint16_t> svid = std::nullopt;
  std::optional<std::string> partNumber = std::nullopt;
  std::optional<std::string> bootMessage = std::nullopt;
};

// Attaches its ScriptedUI to the fixture's cmd before each test, so ReadKeyFile stores flags and
// values in cmd, where the checks read them; keys therefore carry from one Read to the next within
// a test.
class KeyFileTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ui.Attach(cmd);
  }

  // Writes the text to keys.txt and reopens it in binary mode, so \r\n line ends reach the parser
  // unchanged, as CarriageReturnLineEnds needs; the file is closed here after ReadKeyFile returns.
  int Read(const std::string& text) {
    WriteFile("keys.txt", text);
    std::FILE* file = std::fopen("keys.txt", "rb");
    const int result = ui.ReadKeyFile(file);
    std::fclose(file);
    return result;
  }

  ScriptedUI ui;
};

class KeyCases : public KeyFileTest, public ::testing::WithParamInterface<KeyCase> {};

// All four keys are checked in every case, so a case that names one key also proves the other
// three flags stayed 0.
TEST_P(KeyCases, FlagsValuesAndMessages) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(Read(c.text), c.result);
  EXPECT_EQ(machine->console, c.console);
  // Folds a flag and its value into one optional: the flag must be exactly 0 or 1, and 1 gives the
  // value while 0 gives nullopt. For ssid = 715B, m_bKeySSID 1 and m_wKeySSID 0x715B give
  // optional(0x715B), equal to the case's .ssid.
  const auto key = [](int16_t flag, auto value) {
    EXPECT_TRUE(flag == 0 || flag == 1);
    return flag == 1 ? std::optional(value) : std::nullopt;
  };
  EXPECT_EQ(key(cmd.m_bKeySSID, cmd.m_wKeySSID), c.ssid);
  EXPECT_EQ(key(cmd.m_bKeySVID, cmd.m_wKeySVID), c.svid);
  // The text fields are read as C strings, so only the characters before the first NUL are
  // compared.
  EXPECT_EQ(key(cmd.m_bKeyPartNumber, std::string(cmd.m_szKeyPartNumber)), c.partNumber);
  EXPECT_EQ(key(cmd.m_bKeyBootMsg, std::string(cmd.m_szKeyBootMsg)), c.bootMessage);
}

// With one space and 26 'b's, kLong makes a joined text of 100 + 1 + 26 = 127 characters, which is
// accepted; 27 'b's make 128, which is refused.
const std::string kLong(100, 'a');

// The last argument names each instance after its case, so the names must stay unique and be made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    KeyFile, KeyCases,
    ::testing::Values(
        KeyCase{
            .name = "HelpExample",
            .text = "ssid = 715B\nsvid = 7C5E\nbiospn = \"113-xxxxxx-xx\"\nbootmsg = \"Qel graphic board\"\n",
            .result = 0,
            .console = "",
            .ssid = 0x715B,
            .svid = 0x7C5E,
            .partNumber = "113-xxxxxx-xx",
            .bootMessage = "Qel graphic board"},
        // Spaced layout: four digits, not zero.
        KeyCase{.name = "SpacedZeroRefused",
                .text = "ssid = 0000\n",
                .result = 1,
                .console = "Invalid ssid entry provided, Line 1.\n"},
        KeyCase{.name = "SpacedShortRefused",
                .text = "svid = 15B\n",
                .result = 1,
                .console = "Invalid svid entry provided, Line 1.\n"},
        // Joined layouts refuse only a zero that is not four digits long.
        KeyCase{.name = "JoinedZeroOfFourDigits",
                .text = "ssid=0000\n",
                .result = 0,
                .console = "",
                .ssid = 0x0000},
        KeyCase{.name = "EqualsJoinedToTheValue",
                .text = "ssid =0000\n",
                .result = 0,
                .console = "",
                .ssid = 0x0000},
        KeyCase{.name = "JoinedShortValue", .text = "ssid=15B\n", .result = 0, .console = "", .ssid = 0x015B},
        KeyCase{.name = "EqualsJoinedToTheKey",
                .text = "SVID= 0x7c5e\n",
                .result = 0,
                .console = "",
                .svid = 0x7C5E},
        KeyCase{.name = "JoinedZeroTooShort",
                .text = "ssid=0\n",
                .result = 1,
                .console = "Invalid ssid entry provided, Line 1.\n"},
        KeyCase{.name = "ExtraTokenRefusesAndClearsTheFlag",
                .text = "ssid = 1234\nssid = 715B 1\n",
                .result = 1,
                .console = "Invalid ssid entry provided, Line 2.\n"},
        KeyCase{.name = "KeyAloneRefused",
                .text = "\nbootmsg\n",
                .result = 1,
                .console = "Invalid Boot Message entry provided, Line 2.\n"},
        KeyCase{.name = "LinesWithoutEqualsOrWithLongerKeysPassedOver",
                .text = "ssid 715B\nssidx = 1\nbiospn=113-xx\n",
                .result = 0,
                .console = ""},
        KeyCase{.name = "UnknownKey",
                .text = "\n\nfoo = 1\nssid = 715B\n",
                .result = 1,
                .console = "Invalid entry provided, Line 3.\n",
                .ssid = 0x715B},
        KeyCase{.name = "QuotedTextInPiecesIsJoined",
                .text = "biospn =\"113-B1 001\"\nbootmsg=\"Hello big world\"\n",
                .result = 0,
                .console = "",
                .partNumber = "113-B1 001",
                .bootMessage = "Hello big world"},
        KeyCase{.name = "QuotedTextInOnePiece",
                .text = "biospn=\"113-B1234-001\"\n",
                .result = 0,
                .console = "",
                .partNumber = "113-B1234-001"},
        KeyCase{.name = "EqualsWithoutValueRefused",
                .text = "biospn =\n",
                .result = 1,
                .console = "Invalid BIOS Part Number entry provided, Line 1.\n"},
        KeyCase{.name = "QuoteNeverClosedRefused",
                .text = "bootmsg =\"no end\n",
                .result = 1,
                .console = "Invalid Boot Message entry provided, Line 1.\n"},
        KeyCase{.name = "SeparateQuoteNeverClosedRefused",
                .text = "biospn = \"113-B1\"\nbootmsg = \"abc\n",
                .result = 1,
                .console = "Invalid Boot Message entry provided, Line 2.\n",
                .partNumber = "113-B1"},
        KeyCase{.name = "QuoteNeverClosedAfterJoinedEqualsRefused",
                .text = "bootmsg= \"abc\n",
                .result = 1,
                .console = "Invalid Boot Message entry provided, Line 1.\n"},
        KeyCase{.name = "SecondEntryWins",
                .text = "biospn = \"first\"\nbiospn = \"second\"\n",
                .result = 0,
                .console = "",
                .partNumber = "second"},
        KeyCase{.name = "CarriageReturnLineEnds",
                .text = "ssid = 715B\r\nbootmsg=\"a b\"\r\n",
                .result = 0,
                .console = "",
                .ssid = 0x715B,
                .bootMessage = "a b"},
        // A joined text must fit its 127 characters.
        KeyCase{.name = "JoinedTextFillsItsField",
                .text = "bootmsg=\"" + kLong + " " + std::string(26, 'b') + "\"\n",
                .result = 0,
                .console = "",
                .bootMessage = kLong + " " + std::string(26, 'b')},
        KeyCase{.name = "JoinedTextTooLongRefused",
                .text = "bootmsg=\"" + kLong + " " + std::string(27, 'b') + "\"\n",
                .result = 1,
                .console = "Invalid Boot Message entry provided, Line 1.\n"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Two files are read into the same cmd: the second refuses its spaced zero svid, which clears the
// svid flag, still takes biospn on the next line, and leaves ssid as the first file set it.
TEST_F(KeyFileTest, KeysOfAnEarlierFileStayUntilSetOrRefused) {
  EXPECT_EQ(Read("ssid = 715B\nsvid = 7C5E\n"), 0);
  EXPECT_EQ(Read("svid = 0000\nbiospn = \"113\"\n"), 1);
  EXPECT_EQ(cmd.m_bKeySSID, 1);
  EXPECT_EQ(cmd.m_wKeySSID, 0x715B);
  EXPECT_EQ(cmd.m_bKeySVID, 0);
  EXPECT_EQ(cmd.m_bKeyPartNumber, 1);
}

}  // namespace
}  // namespace flash::test
