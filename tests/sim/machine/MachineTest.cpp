// The machine as a whole: BIOS services, console, clocks, the machine file,
// and the real program on it.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/Platform.h"
#include "sim/file/MachineFile.h"
#include "support/RunVelmoran.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using testing_support::DefaultWith;
using testing_support::InstalledMachine;
using testing_support::RunVelmoran;
using testing_support::TempDir;

namespace {

TEST(Machine, VideoBiosWritesColouredCellsAtTheCursor) {
  InstalledMachine m(DefaultWith({}));
  // The text leaves the cursor at row 1, column 2. INT 10h AH=03h returns it in DH and DL.
  platform::ConsoleWrite("ab\ncd");
  platform::Registers regs;
  regs.eax = 0x0300;
  platform::Int86(0x10, regs);
  EXPECT_EQ(regs.dh(), 1);
  EXPECT_EQ(regs.dl(), 2);
  // AH=09h writes AL with attribute BL, CX times, at the cursor. AH=02h then moves the cursor to
  // DH row, DL column.
  regs.eax = 0x0945;  // 'E'
  regs.ebx = 0x000C;  // light red
  regs.ecx = 1;
  platform::Int86(0x10, regs);
  EXPECT_EQ(m->console().cell(1, 2).character, 'E');
  EXPECT_EQ(m->console().cell(1, 2).attribute, 0x0C);
  EXPECT_EQ(m->console().column(), 2) << "function 09h leaves the cursor";
  regs.eax = 0x0200;
  regs.edx = 0x0103;
  platform::Int86(0x10, regs);
  EXPECT_EQ(m->console().column(), 3);
  EXPECT_EQ(m->console().RowText(1), "cdE");
}

TEST(Machine, KeysComeFromTheQueueThenNone) {
  // The keys in the machine document are queued in order and handed out one per ReadKey.
  InstalledMachine m(DefaultWith(nlohmann::json::parse(R"({"console": {"keys": "1q"}})")));
  EXPECT_TRUE(platform::KeyHit());
  EXPECT_EQ(platform::ReadKey(), '1');
  EXPECT_EQ(platform::ReadKey(), 'q');
  // Test runs have no terminal on standard input: no key can come.
  if (!isatty(0)) {
    EXPECT_FALSE(platform::KeyHit());
    EXPECT_EQ(platform::ReadKey(), -1);
  }
}

TEST(Machine, WaitsAndClocksRunOnVirtualTime) {
  InstalledMachine m(DefaultWith({}));
  const uint32_t ticks = platform::ClockTicks();
  platform::Registers regs;
  // INT 15h AH=86h waits CX:DX microseconds; a clear carry means the wait ran. The virtual clock
  // counts this second as 91 ticks.
  regs.eax = 0x8600;
  regs.ecx = 0x000F;  // 0x000F4240 us: one second
  regs.edx = 0x4240;
  platform::Int86(0x15, regs);
  EXPECT_FALSE(regs.carry);
  EXPECT_EQ(platform::ClockTicks() - ticks, 91u);
  // A busy poll on the clock ends: every read takes time.
  const uint32_t deadline = platform::ClockTicks() + 91;
  while (platform::ClockTicks() <= deadline) {
  }
  // The one-second wait plus the poll past another 91 ticks put the timer count above two seconds
  // of kTimerHz.
  EXPECT_GT(platform::TimerCount(), 2u * platform::kTimerHz);
}

TEST(Machine, KeyboardControllerResetIsRecorded) {
  InstalledMachine m(DefaultWith({}));
  platform::DelayMilliseconds(5);
  // Writing 0xFE to port 0x64 is the keyboard controller's reset command. The recorded reset time
  // is in virtual nanoseconds, so 5 ms is at least 5,000,000.
  platform::Out8(0x64, 0xFE);
  ASSERT_EQ(m->resets().size(), 1u);
  EXPECT_GE(m->resets()[0], 5000000u);
}

// name becomes the test-instance suffix, document is the machine JSON, and message must appear
// within the error text.
struct BadMachine {
  const char* name;
  const char* document;
  const char* message;
};

// The default configuration window is 0xE0000000-0xEFFFFFFF. ecam_base moves it, and a window
// start inside it is refused even when the window runs past the end.
const BadMachine kBadMachines[] = {
    {"NotAnObject", R"([1, 2])", "must be a JSON object"},
    {"UnknownKind", R"({"pci": [{"kind": "toaster", "address": "00:02.0"}]})", "pci[0]: unknown kind \"toaster\""},
    {"BadAddress", R"({"pci": [{"kind": "function", "address": "1:40.0", "vendor": 1, "device": 2}]})",
     "pci[0]: address \"1:40.0\" is not bus:device.function"},
    {"TwiceTheSameAddress", R"({"pci": [{"kind": "host_bridge", "address": "00:00.0"},
        {"kind": "host_bridge", "address": "00:00.0"}]})", "pci[1]: address used twice"},
    {"BarNotPowerOfTwo", R"({"pci": [{"kind": "function", "address": "00:02.0", "vendor": 1, "device": 2,
        "bars": [{"index": 0, "kind": "mem32", "size": "0x3000"}]}]})", "is not a power of two"},
    {"BadNumber", R"({"pci": [{"kind": "function", "address": "00:02.0", "vendor": "lots", "device": 2}]})",
     "vendor must be a non-negative number"},
    {"BadChoice", R"({"pci_bios": "maybe"})", "pci_bios \"maybe\" is not one of present, absent, ones_at_bus0_dev0"},
    {"XpllRegisterTheChipLacks", R"({"pci": [{"kind": "adapter", "address": "00:02.0", "device": "0x94C0",
        "chip": "talmo", "xpll": {"0x718": 1}}]})", "xpll register 0x718 is not one of this chip"},
    {"DecoderOnAChipWithout", R"({"pci": [{"kind": "adapter", "address": "00:02.0", "device": "0x9400",
        "chip": "talmo", "vxc": {"0xF6BC": 2}}]})", "vxc register 0xF6BC is not one of this chip"},
    {"DecoderBetweenTheGenerations", R"({"pci": [{"kind": "adapter", "address": "00:02.0", "device": "0x9420",
        "chip": "talmo", "vxc": {"0xF6BC": 2}}]})", "vxc register 0xF6BC is not one of this chip"},
    {"ClockSourcePastTheSelect", R"({"pci": [{"kind": "adapter", "address": "00:02.0", "device": "0x9440",
        "chip": "quessa", "clock_sources_khz": {"16": 1000}}]})", "clock source 16 is not 0-15"},
    {"SensorTemperatureNotANumber", R"({"pci": [{"kind": "adapter", "address": "00:02.0", "device": "0x9400",
        "chip": "talmo", "i2c_lines": [{"line": 0, "slaves": [{"kind": "lm63", "address": "0x98",
        "temperature": "warm"}]}]}]})", "temperature must be a decimal number"},
    {"PcieLinkNotAnObject", R"({"pci": [{"kind": "adapter", "address": "00:02.0", "device": "0x7142",
        "chip": "dorvo", "pcie_link": 3}]})", "pcie_link must be an object"},
    // Windows that the configuration space would shadow (it reads all ones).
    {"BarInDefaultEcam", R"({"pci": [{"kind": "function", "address": "00:02.0", "vendor": 1, "device": 2,
        "bars": [{"index": 2, "kind": "mem64", "size": "0x10000", "address": "0xEFFF8000"}]}]})",
     "00:02.0 BAR 2 at 0xEFFF8000 lies in the memory-mapped configuration space 0xE0000000-0xEFFFFFFF"},
    {"RomInMovedEcam", R"({"ecam_base": "0xB0000000", "pci": [{"kind": "function", "address": "00:02.0",
        "vendor": 1, "device": 2, "rom": {"size": "0x20000", "address": "0xB0100000"}}]})",
     "00:02.0 ROM BAR at 0xB0100000 lies in the memory-mapped configuration space 0xB0000000-0xBFFFFFFF"},
};

