// The flat device interface end to end: a program in C against the
// interface's header alone (tests/devlib/probe) runs on machine files with
// adapters of the three families, or none of the maker's; and a failed first
// enumeration followed by a retry (in a process of its own), and adapters
// whose register window cannot be used or is not decoded beside one that
// works.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "FamilyMachines.h"
#include "devlib/core/CGraphicsDeviceRegistry.h"
#include "devlib/core/CToolException.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "devlib/devices/Tool.h"
#include "sim/file/MachineFile.h"
#include "platform/Platform.h"
#include "support/AdapterMachines.h"
#include "support/RunVelmoran.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using devlib_test::FamilyAdapterText;
using devlib_test::RegisterBase;
using testing_support::InstalledMachine;
using testing_support::ListOf;
using testing_support::PlatformText;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// The walk reports these three adapters at DN 0, 8 and 16.
std::string ThreeFamilies() {
  return PlatformText("{}", ListOf({FamilyAdapterText("dorvo", 0x7142, 0), FamilyAdapterText("talmo", 0x9400, 1),
                                    FamilyAdapterText("quessa", 0x9440, 2)}));
}

class ToolEndToEnd : public ::testing::Test {
 protected:
  // The machine file is rewritten on every call, so successive runs in one test each start from
  // the text they are given. The probe gets the steps, the temporary directory and that file's
  // path.
  RunResult Run(const std::string& machine, const std::vector<std::string>& steps) {
    std::ofstream(dir_ / "machine.json") << machine;
    return RunProgram(DEVLIB_PROBE, steps, dir_.path(), dir_ / "machine.json");
  }
  // A run that produced no TOOL.LOG yields an empty list rather than an error.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(dir_.Exists("TOOL.LOG") ? dir_.Read("TOOL.LOG") : "");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  TempDir dir_;
};

