// The TX10 power-state control end to end: a C program of the flat
// interface (tests/devlib/probe) selects the 3D state on two TX10 adapters
// of a machine file, one with a VDDC rail and one without, and "TOOL.LOG"
// at level 3 tells why the second kept its voltage.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "FamilyMachines.h"
#include "ToolBoard.h"
#include "support/AdapterMachines.h"
#include "support/RunVelmoran.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/QupaDataTables.h"
#include "tools/VoltageTables.h"

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

constexpr uint8_t kRegulator = 0xC2;

std::vector<uint8_t> Move(uint16_t to, uint16_t from, bool toRegister) {
  using namespace tools::qupa;
  return toRegister ? CommandTable(0, 4).Do(Op::Move, Reg(to), PS(0)).End().Body()
                    : CommandTable(0, 4).Do(Op::Move, PS(0), Reg(from)).End().Body();
}

// Boot 300/400 MHz at 1000 mV, 3D 750/900 MHz at 1200 mV; the clock tables
// keep their clocks in 0x1A00 and 0x1A04, table 67 its request in 0x1A08.
std::vector<uint8_t> Image(bool vddc) {
  tools::qupa::KinetraTable table = {
      .states = {{0, 0}, {1, 1}},
      .clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000},
                     {.engineClock = 75000, .memoryClock = 90000, .vddc = 1200}},
      .nonClocks = {{.classification = 0x0008}, {.classification = 0x0105}},
      .bootClockInfo = 0};
  tools::BiosImageBuilder builder;
  builder.DeviceId(0x9400)
      .BiosSize(0x10000)
      .CommandTable(10, Move(0x1A00 / 4, 0, true))
      .CommandTable(11, Move(0x1A04 / 4, 0, true))
      .CommandTable(48, Move(0, 0x1A00 / 4, false))
      .CommandTable(47, Move(0, 0x1A04 / 4, false))
      .CommandTable(67, Move(0x1A08 / 4, 0, true))
      .DataTable(15, tools::qupa::KinetraTableBody(table), 4, 1);
  if (vddc) {
    tools::voltage::ObjectEntry object;
    object.type = 1;
    object.i2cLine = 1;
    object.i2cAddress = kRegulator;
    object.i2cRegister = 0x21;
    object.baseLevel = 800;
    object.step = 25;
    for (uint8_t i = 0; i < 20; ++i) object.vids.push_back(static_cast<uint8_t>(0x40 + i));
    builder.DataTable(32, tools::voltage::ObjectInfoBody({object}));
  }
  return builder.Build();
}

TEST(ToolKinetra, The3DStateWithAndWithoutAVddcRail) {
  TempDir dir;
  std::vector<std::string> adapters;
  for (int slot : {0, 1}) {
    const std::string rom = "bios" + std::to_string(slot) + ".rom";
    dir.Write(rom, testing_support::AsText(Image(slot == 0)));
    std::string changes = testing_support::MergedText(
        R"({"rom_part": {"kind": "plain", "image": ")" + rom + "\"}}",
        devlib_test::I2CLines({{1, "[" + devlib_test::RegisterSlave(kRegulator, {{0x21, 0x4C}}) + "]"}}));
    adapters.push_back(devlib_test::FamilyAdapterText("talmo", 0x9400, slot, changes));
  }
  std::ofstream(dir / "machine.json") << testing_support::PlatformText("{}", testing_support::ListOf(adapters));
  const RunResult r = RunProgram(DEVLIB_PROBE,
                                 {"loglevel", "3", "init", "walk", "caps", "0", "caps", "1", "getkt", "0", "setkt",
                                  "0", "-1", "getkt", "0", "rd", "0", "0x1A08", "setkt", "1", "-1", "getkt", "1",
                                  "rd", "1", "0x1A00", "rd", "1", "0x1A04", "rd", "1", "0x1A08"},
                                 dir.path(), dir / "machine.json");
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  const size_t walked = r.output.find("end\n");
  ASSERT_NE(walked, std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(walked + 4),
            "caps 00000023\n"  // the 3D state, VDDC, VDDC with the 3D state
            "caps 00000001\n"
            "getkt 0 00000000\n"
            "setkt 0\n"
            "getkt 0 FFFFFFFF\n"
            "rd 04B00001\n"  // VDDC 1200 mV
            "setkt 0\n"
            "getkt 0 FFFFFFFF\n"
            "rd 000124F8\n"
            "rd 00015F90\n"
            "rd 00000000\n");
  const std::string log = dir.Read("TOOL.LOG");
  size_t count = 0;
  for (size_t at = log.find("CTalmoKinetraControl::SetKTMode - no VDDC control"); at != std::string::npos;
       at = log.find("CTalmoKinetraControl::SetKTMode - no VDDC control", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << log;
}

}  // namespace