// 0xDFFF0000 plus 0x10000 ends just below the window, and 0xF0000000 starts just past it. The I/O
// BAR at 0xE000 is a port address. With ecam_base null there is no window, so 0xE8000000 is kept.
TEST(MachineFileWindows, OutsideTheConfigurationSpaceOrWithoutOneTheyAreKept) {
  for (const char* document : {
           R"({"pci": [{"kind": "function", "address": "00:02.0", "vendor": 1, "device": 2,
               "bars": [{"index": 0, "kind": "mem32", "size": "0x10000", "address": "0xDFFF0000"},
                        {"index": 1, "kind": "mem32", "size": "0x10000", "address": "0xF0000000"},
                        {"index": 2, "kind": "io", "size": "0x100", "address": "0xE000"}]}]})",
           R"({"ecam_base": null, "pci": [{"kind": "function", "address": "00:02.0", "vendor": 1, "device": 2,
               "bars": [{"index": 0, "kind": "mem32", "size": "0x10000", "address": "0xE8000000"}]}]})"}) {
    EXPECT_NO_THROW(sim::MachineFile(nlohmann::json::parse(document), ".")) << document;
  }
}

class BadMachineFile : public testing::TestWithParam<BadMachine> {};

TEST_P(BadMachineFile, IsRefusedWithTheProblemNamed) {
  try {
    sim::MachineFile file(nlohmann::json::parse(GetParam().document), ".");
    FAIL() << "accepted";
  } catch (const sim::MachineFileError& error) {
    // The expected message is matched as a substring, so the error can carry prefixes such as the
    // field path. FAIL covers a document the constructor accepts.
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
  }
}