TEST_F(ToolEndToEnd, ThreeFamiliesAreWalkedSelectedAndReachedByHandle) {
  // Both walks produce the same list, so a second walk starts again from the first adapter. The
  // PLL register written on slot 0 reads back 0 on slot 1, so writes stay on their own adapter.
  // The closing init re-enumerates and lists the same three adapters.
  const RunResult r = Run(ThreeFamilies(), {"init",    "current", "walk",    "walk",     "select", "2",
                                            "current", "wrpll",   "0",       "0x3F",     "0xABCD", "pll",
                                            "0",       "0x3F",    "wrmc",    "0",        "0x12",   "0x3456",
                                            "mc",      "0",       "0x12",    "wr",       "1",      "0x1000",
                                            "0x11",    "wr",      "2",       "0x1000",   "0x22",   "rd",
                                            "1",       "0x1000",  "rd",      "2",        "0x11000", "pll",
                                            "1",       "0x3F",    "init",    "walk"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  const std::string walk =
      "adapter 0 7142 VendorID: 0x1F3C DeviceID: 0x7142 SubsystemID: 0x0000 (BN:1, DN:0)\n"
      "adapter 1 9400 VendorID: 0x1F3C DeviceID: 0x9400 SubsystemID: 0x0000 (BN:1, DN:8)\n"
      "adapter 2 9440 VendorID: 0x1F3C DeviceID: 0x9440 SubsystemID: 0x0000 (BN:1, DN:16)\n"
      "end\n";
  EXPECT_EQ(r.output, "init 1 []\ncurrent 0\n" + walk + walk +
                          "current 2\npll 0000ABCD\nmc 00003456\nrd 00000011\nrd 00000022\npll 00000000\n"
                          "init 1 []\n" + walk);
  // The machine file is still present after the run.
  EXPECT_TRUE(dir_.Exists("machine.json"));
}

TEST_F(ToolEndToEnd, NoAdapterOfTheMakerIsReportedAndCanBeRetried) {
  // With no adapters, init fails and prints the same message each time, and the walk shows only
  // "end". The cfg step still answers and prints FFFFFFFF.
  const RunResult r = Run(PlatformText(), {"init", "walk", "init", "cfg", "1", "0", "0", "0"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.output,
            "pTool error : No valid devices found!\ninit 0 [No valid devices found!]\nend\n"
            "pTool error : No valid devices found!\ninit 0 [No valid devices found!]\n"
            "cfg 0 FFFFFFFF\n");
}

TEST_F(ToolEndToEnd, LogLevelDecidesWhatReachesToolLog) {
  struct Case {
    std::string level;
    bool warningLines;  // the sensor probes' unanswered addresses
    bool debugLines;
  };
  // A warning line is written only at levels 2 and 3, and debug lines only at 3. Levels -1, 0, 1
  // and 4 leave TOOL.LOG empty, yet the file is still created.
  for (const Case& c : {Case{"-1", false, false}, Case{"0", false, false}, Case{"1", false, false},
                        Case{"2", true, false}, Case{"3", true, true}, Case{"4", false, false}}) {
    // Removing the log between cases makes each case read only its own run. The Exists check below
    // then shows that this run created the file.
    std::filesystem::remove(dir_ / "TOOL.LOG");
    const RunResult r = Run(ThreeFamilies(), {"loglevel", c.level, "init", "walk", "rd", "0", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(dir_.Exists("TOOL.LOG")) << c.level;
    const auto lines = LogLines();
    EXPECT_EQ(!lines.empty(), c.warningLines) << c.level;
    // The one-character and ten-character pieces are joined into the line's kind. For a
    // time-stamped line, the first piece is its opening bracket, and characters 8 to 17 run from
    // the closing bracket through the kind. For example, a warning gives "[" + "] (Warning" = "[]
    // (Warning".
    const auto kind = [](const std::string& line) { return line.substr(0, 1) + line.substr(8, 10); };
    if (!c.debugLines) {
      for (const std::string& line : lines) EXPECT_EQ(kind(line), "[] (Warning") << c.level << line;
      // At the levels without debug output, only the kind check applies. The constructor and
      // register lines below exist only at level 3.
      continue;
    }
    // Every line is a time-stamped Debug or Warning line; the family
    // constructors set their own prefix while they run.
    for (const std::string& line : lines) {
      EXPECT_TRUE(kind(line) == "[] (Debug) " || kind(line) == "[] (Warning") << line;
    }
    bool talmoClock = false;
    for (const std::string& line : lines) {
      // substr(10) drops the bracketed stamp and the space after it, leaving the text from the
      // kind onward.
      talmoClock |= line.substr(10) ==
                    "(Debug) CTalmoGraphicsDevice() : CTalmoGraphicsDevice:: Reference Clock = 2700";
    }
    EXPECT_TRUE(talmoClock);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                             // This line comes from the "rd 0 0" step.
                             return line.substr(10) == "(Debug) ReadMMReg32 @ 0x00000000 = 0x00000000";
                           }),
              lines.end());
  }
}

TEST_F(ToolEndToEnd, StrayHandlesAndThrowingOperationsFailAndTheProgramGoesOn) {
  // The expected text runs straight from "end" to "rd", so the far steps on stray handles print
  // nothing. The rd and pll on slots 3 and 4, and temp on slot 3, give zeros. Slot 2 is the
  // Quessa, whose PLL and MC reads fail with zero. setclocks answers 3 on slot 1 and 1 on stray
  // slot 3, and the final rd shows the program still runs.
  const RunResult r = Run(ThreeFamilies(), {"loglevel", "3", "init", "walk", "far", "3", "far", "-1", "rd", "3", "0",
                                            "pll", "4", "1", "temp", "3", "pll", "2", "0x3F", "mc", "2", "1",
                                            "setclocks", "1", "100", "200", "setclocks", "3", "100", "200", "rd",
                                            "1", "0x1000"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_NE(r.output.find("end\nrd 00000000\npll 00000000\ntemp 0.000\npll 00000000\nmc 00000000\n"
                          "setclocks 3\nsetclocks 1\nrd "),
            std::string::npos)
      << r.output;
  const auto lines = LogLines();
  const auto logged = [&lines](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("FERRUN_ERROR : ReadPLLReg32() not supported on Quessa device"));
  EXPECT_TRUE(logged("FERRUN_ERROR : ReadMCReg32() not supported on Quessa device"));
  // The request is traced for a valid handle (the TX10's video BIOS has no
  // clock tables: 3); the stray handle traces nothing.
  EXPECT_TRUE(logged("** SetClocks(), eng = 100, mem = 200, Handle = 1, DeviceID = 9400, ID string = VendorID: "
                     "0x1F3C DeviceID: 0x9400"));
  // Stray slot 3 must not appear as a handle in any logged line.
  EXPECT_FALSE(logged("Handle = 3"));
}

TEST_F(ToolEndToEnd, AnLM63IsFoundAndRead) {
  const std::string tx10 = FamilyAdapterText(
      "talmo", 0x9400, 0,
      R"({"i2c_lines": [{"line": 1, "slaves": [{"kind": "lm63", "address": "0x98", "temperature": 25.375}]}]})");
  const RunResult r = Run(PlatformText("{}", ListOf({tx10})), {"loglevel", "3", "init", "walk", "caps", "0", "temp", "0"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  // The temperature printed with three decimals must equal the slave's configured value exactly.
  EXPECT_NE(r.output.find("caps 00001800\ntemp 25.375\n"), std::string::npos) << r.output;
  const auto lines = LogLines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) {
                           return line.find("CI2CThermalControl::CI2CThermalControl() - Detected LM63 on DDC line  1") !=
                                  std::string::npos;
                         }),
            lines.end());
}

TEST_F(ToolEndToEnd, TheDocumentedExampleRunsOnAMachineFileItCreates) {
  // new.json does not exist beforehand. The example runs on a machine it creates and lists one
  // adapter from it.
  const RunResult r = RunProgram(DEVLIB_EXAMPLE, {}, dir_.path(), dir_ / "new.json");
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.output,
            "0: VendorID: 0x1F3C DeviceID: 0x9402 SubsystemID: 0x3010 (BN:1, DN:0), straps 0x00, ASIC serial 0x0\n");
  EXPECT_TRUE(dir_.Exists("new.json"));  // the default machine, written back
  std::ofstream(dir_ / "bad.json") << "{ not json";
  // For an unreadable machine file, the example must exit with 1, name the machine file on
  // standard error and print nothing on standard output.
  const RunResult bad = RunProgram(DEVLIB_EXAMPLE, {}, dir_.path(), dir_ / "bad.json");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.errors.find("list_adapters: machine file"), std::string::npos) << bad.errors;
  EXPECT_EQ(bad.output, "");
}

// The device ID of a board whose construction fails the first time.
constexpr uint16_t kFlakyId = 0x7A00;
// This counts factory calls so that only the first one throws. It lives in the process that runs
// RetryScenario, which is the child of EXPECT_EXIT.
int g_flakyCalls = 0;

// The factory has the registry's signature. After its first call it builds an ordinary Dorvo
// device from the same arguments.
std::unique_ptr<devlib::CGraphicsDevice> MakeFlaky(uint8_t bus, uint8_t devfn, uint32_t regLo, uint32_t regHi,
                                                   uint32_t memLo, uint32_t memHi, uint16_t io) {
  if (g_flakyCalls++ == 0) throw devlib::CToolException("board not ready");
  return std::make_unique<devlib::CDorvoGraphicsDevice>(bus, devfn, regLo, regHi, memLo, memHi, io);
}

// Runs the retry in this process and reports the first difference on
// standard error; the exit code is 0 when everything held.
int RetryScenario() {
  // The flaky adapter sits between two working ones, at slot 1.
  InstalledMachine m(testing_support::PlatformWith(
      "{}", ListOf({FamilyAdapterText("dorvo", 0x7142, 0), FamilyAdapterText("dorvo", kFlakyId, 1),
                    FamilyAdapterText("talmo", 0x9400, 2)})));
  // The factory is registered on the process-wide registry, so the change stays inside the child
  // process.
  devlib::CGraphicsDeviceRegistry::Instance()->Register(kFlakyId, MakeFlaky);
  char text[256] = "";
  // The first enumeration must fail with 0 and pass the exception's text back through text.
  if (ToolInitialize(text) != 0 || std::string(text) != "board not ready") {
    std::fprintf(stderr, "first ToolInitialize did not fail: %s\n", text);
    return 1;
  }
  // By now g_flakyCalls is 1, so the factory builds the device and enumeration must succeed.
  if (ToolInitialize(text) != 1) {
    std::fprintf(stderr, "retry failed: %s\n", text);
    return 1;
  }
  // A null-handle write is made before the walk. The loop then shows the walk still begins at
  // index 0.
  ToolWriteReg32(nullptr, 0, 0);
  for (int i = 0; i < 3; ++i) {
    DeviceData* handle = ToolGetNextAdapter();
    if (handle == nullptr || handle->index != i) {
      std::fprintf(stderr, "handle %d is %d\n", i, handle ? handle->index : -1);
      return 1;
    }
    // Each handle writes its own adapter's register.
    ToolWriteReg32(handle, 0x1000, 0x100u + i);
    // Each handle is checked by reading the simulated memory directly. For example, i = 1 writes
    // 0x101, which must appear at RegisterBase(1) + 0x1000, not in another adapter's window.
    const uint32_t seen = m->MemoryRead(RegisterBase(i) + 0x1000, 4);
    if (seen != 0x100u + i) {
      std::fprintf(stderr, "handle %d reached another adapter (%X)\n", i, seen);
      return 1;
    }
  }
  // A fourth call must end the walk, so no device from the failed first enumeration is left in the
  // list.
  if (ToolGetNextAdapter() != nullptr) {
    std::fprintf(stderr, "the walk did not end after three adapters\n");
    return 1;
  }
  return 0;
}

TEST(ToolRetry, HandlesStayOnTheirAdaptersAfterAFailedFirstEnumeration) {
  // _Exit: the enumerator stays built in the child, whose machine is gone.
  EXPECT_EXIT(std::_Exit(RetryScenario()), ::testing::ExitedWithCode(0), "");
}

// Two adapters, the first one's register window (BAR 2) unusable for each
// reason: it is left out with a trace naming it and the reason, and the
// second one is listed and its registers work.
TEST_F(ToolEndToEnd, AnAdapterWhoseRegisterWindowCannotBeUsedIsLeftOutAndTheOtherWorks) {
  // BAR 2 is always a 32-bit window of 0x20000 bytes. Its address is whatever text bar2 appends,
  // and an empty string leaves it unassigned.
  const auto window = [](const std::string& bar2) {
    return R"({"bars": [{"index": 0, "kind": "mem64", "size": "0x1000000", "prefetchable": true, "address": "0xC0000000"},
                        {"index": 2, "kind": "mem32", "size": "0x20000")" + bar2 + R"(},
                        {"index": 4, "kind": "io", "size": "0x100", "address": "0xE000"}]})";
  };
  const struct {
    std::string changes;
    std::string reason;
  } cases[] = {
      {window(""), "register window unassigned"},
      {window(R"(, "address": "0x20000")"), "register window in system RAM"},
      {window(R"(, "address": "0xA0000")"), "register window in system RAM"},
      // Neither in the root port's memory window nor in its prefetchable one.
      {window(R"(, "address": "0xF0000000")"), "register window outside every PCI memory window"},
      {window(R"(, "address": "0xFEC00000")"), "register window outside every PCI memory window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes);
    std::filesystem::remove(dir_ / "TOOL.LOG");
    const std::string machine = PlatformText(
        "{}", ListOf({FamilyAdapterText("dorvo", 0x7142, 0, c.changes), FamilyAdapterText("talmo", 0x9400, 1)}));
    // The Dorvo is left out, so the Talmo becomes slot 0. The wr, rd and current steps on slot 0
    // all reach it, as the output shows with DN:8.
    const RunResult r =
        Run(machine, {"loglevel", "3", "init", "walk", "wr", "0", "0x1000", "0x11", "rd", "0", "0x1000", "current"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.output,
              "init 1 []\n"
              "adapter 0 9400 VendorID: 0x1F3C DeviceID: 0x9400 SubsystemID: 0x0000 (BN:1, DN:8)\nend\n"
              "rd 00000011\ncurrent 0\n");
    const auto lines = LogLines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&c](const std::string& line) {
                             // The trace names bn 1, dn 0, which is the left-out Dorvo, not the
                             // Talmo that was listed.
                             return line.ends_with("CDeviceEnumerator - " + c.reason + ", bn = 1 dn = 0");
                           }),
              lines.end());
  }
}

