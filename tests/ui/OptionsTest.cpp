// The option parser: which words are options, what they set, and what is
// left for the dispatcher.

#include <functional>

#include "ui/UiTest.h"

namespace flash::test {
namespace {

// Only adds a ScriptedUI; each test attaches it itself, AppliesAndRemovesOptions to a new command
// per case and the others to the fixture's cmd.
class OptionsTest : public UiTest {
 protected:
  ScriptedUI ui;
};

// The families that detection leaves alone, in list order.
std::vector<uint32_t> Excluded(CFlashCmd& cmd) {
  // Only the first count entries of codes are in use, so the range stops there.
  const auto& list = cmd.Engine().m_ExcludedFamilies;
  return {list.codes.begin(), list.codes.begin() + list.count};
}

// The words after argument 0, the words ParseOptions must leave after argument 0, and a check of
// the fields those words set.
struct OptionCase {
  std::vector<std::string> words;
  std::vector<std::string> left;
  std::function<void(CFlashCmd&)> check;
};

TEST_F(OptionsTest, AppliesAndRemovesOptions) {
  using V = std::vector<std::string>;
  using Families = std::vector<uint32_t>;
  // The numbers show the base of each field: -padevid=10000 is refused as past 16 bits, so it
  // reads hex, while -retries=65535 gives 0xFFFF, so it reads decimal. -SIIRESET=7 is taken
  // whatever its case, but only with =, while -padevid takes : too. -ddc adds no family and keeps
  // those of -tx03+ in either order.
  const std::vector<OptionCase> cases = {
      {{"-p", "0", "-f", "a.rom"}, {"-p", "0", "a.rom"}, [](auto& c) { EXPECT_EQ(c.m_bForce, 1); }},
      // Options match case-sensitively; these stay for the dispatcher.
      {{"-P", "-Log", "-F"}, {"-P", "-Log", "-F"}, [](auto& c) { EXPECT_EQ(c.m_bForce, 0); }},
      {{"-SIIRESET=7"}, {}, [](auto& c) { EXPECT_EQ(c.Engine().m_nSiIResetGpio, 7); }},
      {{"-siireset:7"}, {"-siireset:7"}, [](auto& c) { EXPECT_EQ(c.Engine().m_nSiIResetGpio, -1); }},
      {{"-siireset"}, {"-siireset"}, [](auto& c) { EXPECT_EQ(c.Engine().m_nSiIResetGpio, -1); }},
      // A value past its 16-bit field, or negative, is refused: the field
      // keeps what it held.
      {{"-siiuprog=70000"}, {}, [](auto& c) { EXPECT_EQ(c.Engine().m_nSiIUprogGpio, -1); }},
      {{"-retries=2", "-retries=-1"}, {}, [](auto& c) { EXPECT_EQ(c.m_nRetries, 2); }},
      {{"-padevid=10000"}, {}, [](auto& c) { EXPECT_EQ(c.m_wPADeviceID, 0xFFFF); }},
      {{"-retries=65535"}, {}, [](auto& c) { EXPECT_EQ(c.m_nRetries, 0xFFFF); }},
      {{"-padevid=715B"}, {}, [](auto& c) { EXPECT_EQ(c.m_wPADeviceID, 0x715B); }},
      {{"-padevid:715B"}, {}, [](auto& c) { EXPECT_EQ(c.m_wPADeviceID, 0x715B); }},
      {{"-padevid=0x715B"}, {}, [](auto& c) { EXPECT_EQ(c.m_wPADeviceID, 0x715B); }},
      {{"-passid=zz", "-pasvid= 1a2b"}, {}, [](auto& c) {
         // After zz the field is 0, and the space after = is passed over before 1a2b is read.
         EXPECT_EQ(c.m_wPASSID, 0);
         EXPECT_EQ(c.m_wPASVID, 0x1A2B);
       }},
      {{"-retries=3", "-retries=5"}, {}, [](auto& c) { EXPECT_EQ(c.m_nRetries, 5); }},
      // A bare prefix reads the next word, as the stored words of a package
      // do, and leaves it; with nothing after it the value is 0.
      {{"-retries", "3"}, {"3"}, [](auto& c) { EXPECT_EQ(c.m_nRetries, 3); }},
      {{"-p", "-retries"}, {"-p"}, [](auto& c) { EXPECT_EQ(c.m_nRetries, 0); }},
      {{"-pavbpn=113-ABCDEFGHIJKLMNOP"}, {}, [](auto& c) {
         // A text longer than its field is cut, not refused as an out-of-range number is.
         EXPECT_STREQ(c.m_szPAPartNumber, "113-ABCDEFGHIJKL");  // 16 characters
       }},
      {{"-tx03+", "-ddc"}, {}, [](auto& c) { EXPECT_EQ(Excluded(c), (Families{0, 1, 2, 3})); }},
      {{"-ddc", "-tx03+"}, {}, [](auto& c) { EXPECT_EQ(Excluded(c), (Families{0, 1, 2, 3})); }},
      {{"-ddc"}, {}, [](auto& c) { EXPECT_TRUE(Excluded(c).empty()); }},
      {{"-f", "-v", "-f", "0"}, {"-v", "0"}, [](auto& c) { EXPECT_EQ(c.m_bForce, 1); }},
      {{"-atmel", "-fa", "-fp"}, {}, [](auto& c) {
         // m_bCheckSSID stays 1, its value after the per-command reset, so none of these three
         // words clears it.
         EXPECT_EQ(c.m_bForceAtmel, 1);
         EXPECT_EQ(c.Engine().m_bScanOverride, 1);
         EXPECT_EQ(c.m_bCheckSame, 0);
         EXPECT_EQ(c.m_bCheckPartNumber, 0);
         EXPECT_EQ(c.m_bCheckSSID, 1);
       }},
  };
  for (const OptionCase& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.words));
    // A new command for each case, so no case sees what an earlier one set.
    CFlashCmd fresh(nullptr, 0);
    ui.Attach(fresh);
    std::vector<std::string> words = test.words;
    words.insert(words.begin(), "velmoran");
    Words line(words);
    // ParseOptions moves the words it keeps to the front of argv and returns their count with
    // argument 0; for velmoran -p 0 -f a.rom it returns 4, leaving -p 0 a.rom in argv[1] to
    // argv[3].
    const int left = ui.ParseOptions(line.argc(), line.argv());
    EXPECT_EQ(V(line.argv() + 1, line.argv() + left), test.left);
    test.check(fresh);
  }
}

