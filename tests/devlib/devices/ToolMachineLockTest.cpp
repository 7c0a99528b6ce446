// A program of the device library holds its machine as velmoran does, for
// its whole life: velmoran waits its turn until the program has saved and
// ended, and a program whose lock was taken from it saves nothing over
// what others did meanwhile.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "sim/file/MachineFile.h"
#include "support/RunVelmoran.h"
#include "support/SteppedRun.h"
#include "support/TempDir.h"
#include "tools/Family6ImageBuilder.h"

using namespace testing_support;

namespace {

constexpr const char* kKento = "3";  // the built-in machine's Kento board

struct LibraryProgramSetup {
  TempDir dir;
  std::filesystem::path machine = dir / "pc.json";
  LibraryProgramSetup() {
    dir.Write("pc.json", sim::MachineFile::DefaultDocument().dump(2));
    const auto image = tools::Family6ImageBuilder().RomSize(0x80).PartNumber("113-K0001-002").Build();
    dir.Write("k.rom", std::string(image.begin(), image.end()));
  }
  RunResult Program() { return RunVelmoran({"-p", kKento, "k.rom", "-f"}, dir.path(), machine); }
};

// Lets the program run until it reaches the step.
void RunTo(SteppedRun& program, const std::string& step) {
  for (std::string at = program.Next(); at != step; at = program.Next()) {
    ASSERT_FALSE(at.empty()) << "ended before " << step;
    program.Go();
  }
}

TEST(ToolMachineLock, VelmoranWaitsUntilTheProgramHasSavedAndEnded) {
  LibraryProgramSetup setup;
  SteppedRun program({}, setup.dir.path(), setup.machine, {}, DEVLIB_PROBE);
  RunTo(program, "read");
  RunResult run = setup.Program();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("is in use"), std::string::npos) << run.errors;
  program.Go();
  RunTo(program, "saved");  // ToolSaveMachine is done; the program lives on
  run = setup.Program();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("is in use"), std::string::npos) << run.errors;
  EXPECT_EQ(program.Finish().exit_code, 0);
  run = setup.Program();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
}

TEST(ToolMachineLock, AProgramWhoseLockWasTakenSavesNothing) {
  LibraryProgramSetup setup;
  SteppedRun program({}, setup.dir.path(), setup.machine, {}, DEVLIB_PROBE);
  RunTo(program, "read");
  std::filesystem::remove(setup.dir / "pc.json.lock");
  const RunResult run = setup.Program();
  ASSERT_EQ(run.exit_code, 0) << run.output << run.errors;
  const std::string flashed = setup.dir.Read("pc.json");
  const RunResult late = program.Finish();
  EXPECT_EQ(late.exit_code, 2);
  EXPECT_NE(late.errors.find("pc.json.lock was removed or replaced while the machine was in use; not saved"),
            std::string::npos)
      << late.errors;
  EXPECT_EQ(setup.dir.Read("pc.json"), flashed);
  EXPECT_TRUE(setup.dir.Exists("pc.json.rom_02_02_0.bin"));
}

}  // namespace