// Memory decoding that is merely off is switched on before the first
// register access: both adapters are listed and reached.
TEST_F(ToolEndToEnd, AnAdapterWithMemoryDecodingOffIsSwitchedOnAndWorks) {
  // Only the Dorvo at slot 0 starts with the command value from its changes.
  const std::string machine = PlatformText(
      "{}", ListOf({FamilyAdapterText("dorvo", 0x7142, 0, R"({"command": 4})"), FamilyAdapterText("talmo", 0x9400, 1)}));
  const RunResult r = Run(machine, {"loglevel", "3", "init", "walk", "wr", "0", "0x1000", "0x22", "rd", "0", "0x1000",
                                    "rd", "1", "0x1000", "cfg", "1", "0", "0", "4"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_NE(r.output.find("adapter 0 7142 VendorID: 0x1F3C DeviceID: 0x7142 SubsystemID: 0x0000 (BN:1, DN:0)\n"
                          "adapter 1 9400 "),
            std::string::npos)
      << r.output;
  // Slot 0 reading back 0x22 shows that the Dorvo's registers answer once decoding is on.
  EXPECT_NE(r.output.find("end\nrd 00000022\nrd "), std::string::npos) << r.output;
  const size_t cfg = r.output.find("\ncfg 0 ");
  ASSERT_NE(cfg, std::string::npos) << r.output;
  // The marker "\ncfg 0 " is seven characters, so the eight hex digits start at cfg + 7. Only
  // their low 16 bits, the command register, are compared.
  EXPECT_EQ(std::stoul(r.output.substr(cfg + 7, 8), nullptr, 16) & 0xFFFF, 7u);  // I/O, memory, bus master
  const auto lines = LogLines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) {
                           return line.ends_with("CDeviceEnumerator - memory decoding switched on, bn = 1 dn = 0");
                         }),
            lines.end());
}

