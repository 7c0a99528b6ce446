// A run and its save as a flash tool's user relies on them: "PASS" only for
// a ROM the machine keeps, a killed or failed save that leaves all old or
// all new files, one run at a time however runs interleave, and no change
// dropped. End to end on the real program; kills and races are placed with
// the program's test-only step seam, not with timing.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "sim/file/MachineFile.h"
#include "support/RunVelmoran.h"
#include "support/SteppedRun.h"
#include "support/TempDir.h"
#include "tools/Family6ImageBuilder.h"

using namespace testing_support;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kKento = "3";          // the built-in machine's Kento board (02:02.0)
constexpr const char* kSecondKento = "5";    // a second one at 02:04.0
constexpr uint32_t kEepromSize = 0x80;       // its 24C01
constexpr const char* kKentoImage = "pc.json.rom_02_02_0.bin";

Bytes Family6(const std::string& partNumber) {
  return tools::Family6ImageBuilder().RomSize(kEepromSize).PartNumber(partNumber).Build();
}

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

json& KentoEntry(json& document) {
  for (json& entry : document["pci"]) {
    if (entry.value("address", "") == "02:02.0") return entry;
  }
  throw std::logic_error("no Kento board");
}

// The built-in machine as a file, with a second Kento board when asked.
void WriteBuiltInMachine(const TempDir& dir, bool secondKento = false) {
  json document = sim::MachineFile::DefaultDocument();
  if (secondKento) {
    json kento = KentoEntry(document);
    kento["address"] = "02:04.0";
    kento["bars"][0]["address"] = "0xFC500000";
    kento["rom"]["address"] = "0xFC440000";
    document["pci"].push_back(kento);
  }
  dir.Write("pc.json", document.dump(2));
}

// What the EEPROM of a Kento board holds, read by a run of its own.
std::string EepromOf(const TempDir& dir, const std::string& adapter, const std::string& file = "pc.json") {
  fs::remove(dir / "read.rom");
  const RunResult run = RunVelmoran({"-s", adapter, "read.rom"}, dir.path(), dir / file);
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  return dir.Read("read.rom");
}

std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") || name.ends_with(".journal")) found.push_back(name);
  }
  return found;
}

std::optional<std::string> ResultFile(const fs::path& dir) {
  if (!fs::exists(dir / "errorid.tmp")) return std::nullopt;
  std::ifstream in(dir / "errorid.tmp");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The built-in machine's Kento board is programmed at every step of a run
// (its start, each text it prints, each step of its save) and the run is
// killed there. Whatever the step, the next run finds the machine all old
// or all new, no temporary or journal stays, and "PASS" stands only where
// the EEPROM holds the new image.
TEST(RunSafety, AKillAtAnyStepLeavesAllOldOrAllNew) {
  const Bytes image = Family6("113-K0001-002");
  Bytes fresh = image;
  fresh.resize(kEepromSize, 0xFF);
  const std::string blank(kEepromSize, '\xFF');

  std::vector<std::string> steps;
  {
    TempDir dir;
    WriteBuiltInMachine(dir);
    dir.Write("k.rom", Text(image));
    SteppedRun run({"-p", kKento, "k.rom", "-f", "-ps"}, dir.path(), dir / "pc.json");
    for (std::string step = run.Next(); !step.empty(); step = run.Next()) {
      steps.push_back(step);
      run.Go();
    }
    EXPECT_EQ(run.Finish().exit_code, 0);
  }
  // Every step of the session and the save, and console steps spread over
  // the command up to 30 points in all.
  std::vector<size_t> points;
  const size_t console = std::count(steps.begin(), steps.end(), "console");
  const size_t every = std::max<size_t>(1, console / std::max<size_t>(1, 30 - (steps.size() - console)));
  for (size_t i = 0, seen = 0; i < steps.size(); ++i) {
    if (steps[i] != "console" || seen++ % every == 0) points.push_back(i);
  }
  EXPECT_GE(points.size(), 20u);
  for (const char* expected : {"lock", "read", "save", "journal", "renamed pc.json", "saved"}) {
    EXPECT_NE(std::find(steps.begin(), steps.end(), expected), steps.end()) << expected;
  }

  std::set<std::string> outcomes;
  for (const size_t point : points) {
    SCOPED_TRACE("killed at step " + std::to_string(point) + " " + steps[point]);
    TempDir dir;
    WriteBuiltInMachine(dir);
    dir.Write("errorid.tmp", "PASS\n");  // an earlier run's
    dir.Write("k.rom", Text(image));
    {
      SteppedRun run({"-p", kKento, "k.rom", "-f", "-ps"}, dir.path(), dir / "pc.json");
      for (size_t i = 0; i < point; ++i) {
        ASSERT_EQ(run.Next(), steps[i]);
        run.Go();
      }
      ASSERT_EQ(run.Next(), steps[point]);
      run.Kill();
    }
    const std::optional<std::string> result = ResultFile(dir.path());
    const std::string eeprom = EepromOf(dir, kKento);
    EXPECT_TRUE(Leftovers(dir.path()).empty()) << ::testing::PrintToString(Leftovers(dir.path()));
    json document = json::parse(dir.Read("pc.json"));
    const bool named = KentoEntry(document)["rom_part"].contains("image");
    if (eeprom == Text(fresh)) {
      outcomes.insert("new");
      EXPECT_TRUE(named);
      EXPECT_EQ(dir.Read(kKentoImage), Text(fresh));
    } else {
      outcomes.insert("old");
      EXPECT_EQ(eeprom, blank);
      EXPECT_FALSE(named);
      EXPECT_NE(result, "PASS\n");
    }
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"old", "new"}));
}

