// The registry store on a file of a test's own, and "ktreg.dat" as a child
// process leaves it after reading keys through the device-library host.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The lines use '=', ' ', ':', tab, ',' and ';' as separators, some of them leading or repeated,
// plus a blank line and a last line with no newline. The expected values show four rules: the
// later "KT_A 9" wins over "KT_A=0", tokens after a value are ignored (KT_C), "5" after ";;" is
// still found, and "KT_E\t-7" is read without a newline.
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
    // Starting at 123, with 77 as the default, shows that GetValue wrote the file's value rather
    // than leaving the old one or storing the default.
    uint32_t read = 123;
    EXPECT_TRUE(store.GetValue(key, &read, 77));
    EXPECT_EQ(read, value) << key;
  }
}

// No Save is called here. The file read after the closing brace is written when the store is
// destroyed.
TEST_F(RegistryFile, FirstReaderStoresItsDefaultAndSavesAreSortedAndRoundTrip) {
  {
    CRegistryStore store(Path());
    uint32_t v = 0;
    // A missing key takes its default and is stored. The next read, with a different default, gets
    // 25 back.
    EXPECT_TRUE(store.GetValue("KT_TX10RaisingLowPercentage", &v, 25));
    EXPECT_TRUE(store.GetValue("KT_TX10RaisingLowPercentage", &v, 10));
    EXPECT_EQ(v, 25u);
    EXPECT_TRUE(store.SetValue("KT_Big", 0x80000001));
    EXPECT_TRUE(store.GetValue("KT_AllOnes", &v, 0xFFFFFFFF));
    // "KT_" is a prefix of the other keys, so it sorts first.
    EXPECT_TRUE(store.GetValue("KT_", &v, 1));
  }
  const std::string saved = dir_.Read("ktreg.dat");
  // Saved lines are "key = value" in unsigned decimal, in byte order of the keys: "KT_" <
  // "KT_AllOnes" < "KT_Big" < "KT_TX10…", since 'A' < 'B' < 'T'.
  EXPECT_EQ(saved, "KT_ = 1\nKT_AllOnes = 4294967295\nKT_Big = 2147483649\nKT_TX10RaisingLowPercentage = 25\n");
  {
    // The saved decimal text reads back as the same bit patterns: 4294967295 gives 0xFFFFFFFF and
    // 2147483649 gives 0x80000001.
    CRegistryStore again(Path());
    uint32_t v = 0;
    EXPECT_TRUE(again.GetValue("KT_AllOnes", &v, 0));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_TRUE(again.GetValue("KT_Big", &v, 0));
    EXPECT_EQ(v, 0x80000001u);
  }
  // A second store that only reads keys already present leaves the bytes as they were, and no
  // ".tmp" file is left behind.
  EXPECT_EQ(dir_.Read("ktreg.dat"), saved);
  EXPECT_FALSE(dir_.Exists("ktreg.dat.tmp"));
}

// "lonely" has no value, so it never matches as a key. Reading it takes the default 3 and adds a
// keyed "lonely = 3". The bare line is kept and, here, written after the keyed lines.
TEST_F(RegistryFile, LinesOfOneTokenAreTracedOnceAndKept) {
  dir_.Write("ktreg.dat", "KT_B = 2\nlonely\nKT_A = 1\n");
  {
    CRegistryStore store(Path());
    uint32_t v = 0;
    EXPECT_TRUE(store.GetValue("lonely", &v, 3));
    EXPECT_EQ(v, 3u);
  }
  // Exactly one trace line, naming the file by its base name only.
  EXPECT_EQ(host_.Traces(), "CRegistryStore - ktreg.dat line without a value kept: lonely\n");
  EXPECT_EQ(dir_.Read("ktreg.dat"), "KT_A = 1\nKT_B = 2\nlonely = 3\nlonely\n");
}

// In a child process: files larger than `bytes` cannot be written (the
// write fails instead of raising SIGXFSZ).
void LimitFileSize(rlim_t bytes) {
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
  // process. Soft and hard limits are both set to `bytes`.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The names in a folder.
std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // The directory order is unspecified, so the names are sorted before callers compare them.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The limit is 4 bytes, so the 9-byte "KT_A = 2\n" cannot be written. The child exits 0 only if
// Save reported failure. std::_Exit skips the store's destructor, so no second save is tried.
TEST_F(RegistryFile, AFailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  dir_.Write("ktreg.dat", "KT_A = 1\n");
  const auto saveTooLarge = [&] {
    LimitFileSize(4);
    CRegistryStore store(Path());
    store.SetValue("KT_A", 2);
    std::_Exit(store.Save() ? 1 : 0);
  };
  EXPECT_EXIT(saveTooLarge(), ::testing::ExitedWithCode(0), "");
  // In the parent, the old content must be intact and ktreg.dat must be the only name in the
  // directory.
  EXPECT_EQ(dir_.Read("ktreg.dat"), "KT_A = 1\n");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"ktreg.dat"});
}

