// The real program on the simulated PC: dispatch, help, options, log and
// reboot as a user sees them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/file/MachineFile.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"

using testing_support::RunResult;
using testing_support::RunVelmoran;
using testing_support::TempDir;

namespace {

// A machine file in dir with keys waiting in the keyboard queue and a fixed
// start time.
std::filesystem::path MachineWithKeys(const TempDir& dir, const std::string& keys) {
  nlohmann::json document = sim::MachineFile::DefaultDocument();
  document["console"]["keys"] = keys;
  document["start_time"] = "2026-03-04 05:06:07";
  dir.Write("pc.json", document.dump());
  return dir / "pc.json";
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(EntryEndToEnd, HelpWordsShowTheHelpAndSucceed) {
  TempDir dir;
  const RunResult none = RunVelmoran({}, dir.path());
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_NE(none.output.find("-p <Num> <File>"), std::string::npos);
  for (const char* word : {"-h", "-?", "/h", "/?", "-H"}) {
    const RunResult run = RunVelmoran({word}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << word;
    EXPECT_EQ(run.output, none.output) << word;
  }
}

TEST(EntryEndToEnd, HelpPagerEndsItsWaitsWhenNoKeyCanCome) {
  // Standard input is closed and the keyboard queue is empty: each of the
  // four page waits ends at once instead of hanging.
  TempDir dir;
  const RunResult run = RunVelmoran({"-h"}, dir.path(), MachineWithKeys(dir, ""));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Count(run.output, "press any key to continue"), 4);
  EXPECT_NE(run.output.find("-pak"), std::string::npos);
}

TEST(EntryEndToEnd, UnknownWordIsAnInvalidCommand) {
  TempDir dir;
  for (const char* word : {"-bogus", "p", "--p"}) {
    const RunResult run = RunVelmoran({word, "0"}, dir.path());
    EXPECT_EQ(run.exit_code, 1) << word;
    EXPECT_EQ(run.output, "Invalid Command.\n") << word;
  }
}

TEST(EntryEndToEnd, LogHeaderGoesToTheLogAndHelpDoesNot) {
  TempDir dir;
  const auto machine = MachineWithKeys(dir, "");
  RunResult run = RunVelmoran({"-log", "-bogus"}, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 1);
  const std::string first = dir.Read("velmoran.log");
  EXPECT_NE(first.find("Log File"), std::string::npos);
  EXPECT_NE(first.find("Wed Mar  4 05:06:07 2026"), std::string::npos) << first;
  EXPECT_NE(first.find("Invalid Command.\n"), std::string::npos);

  // -logappend keeps what is there; -log starts afresh. Help never reaches it.
  run = RunVelmoran({"-h", "-logappend"}, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 0);
  const std::string appended = dir.Read("velmoran.log");
  EXPECT_EQ(Count(appended, "Log File"), 2);
  EXPECT_EQ(appended.find("-p <Num> <File>"), std::string::npos);
  run = RunVelmoran({"-log", "-h"}, dir.path(), machine);
  EXPECT_EQ(Count(dir.Read("velmoran.log"), "Log File"), 1);
}

TEST(EntryEndToEnd, RebootWaitsThenResetsTheMachine) {
  TempDir dir;
  const auto machine = MachineWithKeys(dir, "");
  const RunResult run = RunVelmoran({"-h", "-reboot"}, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("Reboot System in 5 Seconds"), std::string::npos);
  const auto after = nlohmann::json::parse(dir.Read("pc.json"));
  ASSERT_EQ(after["resets"].size(), 1u);
  // 546 ticks of the 91 per second clock: six seconds of virtual time.
  EXPECT_GE(after["resets"][0].get<uint64_t>(), 6000000000u);
  EXPECT_LT(after["resets"][0].get<uint64_t>(), 6100000000u);
}

TEST(EntryEndToEnd, WordsBeyondThirtyTwoAreDropped) {
  TempDir dir;
  std::vector<std::string> words(31, "x");
  words[0] = "-h";
  words.push_back("-reboot");  // the 33rd word, counting the program
  const auto machine = MachineWithKeys(dir, "");
  const RunResult run = RunVelmoran(words, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(nlohmann::json::parse(dir.Read("pc.json")).contains("resets"));
}

}  // namespace