// A refused value leaves a pointer to its whole word in m_pBadOptionWord; a later parse with no
// refusal sets it back to nullptr.
TEST_F(OptionsTest, RefusedValueNamesItsWordUntilTheNextCommand) {
  ui.Attach(cmd);
  Words first({"velmoran", "-p", "-siireset=99999", "-retries=1"});
  ui.ParseOptions(first.argc(), first.argv());
  ASSERT_NE(ui.m_pBadOptionWord, nullptr);
  EXPECT_STREQ(ui.m_pBadOptionWord, "-siireset=99999");
  Words second({"velmoran", "-i", "-siireset=7"});
  ui.ParseOptions(second.argc(), second.argv());
  EXPECT_EQ(ui.m_pBadOptionWord, nullptr);
}

// Argument 0 here is an option word and stays, while each of the other words is consumed, so the
// count left is 1.
TEST_F(OptionsTest, EveryOptionWordIsRecognisedAndArgumentZeroKept) {
  Words line({"-ps", "-nw", "-reboot", "-d", "-f", "-sst", "-st", "-atmel", "-newbios", "-nopci",
              "-pcionly", "-agp", "-noagp", "-pcie", "-nopcie", "-pci", "-noremap", "-tx03+",
              "-si2c", "-siireset=1", "-siiuprog=2", "-scansii", "-log", "-logappend", "-ddc",
              "-swspi", "-noaper", "-alignreg", "-fa", "-fm", "-fs", "-fp", "-padevid=1",
              "-passid=2", "-excl_memtrain_dtable", "-pasvid=3", "-pavbpn=113", "-retries=4",
              "-suppress", "-VASK"});
  ui.Attach(cmd);
  EXPECT_EQ(ui.ParseOptions(line.argc(), line.argv()), 1);
  EXPECT_STREQ(line.argv()[0], "-ps");  // argument 0 is never examined
}

// The first line sets per-command switches and lasting settings alike; after a second line of only
// -i, which stays and gives 2, the switches hold their defaults and the settings remain.
TEST_F(OptionsTest, PerCommandSwitchesAreResetAndTheRestKept) {
  ui.Attach(cmd);
  Words first({"velmoran", "-f", "-ps", "-nw", "-reboot", "-noremap", "-pcie", "-VASK", "-fs",
               "-padevid=1", "-retries=2", "-pavbpn=113-X", "-ddc", "-siireset=5", "-log"});
  ui.ParseOptions(first.argc(), first.argv());
  Words second({"velmoran", "-i"});
  EXPECT_EQ(ui.ParseOptions(second.argc(), second.argv()), 2);

  EXPECT_EQ(cmd.m_bForce, 0);
  EXPECT_EQ(cmd.m_bCheckSSID, 1);
  EXPECT_EQ(cmd.m_wPADeviceID, 0xFFFF);
  EXPECT_EQ(cmd.m_nRetries, 0);
  EXPECT_EQ(ui.m_bResultFile, 0);
  EXPECT_EQ(ui.m_bNoWait, 0);
  EXPECT_EQ(ui.m_bReboot, 0);
  EXPECT_EQ(ui.m_bLog, 0);
  EXPECT_EQ(cmd.Engine().m_bRemap, 1);
  EXPECT_EQ(cmd.Engine().m_bPCIE, 0);
  EXPECT_EQ(cmd.Engine().m_bVaskVendor, 0);
  // Kept from one command to the next.
  EXPECT_STREQ(cmd.m_szPAPartNumber, "113-X");
  // The list is empty because -ddc adds no family, so this check shows neither a reset nor a kept
  // value.
  EXPECT_TRUE(Excluded(cmd).empty());
  EXPECT_EQ(cmd.Engine().m_nSiIResetGpio, 5);
  // The log file stays open even though m_bLog is back to 0.
  EXPECT_NE(ui.m_pLogFile, nullptr);
}

}  // namespace
}  // namespace flash::test