TEST_F(ToolEndToEnd, AFailedEnumerationLeavesNoCurrentDevice) {
  // The second adapter's register window cannot be mapped: the devices built
  // before it go, and the current device with them.
  const std::string machine =
      PlatformText(R"({"dpmi": {"refuse": [)" + std::to_string(RegisterBase(1)) + "]}}",
                   ListOf({FamilyAdapterText("talmo", 0x9400, 0), FamilyAdapterText("talmo", 0x9400, 1)}));
  const RunResult r = Run(machine, {"init", "current", "walk", "rd", "0", "0"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  // The output must begin with the error line. rfind from position 0 tests only for that prefix.
  EXPECT_EQ(r.output.rfind("pTool error : ", 0), 0u) << r.output;
  EXPECT_NE(r.output.find("\ninit 0 ["), std::string::npos) << r.output;
  // After the failed init, current reports -1 and the walk shows only "end".
  EXPECT_NE(r.output.find("]\ncurrent -1\nend\n"), std::string::npos) << r.output;
}

// Every flat call without a machine: its failure value, and the process
// goes on; the difference on standard error, 0 when everything held.
int WithoutMachineScenario() {
  char text[256] = "";
  // Without a machine, init must fail with 0 and put its reason into text.
  if (ToolInitialize(text) != 0 || std::string(text) != "no machine installed") {
    std::fprintf(stderr, "ToolInitialize without a machine: [%s]\n", text);
    return 1;
  }
  // For the PCI config calls and ToolGetPCIDeviceManager, the failure value is 1. The other three
  // calls must return null or 0.
  uint32_t value = 0x1234;
  void* manager = &value;
  if (ToolReadPCIConfig(0, 0, 0, 0, &value) != 1 || ToolWritePCIConfig(0, 0, 0, 0, 0) != 1 ||
      ToolGetNextAdapter() != nullptr || ToolGetCurrentDeviceData() != nullptr ||
      ToolReadReg32(nullptr, 0) != 0 || ToolGetPCIDeviceManager(nullptr, &manager) != 1) {
    std::fprintf(stderr, "a flat call without a machine answered success\n");
    return 1;
  }
  return 0;
}

TEST(ToolWithoutMachine, EveryCallAnswersItsFailureValue) {
  // The parent must have no machine installed, so the child starts without one too.
  ASSERT_FALSE(platform::Installed());
  // The child's standard error must carry the error line that the failed ToolInitialize reports.
  EXPECT_EXIT(std::_Exit(WithoutMachineScenario()), ::testing::ExitedWithCode(0),
              "pTool error : no machine installed");
}

}  // namespace