// A full disk at each file a save writes (the image, the machine file, the
// journal): the run fails with the command's error id, the files stay as
// they were, and nothing of the save is left.
TEST(RunSafety, AFullDiskAtAnyWriteOfTheSaveKeepsTheOldFilesWhole) {
  for (int write = 1; write <= 3; ++write) {
    SCOPED_TRACE("write " + std::to_string(write));
    TempDir dir;
    WriteBuiltInMachine(dir);
    dir.Write("k.rom", Text(Family6("113-K0001-002")));
    const std::string document = dir.Read("pc.json");
    SteppedRun run({"-p", kKento, "k.rom", "-f", "-ps", "-nw"}, dir.path(), dir / "pc.json",
                   {{"VELMORAN_TEST_FULL_DISK_AT", std::to_string(write)}});
    const RunResult result = run.Finish();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.errors.find("cannot be written: No space left on device"), std::string::npos) << result.errors;
    EXPECT_EQ(dir.Read("errorid.tmp"), "0FL01\n");
    EXPECT_EQ(dir.Read("pc.json"), document);
    EXPECT_FALSE(dir.Exists(kKentoImage));
    EXPECT_TRUE(Leftovers(dir.path()).empty()) << ::testing::PrintToString(Leftovers(dir.path()));
    EXPECT_EQ(EepromOf(dir, kKento), std::string(kEepromSize, '\xFF'));
  }
}