// Both names a temporary might take, with or without a leading dot, are links to "victim". The
// explicit Save and the save at destruction must write ktreg.dat as a new file, leave both links
// in place, and leave victim's bytes unchanged.
TEST_F(RegistryFile, ASaveFollowsNoPlantedTemporaryLink) {
  dir_.Write("victim", "precious\n");
  std::filesystem::create_symlink(dir_ / "victim", dir_ / "ktreg.dat.tmp");
  std::filesystem::create_symlink(dir_ / "victim", dir_ / ".ktreg.dat.tmp");
  {
    CRegistryStore store(Path());
    EXPECT_TRUE(store.SetValue("KT_A", 2));
    EXPECT_TRUE(store.Save());
    EXPECT_TRUE(store.SetValue("KT_B", 3));
  }
  EXPECT_EQ(dir_.Read("victim"), "precious\n");
  EXPECT_EQ(dir_.Read("ktreg.dat"), "KT_A = 2\nKT_B = 3\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "ktreg.dat.tmp"));
  // Exactly these four names, so the saves leave no other file behind.
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{".ktreg.dat.tmp", "ktreg.dat", "ktreg.dat.tmp", "victim"}));
}

// What a refused file was and how to check it is still that.
struct Hostile {
  const char* name;
  void (*make)(const std::filesystem::path& file);
  bool (*unchanged)(const std::filesystem::path& file);
};

bool StillFifo(const std::filesystem::path& file) { return std::filesystem::is_fifo(file); }
bool StillLink(const std::filesystem::path& file) {
  return std::filesystem::is_symlink(file) && std::filesystem::read_symlink(file) == "/dev/zero";
}
bool StillFolder(const std::filesystem::path& file) { return std::filesystem::is_directory(file); }
// 100u << 20 is 104857600 bytes. resize_file pads the one real line with zero bytes.
bool StillLarge(const std::filesystem::path& file) { return std::filesystem::file_size(file) == 100u << 20; }
bool StillOneLongLine(const std::filesystem::path& file) {
  // The file is 9 bytes for "KT_A = 5\n", then "KT_" (3), kMaxLineBytes 'X's and " 1\n" (3), so
  // its second line is kMaxLineBytes + 5 characters.
  return std::filesystem::file_size(file) == CRegistryStore::kMaxLineBytes + 15;
}
bool StillJustOverTheBound(const std::filesystem::path& file) {
  // 9 bytes of "KT_A = 5\n" plus kMaxFileBytes − 8 newlines is kMaxFileBytes + 1.
  return std::filesystem::file_size(file) == CRegistryStore::kMaxFileBytes + 1;
}

void WriteFile(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

const Hostile kHostile[] = {
    {"a FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, StillFifo},
    {"a link to a device", [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); },
     StillLink},
    {"a directory", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }, StillFolder},
    {"a 100 MB file", [](const std::filesystem::path& f) {
       WriteFile(f, "KT_A = 5\n");
       std::filesystem::resize_file(f, 100u << 20);
     }, StillLarge},
    {"a line over 1 KB", [](const std::filesystem::path& f) {
       WriteFile(f, "KT_A = 5\nKT_" + std::string(CRegistryStore::kMaxLineBytes, 'X') + " 1\n");
     }, StillOneLongLine},
    {"a file one byte over 64 KB", [](const std::filesystem::path& f) {
       WriteFile(f, "KT_A = 5\n" + std::string(CRegistryStore::kMaxFileBytes - 8, '\n'));
     }, StillJustOverTheBound},
};

// Each case gets its own directory, with ktreg.dat made hostile. The store must report Refused,
// keep the default, refuse Save and trace both phrases. The file must still be what it was, with
// no other name created beside it.
TEST_F(RegistryFile, WhatIsNotASmallRegularFileIsRefusedTracedAndLeftAsItIs) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.name);
    TempDir dir;
    const std::filesystem::path file = dir / "ktreg.dat";
    h.make(file);
    // Cleared per case, so the finds below only see this case's traces.
    host_.traces.clear();
    {
      CRegistryStore store(file.string());
      EXPECT_TRUE(store.Refused());
      uint32_t value = 0;
      EXPECT_TRUE(store.GetValue("KT_A", &value, 7));
      EXPECT_EQ(value, 7u) << "the default stands";
      EXPECT_FALSE(store.Save());
    }
    EXPECT_NE(host_.Traces().find("CRegistryStore - ktreg.dat "), std::string::npos);
    EXPECT_NE(host_.Traces().find(": the defaults stand and the file is left as it is"), std::string::npos);
    EXPECT_TRUE(h.unchanged(file));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ktreg.dat"});
  }
}

