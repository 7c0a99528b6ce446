// The dispatcher: command words, usage errors, exit codes, the 32-word limit
// and the stored commands of a package.

#include "flash/ui/CommandTable.h"
#include "ui/UiTest.h"

namespace flash::test {
namespace {

using Args = std::vector<std::string>;

class DispatchTest : public UiTest {
 protected:
  // Shared by every run within one test; tests that need a separate call log for each word build
  // their own.
  ScriptedUI ui;
};

TEST_F(DispatchTest, CommandWordsIgnoreCaseAfterDashOrSlash) {
  // Either prefix and either case reach handler "i", and the command word itself is not among the
  // handler's arguments.
  for (const char* word : {"-i", "-I", "/i", "/I"}) {
    SCOPED_TRACE(word);
    ScriptedUI fresh;
    EXPECT_EQ(RunScripted(fresh, {word, "3"}), 0);
    ASSERT_EQ(fresh.calls.size(), 1u);
    EXPECT_EQ(fresh.calls[0].handler, "i");
    EXPECT_EQ(fresh.calls[0].args, Args{"3"});
  }
}

TEST_F(DispatchTest, UnknownWordsAreInvalidCommands) {
  // A word with no prefix, a file name before the command, and a doubled letter all fail the same
  // way through the real entry.
  for (const Args& words : {Args{"-zz"}, Args{"i"}, Args{"new.rom", "-p"}, Args{"-pp", "0"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    machine->console.clear();
    EXPECT_EQ(RunVelmoran(words), 1);
    EXPECT_EQ(machine->console, "Invalid Command.\n");
  }
}

TEST_F(DispatchTest, OptionsBeforeAndAfterTheCommandWordAreTheSame) {
  // Wherever -f stands, it sets force and is taken out of the arguments.
  for (const Args& words : {Args{"-f", "-p", "0", "new.rom"}, Args{"-p", "0", "new.rom", "-f"},
                            Args{"-p", "0", "-f", "new.rom"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    ScriptedUI fresh;
    EXPECT_EQ(RunScripted(fresh, words), 0);
    ASSERT_EQ(fresh.calls.size(), 1u);
    EXPECT_EQ(fresh.calls[0].args, (Args{"0", "new.rom"}));
    EXPECT_EQ(fresh.calls[0].force, 1);
  }
}

TEST_F(DispatchTest, UsageErrorPrintsTheRowsFormatAndNoResult) {
  // The two usage results are used in order, one per run; /CheckLock is a hidden row.
  ui.results = {FLASH_USAGE, FLASH_USAGE};
  EXPECT_EQ(RunScripted(ui, {"-ps", "-p", "0"}), 1);
  EXPECT_EQ(RunScripted(ui, {"-ps", "/CheckLock"}), 1);
  // A hidden row has an empty usage.
  EXPECT_EQ(machine->screen,
            "Format: VELMORAN -p <adapter num> <filename>\n"
            "Format: VELMORAN \n");
  // A usage error writes no result file even with -ps.
  EXPECT_FALSE(ReadFile("errorid.tmp"));
}

TEST_F(DispatchTest, ExitCodeOfEachResult) {
  // Only these three results have their own codes; the other results listed all exit 1.
  const std::vector<std::pair<FlashStatus, int>> cases = {
      {FLASH_OK, 0}, {FLASH_ALREADY_PROGRAMMED, 2}, {FLASH_NOT_DETECTED, 3},
      {FLASH_NO_ADAPTER, 1}, {FLASH_FILE_ERROR, 1}, {FLASH_FAILED, 1}, {FLASH_HW_PROTECT_FAIL, 1}};
  for (const auto& [result, code] : cases) {
    SCOPED_TRACE(result);
    ScriptedUI fresh;
    fresh.results = {result};
    EXPECT_EQ(RunScripted(fresh, {"-s", "0", "a.rom"}), code);
  }
}

TEST_F(DispatchTest, WordsAfterTheThirtySecondAreDropped) {
  // Forty-one words plus argument 0 make 42; keeping 32 leaves argument 0, -s and "0" to "29".
  Args words{"-s"};
  for (int i = 0; i < 40; ++i) words.push_back(std::to_string(i));
  RunScripted(ui, words);
  ASSERT_EQ(ui.calls.size(), 1u);
  // 32 words with argument 0: the command word and 30 arguments.
  ASSERT_EQ(ui.calls[0].args.size(), 30u);
  EXPECT_EQ(ui.calls[0].args.back(), "29");
}

TEST_F(DispatchTest, FailingCommandThroughTheEntryLeavesItsErrorId) {
  // The -t failure leaves 0FL02, not the 0FL01 of the -p failures.
  EXPECT_EQ(RunVelmoran({"-ps", "-nw", "-t", "0"}), 1);
  EXPECT_EQ(ReadFile("errorid.tmp"), "0FL02\n");
}

TEST_F(DispatchTest, EveryRowIsFoundByItsName) {
  // FindCommand returns the row itself and ignores case, while an empty name or a mere prefix like
  // "lock" finds nothing.
  for (const FlashCommandEntry& row : CommandTable) {
    EXPECT_EQ(FindCommand(row.name), &row) << row.name;
  }
  EXPECT_EQ(FindCommand("LOCKROM"), FindCommand("lockrom"));
  EXPECT_EQ(FindCommand(""), nullptr);
  EXPECT_EQ(FindCommand("lock"), nullptr);
}

TEST_F(DispatchTest, PackageRunsStoredCommandsUntilOneFails) {
  // The given "-i ignored" is not run; the package's commands replace it. An already-programmed
  // result does not stop the package, but the failure stops it before the third command.
  ui.LoadPackage("Update v1", {{"-p", "0", "a"}, {"-p", "1", "b"}, {"-p", "2", "c"}});
  ui.results = {FLASH_ALREADY_PROGRAMMED, FLASH_FAILED};
  EXPECT_EQ(RunScripted(ui, {"-i", "ignored"}), 1);
  ASSERT_EQ(ui.calls.size(), 2u);
  EXPECT_EQ(ui.calls[1].args, (Args{"1", "b"}));
  EXPECT_EQ(machine->screen.substr(0, 12), "Update v1\n\n\n");
}

TEST_F(DispatchTest, PackageEndsWithTheLastCommandsCode) {
  // The "-f" line calls no handler, so two results cover the two -p commands, and the exit code 2
  // comes from the last one.
  ui.LoadPackage("Update v1", {{"-p", "0", "a"}, {"-f"}, {"-p", "1", "b"}});
  ui.results = {FLASH_OK, FLASH_ALREADY_PROGRAMMED};
  EXPECT_EQ(RunScripted(ui, {}), 2);
  // The stored line of options only shows the banner again.
  EXPECT_EQ(machine->screen, "Update v1\n" "\n\n" "\n\n" "Update v1\n" "\n\n");
}

TEST_F(DispatchTest, InvalidPackageRunsNothing) {
  ui.LoadPackage("Update v1", {{"-p", "0", "a"}}, /*valid=*/false);
  // An invalid package exits 26 and runs neither its commands nor the given line.
  EXPECT_EQ(RunScripted(ui, {"-p", "0", "a"}), 26);
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_EQ(machine->console, "Invalid package.\n");
}

TEST_F(DispatchTest, StoredCommandWithoutArgumentsStopsThePackage) {
  // The empty stored command stops the run after the first call, so the third is never reached.
  ui.LoadPackage("Update v1", {{"-p", "0", "a"}, {}, {"-p", "1", "b"}});
  EXPECT_EQ(RunScripted(ui, {}), 1);
  EXPECT_EQ(ui.calls.size(), 1u);
  EXPECT_NE(machine->console.find("Package internal command parameter error.\n"), std::string::npos);
}

}  // namespace
}  // namespace flash::test