// Each instance is named by its entry's name field, such as BadChoice.
INSTANTIATE_TEST_SUITE_P(Documents, BadMachineFile, testing::ValuesIn(kBadMachines),
                         [](const auto& info) { return std::string(info.param.name); });

// The machine file does not exist yet, so the run writes the default machine to it. Its pci list
// has as many entries as DefaultDocument's.
TEST(MachineFileRun, NewFileStartsAsTheDefaultAndIsWritten) {
  TempDir dir;
  const auto machine = dir / "pc.json";
  const auto first = RunVelmoran({}, dir.path(), machine);
  EXPECT_EQ(first.exit_code, 0) << first.errors;
  ASSERT_TRUE(std::filesystem::exists(machine));
  const auto written = nlohmann::json::parse(dir.Read("pc.json"));
  EXPECT_EQ(written["pci"].size(), sim::MachineFile::DefaultDocument()["pci"].size());
  // The written file is a machine the next run takes as it is.
  const auto second = RunVelmoran({}, dir.path(), machine);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.output, first.output);
}

TEST(MachineFileRun, MalformedFileIsAClearErrorAndStaysUnchanged) {
  TempDir dir;
  // The bridge entry lacks "secondary". The error names the file and the path pci[0], and the file
  // is left as it was.
  const std::string broken = R"({"pci": [ {"kind": "bridge", "address": "00:01.0"} ]})";
  dir.Write("pc.json", broken);
  const auto result = RunVelmoran({}, dir.path(), dir / "pc.json");
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.errors.find("machine file"), std::string::npos);
  EXPECT_NE(result.errors.find("pc.json: pci[0]: missing field \"secondary\""), std::string::npos) << result.errors;
  EXPECT_EQ(dir.Read("pc.json"), broken);

  dir.Write("pc.json", "{ not json");
  const auto unparsable = RunVelmoran({}, dir.path(), dir / "pc.json");
  EXPECT_NE(unparsable.exit_code, 0);
  EXPECT_NE(unparsable.errors.find("is not valid JSON"), std::string::npos);

  // A number beyond the range of a double fails the parse too: a clear error,
  // not an escaped exception.
  dir.Write("pc.json", R"({"ecam_base": 1e500})");
  const auto overflow = RunVelmoran({}, dir.path(), dir / "pc.json");
  // The exit code here is exactly 1, not just nonzero.
  EXPECT_EQ(overflow.exit_code, 1);
  EXPECT_NE(overflow.errors.find("is not valid JSON"), std::string::npos) << overflow.errors;
}

}  // namespace