// Both bounds are inclusive. The key is kMaxLineBytes − 2 characters, so "key 9" is exactly
// kMaxLineBytes before its newline. That makes text kMaxLineBytes + 1 long, and newlines pad it to
// exactly kMaxFileBytes.
TEST_F(RegistryFile, TheLongestLineAndTheLargestFileStillRead) {
  const std::string key = "KT_" + std::string(CRegistryStore::kMaxLineBytes - 5, 'K');
  std::string text = key + " 9\n";
  text += std::string(CRegistryStore::kMaxFileBytes - text.size(), '\n');
  dir_.Write("ktreg.dat", text);
  CRegistryStore store(Path());
  EXPECT_FALSE(store.Refused());
  uint32_t value = 0;
  EXPECT_TRUE(store.GetValue(key.c_str(), &value, 1));
  EXPECT_EQ(value, 9u);
  // An InMemory store has no path, so Save returns false even with valid text.
  EXPECT_FALSE(CRegistryStore(CRegistryStore::InMemory{}, text).Save()) << "a store of no file saves nothing";
}

// The child: reads keys through the call-outs in the directory and exits
// normally, so that the exit handler saves. Its exit code names the first
// key that read wrong (0: all right).
int ReadKeysAndExit(const std::filesystem::path& dir) {
  // The store names the file "ktreg.dat" relatively, so the child works in `dir`.
  std::filesystem::current_path(dir);
  KECI_SetHost(nullptr);
  struct Read {
    const char* key;
    uint32_t defaultValue;
    uint32_t expected;
  };
  // Read against the file below: "0" overrides default 1, "-1" and "4294967295" both give
  // 0xFFFFFFFF, "0x10" stops at 'x' giving 0, the unterminated last line gives 7, and the missing
  // KT_New takes 3.
  const Read reads[] = {{"KT_LogDestinations", 1, 0}, {"KT_Minus", 5, 0xFFFFFFFF}, {"KT_Max", 5, 0xFFFFFFFF},
                        {"KT_Hex", 5, 0},             {"KT_Last", 5, 7},            {"KT_New", 3, 3}};
  int code = 0;
  for (const Read& r : reads) {
    // Counting before the check maps the first key to exit code 1 and the sixth to 6.
    ++code;
    uint32_t value = 0;
    if (KECI_ReadRegistry(nullptr, r.key, &value, r.defaultValue) != KT_Result_OK || value != r.expected) {
      // std::_Exit skips the exit handler, so a failing run does not save.
      std::_Exit(code);
    }
  }
  // std::exit runs the exit handler, and that handler saves the file.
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
  // Values are rewritten in canonical form (-1 becomes 4294967295, 0x10 becomes 0). KT_New is
  // added in sorted place, and the bare "Lonely" is kept after the keyed lines.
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
  // The default 0x1F is saved as 31.
  KECI_ReadRegistry(nullptr, "KT_LogSourceEnabled", &value, 0x1F);
  KECI_ReadRegistry(nullptr, "KT_BreakOnAssert", &value, 0);
  std::exit(0);
}

TEST(KtRegDat, AFirstRunCreatesTheFileAndAFailedSaveKeepsTheOldOne) {
  TempDir dir;
  EXPECT_EXIT(ReadDebugKeysAndExit(dir.path()), ::testing::ExitedWithCode(0), "");
  // With no file, the first run writes both defaults, sorted by key.
  EXPECT_EQ(dir.Read("ktreg.dat"), "KT_BreakOnAssert = 0\nKT_LogSourceEnabled = 31\n");

  dir.Write("ktreg.dat", "KT_Minus = -1\n");
  const auto saveTooLarge = [&] {
    LimitFileSize(4);
    ReadDebugKeysAndExit(dir.path());
  };
  // The 14-byte file cannot be rewritten under the 4-byte limit. The child still exits 0, and the
  // old text survives verbatim rather than in canonical form.
  EXPECT_EXIT(saveTooLarge(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir.Read("ktreg.dat"), "KT_Minus = -1\n");
}

}  // namespace
