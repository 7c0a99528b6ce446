// The tool log: which streams write at which level, how lines are put
// together in "TOOL.LOG", time stamps from the machine's time of day, the
// settings stack, and the library's traces writing the same bytes at every
// level.

#include "devlib/core/CToolLog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "DevlibFixtures.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CPlatformService.h"
#include "devlib/core/HexManipulator.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using devlib::CToolLog;
using testing_support::AdapterMachine;
using testing_support::InstalledMachine;
using testing_support::PlatformWith;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

// Splits text at each newline and drops the newlines. A last line without a newline is still kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test gets a new temporary directory as its working directory, where TOOL.LOG is written.
// dir_ is declared first so that it exists before cwd_ changes into it.
class ToolLogTest : public ::testing::Test {
 protected:
  ToolLogTest() : cwd_(dir_.path()) {}
  std::vector<std::string> FileLines() { return Lines(dir_.Read("TOOL.LOG")); }

  TempDir dir_;
  ScopedCurrentDir cwd_;
};

// Writes one line to every stream, without time stamps.
void WriteAll(CToolLog& log) {
  log.debug << "d" << std::endl;
  log.info << "i" << std::endl;
  log.warning << "w" << std::endl;
  log.error << "e" << std::endl;
}

// Level 0 or below enables no stream, and 1 enables error. 2 adds info and warning, and 3 or more
// adds debug. Only the last SetLevel counts, so {3, 0} writes nothing. The file exists even when
// it is empty.
TEST_F(ToolLogTest, LevelsEnableStreams) {
  struct Case {
    std::vector<int> levels;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{}, {}},
      {{-1}, {}},
      {{0}, {}},
      {{1}, {"(Error) e"}},
      {{2}, {"(Info) i", "(Warning) w", "(Error) e"}},
      {{3}, {"(Debug) d", "(Info) i", "(Warning) w", "(Error) e"}},
      {{7}, {"(Debug) d", "(Info) i", "(Warning) w", "(Error) e"}},
      {{3, 0, 3}, {"(Debug) d", "(Info) i", "(Warning) w", "(Error) e"}},
      {{3, 0}, {}},
  };
  for (const Case& c : cases) {
    // The file is removed before each case, so lines from earlier cases do not pile up.
    std::filesystem::remove(dir_ / "TOOL.LOG");
    {
      CToolLog log;
      log.SetTimestamps(false);
      for (int level : c.levels) log.SetLevel(level);
      WriteAll(log);
    }
    EXPECT_TRUE(dir_.Exists("TOOL.LOG"));
    EXPECT_EQ(FileLines(), c.lines) << "levels " << ::testing::PrintToString(c.levels);
  }
}

// Pieces are joined until a newline, and the prefix follows the level tag. The empty line between
// "a" and "b" is dropped, and "unfinished", which never got a newline, is not written.
TEST_F(ToolLogTest, LinesAreAssembledFromPieces) {
  {
    CToolLog log;
    log.SetTimestamps(false);
    log.SetLevel(3);
    log.SetPrefix("P: ");
    log.debug << "abc";
    log.debug << "def\n";
    log.debug << "a\n\nb\n";
    log.error << "unfinished";
  }
  EXPECT_EQ(FileLines(), (std::vector<std::string>{"(Debug) P: abcdef", "(Debug) P: a", "(Debug) P: b"}));
}

TEST_F(ToolLogTest, TimeStampsComeFromTheMachinesTimeOfDay) {
  // 2026-01-01 00:00:00 is 1767225600 s after 1970: 600 modulo 1000.
  InstalledMachine m = PlatformWith(R"({"start_time": "2026-01-01 00:00:00"})");
  // Start is 600 s modulo 1000. Sleeping 1000 − 600 + 296.078 s brings the total to 1296.078 s,
  // and the stamp shows seconds modulo 1000 and milliseconds: [296:078].
  m->Sleep(296078000000ull - 600000000000ull + 1000000000000ull);  // to ...296.078 s
  {
    CToolLog log;  // time stamps are on in a new log
    log.SetLevel(1);
    log.error << "x" << std::endl;
  }
  const auto lines = FileLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 10), "[296:078] ");
  EXPECT_EQ(lines[0].substr(10), "(Error) x");
}

