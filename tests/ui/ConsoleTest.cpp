// What the utility tells its user and a batch script: messages, the log
// with its header, the result file with the red error id and its key wait,
// and the restart at the end.

#include "ui/UiTest.h"

namespace flash::test {
namespace {

// Whole log files are compared against this text, so the three banner lines and the asctime-style
// time line must match exactly; the fixture's machine has to report that same time.
const std::string kHeader =
    "-----------------------------------------------------------------------------\n"
    "        ------------------ VELMORAN v3.83 Log File ------------------\n"
    "-----------------------------------------------------------------------------\n"
    "Tue Mar  5 09:07:03 2024\n";

class ConsoleTest : public UiTest {
 protected:
  // A -p whose handler prints a line and ends with result.
  class PrintingUI : public ScriptedUI {
   public:
    // The handler's own line goes through Print to m_pLogFile before the scripted result comes
    // back, so the log test can check that output reaches the log between the command echo and the
    // error wait.
    FlashStatus ProgramROM(int argc, char** argv) override {
      Print(m_pLogFile, "programming %s\n", argv[1]);
      return ScriptedUI::ProgramROM(argc, argv);
    }
  };
};

// "File " plus 400 letters is already past 255, so the text is cut to 5 + 250 characters; " not
// found\n", newline included, is lost, and console and log get the same cut text.
TEST_F(ConsoleTest, PrintCutsAMessageAt255Characters) {
  ScriptedUI ui;
  ui.Attach(cmd);
  std::FILE* log = std::fopen("out.log", "w");
  const std::string name(400, 'n');
  ui.Print(log, "File %s not found\n", name.c_str());
  std::fclose(log);
  const std::string expected = ("File " + name).substr(0, 255);
  EXPECT_EQ(machine->console, expected);
  EXPECT_EQ(ReadFile("out.log"), expected);
}

// The '1' in the keyboard queue answers the failure wait. The echo line drops -log but keeps -p
// and its arguments, and the logged error line has two spaces where the red id would stand.
TEST_F(ConsoleTest, LogHoldsHeaderAndMessagesButNotHelpBannerOrRedId) {
  {
    PrintingUI ui;
    ui.results = {FLASH_FAILED};
    machine->keys = {'1'};
    RunScripted(ui, {"-p", "-log", "0", "new.rom"});
  }
  EXPECT_EQ(ReadFile("velmoran.log"),
            kHeader + "Command Operation without options: -p 0 new.rom\n\n"
                      "programming new.rom\n"
                      "\n   ERROR  : press '1' to continue\n");

  // Help and banner reach the console only; a bare line logs argument 0.
  {
    // -logappend alone gives no command word, so help runs; the echo falls back to argument 0.
    ScriptedUI help;
    RunScripted(help, {"-logappend"});
  }
  const std::string log = *ReadFile("velmoran.log");
  EXPECT_NE(log.find("Command Operation without options: velmoran\n\n"), std::string::npos);
  EXPECT_EQ(log.find("VELMORAN v3.83 ---"), std::string::npos);
  EXPECT_EQ(log.find("Help (this screen)"), std::string::npos);
  EXPECT_NE(machine->console.find("--- VELMORAN v3.83 ---\n"), std::string::npos);
}

// -logappend keeps "old\n" ahead of a new header, while -log truncates first; the option's place
// on the line makes no difference.
TEST_F(ConsoleTest, LogReplacesOrAppends) {
  WriteFile("velmoran.log", "old\n");
  {
    ScriptedUI append;
    RunScripted(append, {"-s", "0", "a", "-logappend"});
  }
  EXPECT_EQ(ReadFile("velmoran.log"), "old\n" + kHeader + "Command Operation without options: -s 0 a\n\n");
  {
    ScriptedUI replace;
    RunScripted(replace, {"-log", "-s", "0", "a"});
  }
  EXPECT_EQ(ReadFile("velmoran.log"), kHeader + "Command Operation without options: -s 0 a\n\n");
}

struct ResultCase {
  std::vector<std::string> words;
  FlashStatus result;
  // std::nullopt means the file must not exist at all, not that it is empty.
  std::optional<std::string> file;  // "errorid.tmp" afterwards
  std::string screen;
};

TEST_F(ConsoleTest, ResultFileAndRedErrorId) {
  const std::string wait = " : press '1' to continue\n";
  // -ps writes PASS for both success results and the id for a failure; without -ps the file is
  // absent but the red id and wait still appear; -nw drops the wait text; an -s failure shows no
  // id.
  const std::vector<ResultCase> cases = {
      {{"-ps", "-p", "0", "a"}, FLASH_OK, "PASS\n", ""},
      {{"-ps", "-p", "0", "a"}, FLASH_ALREADY_PROGRAMMED, "PASS\n", ""},
      {{"-ps", "-p", "0", "a"}, FLASH_FAILED, "0FL01\n", "\n   ERROR 0FL01" + wait},
      {{"-p", "0", "a"}, FLASH_FAILED, std::nullopt, "\n   ERROR 0FL01" + wait},
      {{"-ps", "-nw", "-p", "0", "a"}, FLASH_NO_ADAPTER, "0FL01\n", "\n   ERROR 0FL01"},
      {{"-ps", "-s", "0", "a"}, FLASH_FAILED, std::nullopt, ""},  // no error id
  };
  for (const ResultCase& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.words) + " result " + std::to_string(test.result));
    // The fixture's machine is shared by every case, so the file and the recorded screen, console
    // and cells are cleared; otherwise a file left by an earlier case could pass for this one's.
    std::remove("errorid.tmp");
    machine->screen.clear();
    machine->console.clear();
    machine->cells.clear();
    ScriptedUI ui;
    ui.results = {test.result};
    RunScripted(ui, test.words);
    EXPECT_EQ(ReadFile("errorid.tmp"), test.file);
    EXPECT_EQ(machine->screen, test.screen);
    if (test.screen.empty()) {
      EXPECT_TRUE(machine->cells.empty());
      continue;
    }
    // The id went through the video BIOS in light red, one column after
    // another, and not through the console.
    EXPECT_EQ(machine->console.find("0FL01"), std::string::npos);
    // One cell per character of the five-character id.
    ASSERT_EQ(machine->cells.size(), 5u);
    for (size_t i = 0; i < machine->cells.size(); ++i) {
      EXPECT_EQ(machine->cells[i].attribute, 0x0C);
      EXPECT_EQ(machine->cells[i].column, machine->cells[0].column + static_cast<int>(i));
    }
  }
}

