// The registry store on a file of a test's own, and "ktreg.dat" as a child
// process leaves it after reading keys through the device-library host.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "power/support/FakeKeciHost.h"
#include "power/core/CRegistryStore.h"
#include "power/core/KECI_Host.h"
#include "support/TempDir.h"

namespace {

using testing_support::TempDir;

TEST(RegistryValues, TokensReadAsSignedOrUnsignedThirtyTwoBitPatterns) {
  struct Case {
    const char* token;
    uint32_t value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+5", 5},
      {"-1", 0xFFFFFFFF},
      {"4294967295", 0xFFFFFFFF},
      {"4294967296", 0xFFFFFFFF},  // clamped
      {"99999999999999999999999", 0xFFFFFFFF},
      {"-2147483648", 0x80000000},
      {"-2147483649", 0x80000000},
      {"2147483648", 0x80000000},  // bit 31 set, read back as written
      {"0x10", 0},                 // digits up to the first other character
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CRegistryStore::ParseValue(c.token), c.value) << c.token;
}

class RegistryFile : public ::testing::Test {
 protected:
  std::string Path() const { return (dir_ / "ktreg.dat").string(); }
  power_test::FakeKeciHost host_;
  TempDir dir_;
};

TEST_F(RegistryFile, LinesSplitAtEverySeparatorAndTheLastLineCounts) {
  dir_.Write("ktreg.dat",
             "KT_A=0\n"
             "KT_B 0\n"
             "KT_C : 0 trailing tokens\n"
             "\t,;KT_D;;5\n"
             "KT_A 9\n"
             "\n"
             "KT_E\t-7");
  CRegistryStore store(Path());
  const std::pair<const char*, uint32_t> expected[] = {
      {"KT_A", 9}, {"KT_B", 0}, {"KT_C", 0}, {"KT_D", 5}, {"KT_E", static_cast<uint32_t>(-7)}};
  for (const auto& [key, value] : expected) {
    uint32_t read = 123;
    EXPECT_TRUE(store.GetValue(key, &read, 77));
    EXPECT_EQ(read, value) << key;
  }
}

TEST_F(RegistryFile, FirstReaderStoresItsDefaultAndSavesAreSortedAndRoundTrip) {
  {
    CRegistryStore store(Path());
    uint32_t v = 0;
    EXPECT_TRUE(store.GetValue("KT_TX10RaisingLowPercentage", &v, 25));
    EXPECT_TRUE(store.GetValue("KT_TX10RaisingLowPercentage", &v, 10));
    EXPECT_EQ(v, 25u);
    EXPECT_TRUE(store.SetValue("KT_Big", 0x80000001));
    EXPECT_TRUE(store.GetValue("KT_AllOnes", &v, 0xFFFFFFFF));
    EXPECT_TRUE(store.GetValue("KT_", &v, 1));
  }
  const std::string saved = dir_.Read("ktreg.dat");
  EXPECT_EQ(saved, "KT_ = 1\nKT_AllOnes = 4294967295\nKT_Big = 2147483649\nKT_TX10RaisingLowPercentage = 25\n");
  {
    CRegistryStore again(Path());
    uint32_t v = 0;
    EXPECT_TRUE(again.GetValue("KT_AllOnes", &v, 0));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_TRUE(again.GetValue("KT_Big", &v, 0));
    EXPECT_EQ(v, 0x80000001u);
  }
  EXPECT_EQ(dir_.Read("ktreg.dat"), saved);
  EXPECT_FALSE(dir_.Exists("ktreg.dat.tmp"));
}

TEST_F(RegistryFile, LinesOfOneTokenAreTracedOnceAndKept) {
  dir_.Write("ktreg.dat", "KT_B = 2\nlonely\nKT_A = 1\n");
  {
    CRegistryStore store(Path());
    uint32_t v = 0;
    EXPECT_TRUE(store.GetValue("lonely", &v, 3));
    EXPECT_EQ(v, 3u);
  }
  EXPECT_EQ(host_.Traces(), "CRegistryStore - ktreg.dat line without a value kept: lonely\n");
  EXPECT_EQ(dir_.Read("ktreg.dat"), "KT_A = 1\nKT_B = 2\nlonely = 3\nlonely\n");
}

TEST_F(RegistryFile, AFailedSaveKeepsTheOldFile) {
  dir_.Write("ktreg.dat", "KT_A = 1\n");
  std::filesystem::create_directory(dir_ / "ktreg.dat.tmp");  // the temporary file cannot be written
  {
    CRegistryStore store(Path());
    EXPECT_TRUE(store.SetValue("KT_A", 2));
    EXPECT_FALSE(store.Save());
  }
  EXPECT_EQ(dir_.Read("ktreg.dat"), "KT_A = 1\n");
}

// The child: reads keys through the call-outs in the directory and exits
// normally, so that the exit handler saves. Its exit code names the first
// key that read wrong (0: all right).
int ReadKeysAndExit(const std::filesystem::path& dir) {
  std::filesystem::current_path(dir);
  KECI_SetHost(nullptr);
  struct Read {
    const char* key;
    uint32_t defaultValue;
    uint32_t expected;
  };
  const Read reads[] = {{"KT_LogDestinations", 1, 0}, {"KT_Minus", 5, 0xFFFFFFFF}, {"KT_Max", 5, 0xFFFFFFFF},
                        {"KT_Hex", 5, 0},             {"KT_Last", 5, 7},            {"KT_New", 3, 3}};
  int code = 0;
  for (const Read& r : reads) {
    ++code;
    uint32_t value = 0;
    if (KECI_ReadRegistry(nullptr, r.key, &value, r.defaultValue) != KT_Result_OK || value != r.expected) {
      std::_Exit(code);
    }
  }
  std::exit(0);
}

TEST(KtRegDat, AChildProcessLeavesTheFileSortedWithEveryKeyItRead) {
  TempDir dir;
  dir.Write("ktreg.dat",
            "KT_LogDestinations=0\n"
            "KT_Minus = -1\n"
            "KT_Max : 4294967295\n"
            "KT_Hex 0x10\n"
            "Lonely\n"
            "KT_Last 7");
  const std::string expected =
      "KT_Hex = 0\nKT_Last = 7\nKT_LogDestinations = 0\nKT_Max = 4294967295\nKT_Minus = 4294967295\n"
      "KT_New = 3\nLonely\n";
  EXPECT_EXIT(ReadKeysAndExit(dir.path()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir.Read("ktreg.dat"), expected);
  // A second run reads the saved file back as the first left it.
  EXPECT_EXIT(ReadKeysAndExit(dir.path()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir.Read("ktreg.dat"), expected);

}

// The child of the runs below: reads two keys with their defaults and exits
// normally.
void ReadDebugKeysAndExit(const std::filesystem::path& dir) {
  std::filesystem::current_path(dir);
  KECI_SetHost(nullptr);
  uint32_t value = 0;
  KECI_ReadRegistry(nullptr, "KT_LogSourceEnabled", &value, 0x1F);
  KECI_ReadRegistry(nullptr, "KT_BreakOnAssert", &value, 0);
  std::exit(0);
}

TEST(KtRegDat, AFirstRunCreatesTheFileAndAFailedSaveKeepsTheOldOne) {
  TempDir dir;
  EXPECT_EXIT(ReadDebugKeysAndExit(dir.path()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir.Read("ktreg.dat"), "KT_BreakOnAssert = 0\nKT_LogSourceEnabled = 31\n");

  dir.Write("ktreg.dat", "KT_Minus = -1\n");
  std::filesystem::create_directory(dir / "ktreg.dat.tmp");  // the temporary file cannot be written
  EXPECT_EXIT(ReadDebugKeysAndExit(dir.path()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir.Read("ktreg.dat"), "KT_Minus = -1\n");
}

}  // namespace