// PopSettings brings back prefix, level, auto-flush and time stamps, and applies them to all four
// buffers. At level 2 only buffer 0, the debug stream, is off.
TEST_F(ToolLogTest, SettingsArePushedAndPopped) {
  CToolLog log;
  log.SetPrefix("old");
  log.SetLevel(2);
  log.PushSettings();
  log.SetPrefix("new");
  log.SetLevel(3);
  log.SetAutoFlush(true);
  log.SetTimestamps(false);
  log.PopSettings();
  EXPECT_EQ(log.settings().prefix, "old");
  EXPECT_EQ(log.settings().level, 2);
  EXPECT_FALSE(log.settings().autoFlush);
  EXPECT_TRUE(log.settings().timestamps);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(log.buffer(i).prefix(), "old");
    EXPECT_EQ(log.buffer(i).enabled(), i != 0);
  }
  log.PopSettings();  // empty stack: nothing changes
  EXPECT_EQ(log.settings().prefix, "old");
  EXPECT_EQ(log.settings().level, 2);
}

// The environment on a log of its own, as CEnvironmentDOS is on the
// process's log.
class LogEnvironment : public devlib::CEnvironment {
 public:
  explicit LogEnvironment(CToolLog& log) : log_(log) { devlib::SetEnvironment(this); }
  ~LogEnvironment() override { devlib::SetEnvironment(nullptr); }
  CEnvironment* Clone() const override { return nullptr; }
  std::ostream& GetLogStream() override { return log_.debug; }
  void FlushLog() override { log_.Flush(); }
  void Sleep(int32_t) override {}

 private:
  CToolLog& log_;
};

// Register traces, a platform-service print and lines of the other streams,
// interleaved, at each level: the file holds exactly the lines of the streams
// the level enables, and the registers see the same accesses.
TEST_F(ToolLogTest, TracesWriteTheSameBytesAtEveryLevel) {
  InstalledMachine m = AdapterMachine("{}");
  devlib_test::FakeGraphicsDevice device;
  devlib::CPlatformServiceFerrun service;
  const std::vector<std::string> all = {
      "(Debug) WriteMMReg32 @ 0x00001000 = 0x0000CAFE",
      "(Warning) w 0000BEEF",
      "(Debug) ReadMMReg32 @ 0x00001000 = 0x0000CAFE",
      "(Debug) print 7 of 0x1F",
      "(Error) e 255",
      "(Debug) ReadMMReg32 @ 0x00001004 = 0x00000000",
  };
  const char* const enabled[] = {"", "(Error)", "(Error)(Warning)", "(Error)(Warning)(Debug)"};
  for (int level = 0; level <= 3; ++level) {
    std::filesystem::remove(dir_ / "TOOL.LOG");
    m->memory_log().Clear();
    m->memory_log().Enable(true);
    {
      CToolLog log;
      log.SetTimestamps(false);
      log.SetAutoFlush(level == 3);
      log.SetLevel(level);
      LogEnvironment environment(log);
      device.WriteReg32(0x1000, 0xCAFE);
      log.warning << "w " << devlib::HexManipulator << 0xBEEF << std::endl;
      device.ReadReg32(0x1000);
      service.Print("print %d of 0x%X\n", 7, 0x1F);
      log.error << "e " << 255 << std::endl;
      device.ReadReg32(0x1004);
    }
    std::vector<std::string> expected;
    for (const std::string& line : all) {
      if (std::string(enabled[level]).find(line.substr(0, line.find(' '))) != std::string::npos) {
        expected.push_back(line);
      }
    }
    EXPECT_EQ(FileLines(), expected) << "level " << level;
    std::vector<std::pair<uint64_t, uint32_t>> accesses;
    for (const sim::Access& a : m->memory_log().entries()) accesses.emplace_back(a.address, a.value);
    EXPECT_EQ(accesses, (std::vector<std::pair<uint64_t, uint32_t>>{{devlib_test::kRegisterBase + 0x1000, 0xCAFE},
                                                                     {devlib_test::kRegisterBase + 0x1000, 0xCAFE},
                                                                     {devlib_test::kRegisterBase + 0x1004, 0}}))
        << "level " << level;
  }
  // Memory logging is switched off again so the machine records no further accesses.
  m->memory_log().Enable(false);
}

}  // namespace
