// Hostile video BIOSes posted through the flat interface: each unposted
// board's ASIC_Init would run for hours if any unit of the interpreter's work
// went uncounted; ToolGetNextAdapter hands every adapter out, each run ends
// with the budget's status, and at log level 3 no run writes more to
// "TOOL.LOG" than its cap, with a line saying what was dropped.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HostileTables.h"
#include "devlib/core/QupaCommandTables.h"
#include "support/AdapterMachines.h"
#include "support/RunVelmoran.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using testing_support::AsText;
using testing_support::ListOf;
using testing_support::PlatformText;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

size_t CountLines(const std::string& text, const std::string& ending) {
  size_t count = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    count += line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
  }
  return count;
}

TEST(HostileTables, PostingEndsEveryRunOnItsBudgetWithTheLogUnderItsCap) {
  const std::vector<devlib_test::HostileTable> tables = devlib_test::HostileTables();
  TempDir dir;
  for (size_t slot = 0; slot < tables.size(); ++slot) dir.Write(devlib_test::ImageFile(slot), AsText(tables[slot].image));
  std::ofstream(dir / "machine.json") << PlatformText("{}", ListOf(devlib_test::HostileBoards(tables)));

  const RunResult r = RunProgram(DEVLIB_PROBE, {"loglevel", "3", "init", "walk"}, dir.path(), dir / "machine.json");
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(CountLines(r.output, "(BN:1, DN:0)") + CountLines(r.output, "(BN:1, DN:8)") +
                CountLines(r.output, "(BN:1, DN:16)") + CountLines(r.output, "(BN:1, DN:24)"),
            tables.size())
      << r.output;

  std::ifstream file(dir / "TOOL.LOG", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(CountLines(log, "Command table 0 ended with status 0x89"), tables.size());
  EXPECT_EQ(CountLines(log, "ASIC init ret = 0"), tables.size());
  // The register traces of the IO program's reads and of the copies pass
  // the cap; the SWITCH touches no register, and the delays poll the GPU
  // counter through the device's own aperture, which traces nothing.
  EXPECT_EQ(CountLines(log, " bytes dropped"), 2u);
  EXPECT_LT(log.size(), tables.size() * devlib::kQupaLogCapBytes + 0x10000);
}

}  // namespace
