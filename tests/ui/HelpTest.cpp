// The help pages: what a bare command line shows, the pauses between pages,
// and the help text itself.

#include <algorithm>
#include <cstring>

#include "flash/ui/HelpText.h"
#include "ui/UiTest.h"

namespace flash::test {
namespace {

constexpr const char* kPause = "press any key to continue\n";

// Counts matches that may overlap, since each search restarts one character past the last match.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class HelpTest : public UiTest {};

TEST_F(HelpTest, BareCommandLineShowsBannerAndFivePages) {
  // Four keys answer the four pauses, and 'z' is left in the queue to show the pager reads only
  // one key per pause.
  machine->keys = {'a', ' ', 'q', '\r', 'z'};
  EXPECT_EQ(RunVelmoran({}), 0);
  const std::string& out = machine->console;
  // rfind from position 0 can match only at the start, so this checks that the output begins with
  // the banner and the first help lines.
  EXPECT_EQ(out.rfind("--- VELMORAN v3.83 ---\n"
                      "-h, -?, /h, /?          Help (this screen)\n"
                      "\nFormat: VELMORAN [command] [parameter1] [parameter2] [parameter3] <option/s>\n"
                      "[command]:\n",
                      0),
            0u);
  EXPECT_EQ(Count(out, kPause), 4u);
  EXPECT_EQ(machine->keysRead, 4);  // one key per pause
  EXPECT_EQ(machine->keys, std::deque<int>{'z'});
  // Each pause stands between two pages.
  EXPECT_NE(out.find("when [Size] is given.\n" + std::string(kPause) + "-cr <Num>"), std::string::npos);
  EXPECT_NE(out.find(std::string(kPause) + "<option/s>:\n"), std::string::npos);
  EXPECT_NE(out.find(std::string(kPause) + "-pci            "), std::string::npos);
  EXPECT_NE(out.find(std::string(kPause) + "-excl_memtrain_dtable     "), std::string::npos);
  EXPECT_TRUE(out.ends_with("options -f, -noremap.\n"));
}

TEST_F(HelpTest, HelpWordsAndOptionOnlyLinesShowTheSameHelp) {
  RunVelmoran({});
  const std::string bare = machine->console;
  // The bare command line's output is the reference, and -nw alone, an option with no command,
  // must give the same. The console is cleared before each run so only that run's text is
  // compared.
  for (const char* word : {"-h", "-?", "/h", "/?", "/H", "-nw"}) {
    SCOPED_TRACE(word);
    machine->console.clear();
    EXPECT_EQ(RunVelmoran({word}), 0);
    EXPECT_EQ(machine->console, bare);
  }
}

TEST_F(HelpTest, PagerDoesNotHangWithoutKeys) {
  // No keys are queued, so ReadKey returns -1 at every pause, and the run must still go past all
  // four pauses.
  EXPECT_EQ(RunVelmoran({"-?"}), 0);
  EXPECT_EQ(Count(machine->console, kPause), 4u);
  EXPECT_NE(machine->console.find("*Use command -i to see the adapter numbers in the system.\n"),
            std::string::npos);
}

TEST_F(HelpTest, PackageShowsOnlyItsBanner) {
  ScriptedUI ui;
  ui.LoadPackage("Board update 1.2", {{"-h"}});
  EXPECT_EQ(RunScripted(ui, {}), 0);
  // With a package loaded, -h prints only the package's banner and blank lines, not the help
  // pages.
  EXPECT_EQ(machine->console, "Board update 1.2\n\n\nBoard update 1.2\n");
}

TEST_F(HelpTest, TextHasMarkersAndFitsTheScreen) {
  // HelpText ends with a nullptr sentinel, which is dropped before the lines are counted.
  ASSERT_EQ(HelpText.back(), nullptr);
  const auto lines = std::vector<std::string>(HelpText.begin(), HelpText.end() - 1);
  EXPECT_EQ(lines.size(), 108u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "nextpage"), 4);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "programname"), 1);
  std::string text;
  // Each nextpage marker becomes a line break, so the width check below also splits the text at
  // page ends.
  for (const std::string& line : lines) text += line == "nextpage" ? "\n" : line;
  EXPECT_EQ(text.find('%'), std::string::npos);  // safe to print through a format
  size_t start = 0;
  // Each line up to a newline must be at most 79 characters, and text after the last newline is
  // not checked.
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
    start = end + 1;
  }
  // Hidden commands and unlisted options stay out of the help.
  for (const char* hidden : {"rs ", "ws ", "lockhdcp", "lockrom", "checklock", "-ps ", "-d ",
                             "-newbios", "-tx03+", "-si2c", "-swspi", "-noaper", "-alignreg",
                             "-retries", "-suppress", "-VASK"}) {
    // rfind(hidden, 0) == 0 means the line starts with the hidden word, so lines that only contain
    // it further in still pass.
    for (const std::string& line : lines) EXPECT_NE(line.rfind(hidden, 0), 0u) << line;
  }
}

}  // namespace
}  // namespace flash::test