// Run A programs one Kento board and is held at each of its steps while run
// B programs the other to its end. B either did its work or said the
// machine is in use; every flash reported as PASS is in the machine at the
// end.
TEST(RunSafety, TwoRunsRacingAtAnyStepLoseNoUpdate) {
  const Bytes first = Family6("113-K0001-00A");
  const Bytes second = Family6("113-K0001-00B");
  const auto stored = [](Bytes image) {
    image.resize(kEepromSize, 0xFF);
    return Text(image);
  };
  std::vector<std::string> steps;
  {
    TempDir dir;
    WriteBuiltInMachine(dir, true);
    dir.Write("a.rom", Text(first));
    SteppedRun run({"-p", kKento, "a.rom", "-f", "-ps"}, dir.path(), dir / "pc.json");
    for (std::string step = run.Next(); !step.empty(); step = run.Next()) {
      if (step != "console" || std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
      run.Go();
    }
  }
  for (size_t point = 0; point < steps.size(); ++point) {
    SCOPED_TRACE("A held at " + steps[point]);
    TempDir dir;
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    WriteBuiltInMachine(dir, true);
    dir.Write("a/a.rom", Text(first));
    dir.Write("b/b.rom", Text(second));
    SteppedRun a({"-p", kKento, "a.rom", "-f", "-ps", "-nw"}, dir / "a", dir / "pc.json");
    for (std::string step = a.Next(); step != steps[point]; step = a.Next()) {
      ASSERT_FALSE(step.empty());
      a.Go();
    }
    const RunResult b = RunVelmoran({"-p", kSecondKento, "b.rom", "-f", "-ps", "-nw"}, dir / "b", dir / "pc.json");
    const RunResult done = a.Finish();
    EXPECT_EQ(done.exit_code, 0) << done.output << done.errors;
    EXPECT_EQ(ResultFile(dir / "a"), "PASS\n");
    if (b.exit_code == 0) {
      EXPECT_EQ(ResultFile(dir / "b"), "PASS\n");
      EXPECT_EQ(EepromOf(dir, kSecondKento), stored(second));
    } else {
      EXPECT_EQ(b.errors, "velmoran: machine " + (dir / "pc.json").string() + " is in use\n");
      EXPECT_EQ(ResultFile(dir / "b"), std::nullopt);
      EXPECT_EQ(EepromOf(dir, kSecondKento), std::string(kEepromSize, '\xFF'));
    }
    EXPECT_EQ(EepromOf(dir, kKento), stored(first));
  }
}

// The lock is a file beside the machine file that saves never replace: a
// run that holds it keeps every other run out across its saves, and a run
// refused at its start leaves no "PASS" of an earlier run behind.
TEST(RunSafety, ALockHeldAcrossTheSaveKeepsASecondRunOut) {
  TempDir dir;
  WriteBuiltInMachine(dir);
  dir.Write("k.rom", Text(Family6("113-K0001-002")));
  SteppedRun a({"-i"}, dir.path(), dir / "pc.json");
  for (std::string step = a.Next(); step != "saved"; step = a.Next()) a.Go();  // saved, lock still held
  dir.Write("errorid.tmp", "PASS\n");
  const RunResult b = RunVelmoran({"-p", kKento, "k.rom", "-f", "-ps"}, dir.path(), dir / "pc.json");
  EXPECT_EQ(b.exit_code, 1);
  EXPECT_NE(b.errors.find("is in use"), std::string::npos) << b.errors;
  EXPECT_FALSE(dir.Exists("errorid.tmp"));
  EXPECT_EQ(a.Finish().exit_code, 0);
  EXPECT_TRUE(dir.Exists("pc.json.lock"));
}

// The built-in machine's Kento board has no image file: its flash gets one
// beside the machine file and stays across runs; two machine files in one
// folder keep their ROMs apart.
TEST(RunSafety, PartsWithoutAnImageFileKeepTheirFlashPerMachineFile) {
  TempDir dir;
  dir.Write("a.rom", Text(Family6("113-K0001-00A")));
  dir.Write("b.rom", Text(Family6("113-K0001-00B")));
  const RunResult a = RunVelmoran({"-p", kKento, "a.rom", "-f", "-ps"}, dir.path(), dir / "a.json");
  EXPECT_EQ(a.exit_code, 0) << a.output << a.errors;
  EXPECT_EQ(dir.Read("errorid.tmp"), "PASS\n");
  const RunResult b = RunVelmoran({"-p", kKento, "b.rom", "-f"}, dir.path(), dir / "b.json");
  EXPECT_EQ(b.exit_code, 0) << b.output << b.errors;

  const RunResult listed = RunVelmoran({"-i"}, dir.path(), dir / "a.json");
  EXPECT_NE(listed.output.find("113-K0001-00A"), std::string::npos) << listed.output;
  EXPECT_EQ(EepromOf(dir, kKento, "a.json").substr(0, 0x40), dir.Read("a.rom").substr(0, 0x40));
  EXPECT_EQ(EepromOf(dir, kKento, "b.json").substr(0, 0x40), dir.Read("b.rom").substr(0, 0x40));
  EXPECT_TRUE(dir.Exists("a.json.rom_02_02_0.bin"));
  EXPECT_TRUE(dir.Exists("b.json.rom_02_02_0.bin"));
  EXPECT_FALSE(dir.Exists("a.json.rom_01_00_0.bin"));  // unchanged parts get no file
}

struct SmallCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string message;  // in what the run printed
};

// Hostile or mistaken input with a clear message and nothing written.
TEST(RunSafety, SmallCasesAreRefusedWithTheirMessages) {
  TempDir dir;
  WriteBuiltInMachine(dir);
  dir.Write("k.rom", Text(Family6("113-K0001-002")));
  ASSERT_EQ(RunVelmoran({"-p", kKento, "k.rom", "-f"}, dir.path(), dir / "pc.json").exit_code, 0);
  const std::string image = dir.Read(kKentoImage);
  fs::create_directory(dir / "adir");
  dir.Write("over-image.txt", std::string("outfile = ") + kKentoImage + "\nbanner = \"b\"\ncommand = -i\n");
  dir.Write("over-machine.txt", "outfile = pc.json\nbanner = \"b\"\ncommand = -i\n");
  fs::create_symlink("loop.json", dir / "loop.json");

  const SmallCase cases[] = {
      {"ImageIsAFolder", {"-p", "1", "adir"}, 1, "File adir cannot be read: Is a directory\n"},
      {"PackageOverTheMachinesImage", {"-pak", "over-image.txt"}, 1,
       std::string("File ") + kKentoImage + " belongs to the machine; not overwritten.\n"},
      {"PackageOverTheMachineFile", {"-pak", "over-machine.txt"}, 1,
       "File pc.json belongs to the machine; not overwritten.\n"},
  };
  const std::string document = dir.Read("pc.json");
  for (const SmallCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunVelmoran(c.args, dir.path(), dir / "pc.json");
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(dir.Read(kKentoImage), image);
    EXPECT_EQ(json::parse(dir.Read("pc.json")), json::parse(document));
  }

  const RunResult loop = RunVelmoran({"-i"}, dir.path(), dir / "loop.json");
  EXPECT_EQ(loop.exit_code, 1);
  EXPECT_EQ(loop.errors, "velmoran: machine file " + (dir / "loop.json").string() +
                             ": cannot be resolved: Too many levels of symbolic links\n");
}

}  // namespace