TEST_F(ConsoleTest, FailureWaitsForKeyOne) {
  ScriptedUI ui;
  ui.results = {FLASH_FAILED};
  // 'x' and '2' are read and ignored, '1' ends the wait on the third read, and 'y' stays in the
  // queue.
  machine->keys = {'x', '2', '1', 'y'};
  RunScripted(ui, {"-p", "0", "a"});
  EXPECT_EQ(machine->keysRead, 3);
  EXPECT_EQ(machine->keys.size(), 1u);
}

TEST_F(ConsoleTest, FailureWaitEndsWhenNoKeyCanCome) {
  ScriptedUI ui;
  ui.results = {FLASH_FAILED};
  // After 'x' the queue is empty, and the wait ends instead of hanging; the run still exits 1 for
  // the failure.
  machine->keys = {'x'};
  EXPECT_EQ(RunScripted(ui, {"-p", "0", "a"}), 1);
  EXPECT_EQ(machine->keysRead, 1);
}

TEST_F(ConsoleTest, RebootWaits546TicksThenResets) {
  ScriptedUI ui;
  ui.results = {FLASH_FAILED};
  RunScripted(ui, {"-reboot", "-nw", "-p", "0", "a"});
  ASSERT_TRUE(machine->resetAt && machine->rebootNoticeAt);
  EXPECT_NE(machine->console.find("\nReboot System in 5 Seconds\n"), std::string::npos);
  // The tick length in nanoseconds comes from integer division, so the check allows one tick
  // either side of 546.
  const uint64_t tick = 1000000000ull / platform::kClockTicksPerSecond;
  const uint64_t waited = *machine->resetAt - *machine->rebootNoticeAt;
  EXPECT_GE(waited, 545 * tick);
  EXPECT_LE(waited, 547 * tick);
  // The real-mode int 10h vector was pointed at FFFF:0000 and called.
  const auto& calls = machine->interrupts;
  ASSERT_GE(calls.size(), 2u);
  // The second-to-last interrupt is the DPMI call to set a real-mode interrupt vector: AX 0201h,
  // BL the vector 10h, CX:DX the new segment and offset.
  const auto& dpmi = calls[calls.size() - 2];
  EXPECT_EQ(dpmi.vector, 0x31);
  EXPECT_EQ(dpmi.regs.ax(), 0x0201);
  EXPECT_EQ(dpmi.regs.bl(), 0x10);
  EXPECT_EQ(dpmi.regs.cx(), 0xFFFF);
  EXPECT_EQ(dpmi.regs.dx(), 0x0000);
  EXPECT_EQ(calls.back().vector, 0x10);
}

TEST_F(ConsoleTest, NoRebootWithoutTheOption) {
  ScriptedUI ui;
  RunScripted(ui, {"-p", "0", "a"});
  // Without -reboot there is no reset and no interrupt of any kind is recorded.
  EXPECT_FALSE(machine->resetAt);
  EXPECT_TRUE(machine->interrupts.empty());
}

}  // namespace
}  // namespace flash::test
