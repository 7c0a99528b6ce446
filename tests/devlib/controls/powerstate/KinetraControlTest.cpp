// The TX10 power-state control through the flat interface on sim adapters
// whose video BIOS is built per case: selecting modes (the witnesses of
// the voltage and clock tables and the mode register in the access log),
// the leakage correction from the eFuses, the profiling text, and images
// whose power-state table is malformed.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "KinetraBoard.h"
#include "devlib/controls/powerstate/CTalmoKinetraControl.h"
#include "devlib/core/DeviceData.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/Tool.h"

using kinetra_test::Adapter;
using kinetra_test::Bios;
using kinetra_test::KinetraBoard;
using kinetra_test::kEngineWitness;
using kinetra_test::kMemoryWitness;
using kinetra_test::kModeRegister;
using kinetra_test::kVoltageWitness;
using kinetra_test::ThreeStates;
using kinetra_test::VddcLevel;
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

namespace {

constexpr uint32_t kFuseAddress = 0x110;

// Rows 10, 20 and 255 (1150, 1100, 1050 mV); leakage-ID bits 0-7 in bits
// 0-7 of the fuse word at address 0 (fuse base 0).
tools::qupa::LeakageProfiling Leakage() {
  return {.voltageProfileId = 3,
          .voltageTableSize = 64,
          .fuseBase = 0,
          .fuses = {0, 1, 2, 3, 4, 5, 6, 7},
          .rows = {{10, 1150}, {20, 1100}, {255, 1050}}};
}

std::string Fuses(uint32_t leakageId) { return R"({"dpm": {"spare_efuses": {"0x0": )" + std::to_string(leakageId) + "}}}"; }

Bios WithLeakage() { return {.table = ThreeStates(), .leakage = Leakage()}; }

// The writes of a mode without the eFuse reads.
Writes Applied(KinetraBoard& board, int slot) {
  Writes writes = board.Writes(slot);
  std::erase_if(writes, [](const auto& write) { return write.first == kFuseAddress; });
  return writes;
}

TEST(KinetraControl, ModesApplyVoltageAndClocksInTheirOrderThenKeepTheMode) {
  KinetraBoard board({{{.table = ThreeStates()}}});
  DeviceData* h = board.Handle(0);
  EXPECT_EQ(ToolHasKinetraControl(h), 0);
  EXPECT_EQ(h->capabilities & (kCapability3DPerformanceState | kCapabilityVDDC3D),
            uint32_t{kCapability3DPerformanceState | kCapabilityVDDC3D});
  board.Writes(0);

  // 3D: voltage first, then the clocks, then the mode.
  EXPECT_EQ(ToolSetKTMode(h, -1), 0);
  EXPECT_EQ(Applied(board, 0), (Writes{{kVoltageWitness, VddcLevel(1200)},
                                       {kEngineWitness, 75000},
                                       {kMemoryWitness, 90000},
                                       {kModeRegister, 0xFFFFFFFF}}));
  // 2D: the clocks first.
  EXPECT_EQ(ToolSetKTMode(h, -65536), 0);
  EXPECT_EQ(Applied(board, 0), (Writes{{kEngineWitness, 50000},
                                       {kMemoryWitness, 60000},
                                       {kVoltageWitness, VddcLevel(1100)},
                                       {kModeRegister, 0xFFFF0000}}));
  // A number is a clock-info entry, applied like the 3D state.
  EXPECT_EQ(ToolSetKTMode(h, 0), 0);
  EXPECT_EQ(Applied(board, 0), (Writes{{kVoltageWitness, VddcLevel(1000)},
                                       {kEngineWitness, 30000},
                                       {kMemoryWitness, 40000},
                                       {kModeRegister, 0}}));
  // Entry 3 is not below the state count: nothing is touched.
  EXPECT_EQ(ToolSetKTMode(h, 3), 1);
  EXPECT_EQ(Applied(board, 0), Writes{});
  int32_t mode = 7;
  EXPECT_EQ(ToolGetKTMode(h, &mode), 0);
  EXPECT_EQ(mode, 0);
}

TEST(KinetraControl, LeakageLowersThe3DVoltageByTheFusedLeakageId) {
  struct Case {
    const char* name;
    Adapter adapter;
    uint32_t millivolts;
  };
  Bios revision1 = WithLeakage();
  revision1.leakageFormat = 1;
  Bios noProfiling = {.table = ThreeStates()};
  // Revision 2.1 has leakage rows but reads the fuses with base 0xA80, not
  // the table's.
  Bios revision21 = WithLeakage();
  revision21.leakageContent = 1;
  revision21.leakage->fuseBase = 0x1000;
  revision21.leakage->fuses = {0xA80, 0xA81, 0xA82, 0xA83, 0xA84, 0xA85, 0xA86, 0xA87};
  const std::vector<Case> cases = {
      {"id 15: the row of 20", {WithLeakage(), Fuses(15)}, 1100},
      {"id 25: the row of 255 ends the list", {WithLeakage(), Fuses(25)}, 1050},
      {"id 5: the first row", {WithLeakage(), Fuses(5)}, 1150},
      {"revision 1.x has no leakage rows", {revision1, Fuses(15)}, 1200},
      {"no profiling table", {noProfiling, Fuses(15)}, 1200},
      {"revision 2.1: base 0xA80", {revision21, Fuses(15)}, 1100},
      {"eFuse read never done: after the bound, the table's",
       {WithLeakage(), testing_support::MergedText(Fuses(15), R"({"faults": {"efuse_never_done": true}})")},
       1200},
  };
  std::vector<Adapter> adapters;
  for (const Case& c : cases) adapters.push_back(c.adapter);
  KinetraBoard board(adapters);
  for (size_t slot = 0; slot < cases.size(); ++slot) {
    const int s = static_cast<int>(slot);
    board.Writes(s);
    EXPECT_EQ(ToolSetKTMode(board.Handle(s), -1), 0) << cases[slot].name;
    const Writes writes = Applied(board, s);
    ASSERT_FALSE(writes.empty()) << cases[slot].name;
    EXPECT_EQ(writes.front(), (std::pair<uint32_t, uint32_t>{kVoltageWitness, VddcLevel(cases[slot].millivolts)}))
        << cases[slot].name;
  }
  // Each leakage-ID bit is one read: the word's address, then with bit 2.
  board.Writes(0);
  auto& control = dynamic_cast<devlib::CTalmoKinetraControl&>(*board.Control(0));
  EXPECT_EQ(control.ReadASICLeakageID(), 15);
  const Writes reads = board.Writes(0);
  ASSERT_EQ(reads.size(), 16u);
  EXPECT_EQ(reads[0], (std::pair<uint32_t, uint32_t>{kFuseAddress, 0}));
  EXPECT_EQ(reads[1], (std::pair<uint32_t, uint32_t>{kFuseAddress, 4}));
  // The bound of the wait: 1000 polls 1 us apart, then 0.
  auto& stuck = dynamic_cast<devlib::CTalmoKinetraControl&>(*board.Control(6));
  EXPECT_EQ(stuck.ReadASICLeakageID(), 0);
}

TEST(KinetraControl, AFailingStepFailsTheModeAndKeepsTheModeRegister) {
  Bios noSetVoltage = {.table = ThreeStates(), .setVoltage = false};
  Bios noVddc = {.table = ThreeStates(), .vddc = false};
  KinetraBoard board({{noSetVoltage}, {noVddc}});
  for (int slot : {0, 1}) {
    ToolWriteReg32(board.Handle(slot), kModeRegister, 0x1234);
    board.Writes(slot);
  }
  // The voltage cannot be set: 3D stops before the clocks are raised; 2D
  // has set them and fails all the same.
  EXPECT_EQ(ToolSetKTMode(board.Handle(0), -1), 1);
  EXPECT_EQ(Applied(board, 0), Writes{});
  EXPECT_EQ(ToolSetKTMode(board.Handle(0), -65536), 1);
  EXPECT_EQ(Applied(board, 0), (Writes{{kEngineWitness, 50000}, {kMemoryWitness, 60000}}));
  int32_t mode = 0;
  EXPECT_EQ(ToolGetKTMode(board.Handle(0), &mode), 0);
  EXPECT_EQ(mode, 0x1234);

  // Without a VDDC rail the voltage stays, the clocks and the mode are set.
  EXPECT_EQ(board.Handle(1)->capabilities & (kCapabilityVDDC | kCapabilityVDDC3D), 0u);
  EXPECT_EQ(board.Handle(1)->capabilities & kCapability3DPerformanceState, uint32_t{kCapability3DPerformanceState});
  EXPECT_EQ(ToolSetKTMode(board.Handle(1), -1), 0);
  EXPECT_EQ(Applied(board, 1), (Writes{{kEngineWitness, 75000}, {kMemoryWitness, 90000}, {kModeRegister, 0xFFFFFFFF}}));
  EXPECT_EQ(ToolGetKTMode(board.Handle(1), &mode), 0);
  EXPECT_EQ(mode, -1);
}

TEST(KinetraControl, ProfilingTextAndTheCutOfALongText) {
  KinetraBoard board({{WithLeakage(), Fuses(0x2A)}, {{.table = ThreeStates()}}});
  std::vector<char> text(kToolTextSize, 'x');
  const std::string expected =
      "           -= ASIC Profiling Info =-\n"
      "                Table Rev = 2.2\n"
      "               Table Size = 90\n"
      " Voltage Table Profile ID = 3\n"
      "       Voltage Table Size = 64\n"
      "           Leakage ID [0] = 10\n"
      "              Voltage [0] = 1.15 V\n"
      "           Leakage ID [1] = 20\n"
      "              Voltage [1] = 1.1 V\n"
      "           Leakage ID [2] = 255\n"
      "              Voltage [2] = 1.05 V\n"
      "              Fuse ID (0) = 0\n"
      "              Fuse ID (1) = 1\n"
      "              Fuse ID (2) = 2\n"
      "              Fuse ID (3) = 3\n"
      "              Fuse ID (4) = 4\n"
      "              Fuse ID (5) = 5\n"
      "              Fuse ID (6) = 6\n"
      "              Fuse ID (7) = 7\n"
      "\n"
      " Leakage ID from ASIC = 42\n"
      " ASIC Leakage current = 5.25 A\n";
  for (int32_t mode : {0x40000000, 0x40000001}) {
    ASSERT_EQ(ToolDescribeKTMode(board.Handle(0), text.data(), mode, 0), 0) << mode;
    EXPECT_EQ(std::string(text.data()), expected) << mode;
  }
  // The 3D and 2D modes, which have bit 30 set too, describe their state.
  ASSERT_EQ(ToolDescribeKTMode(board.Handle(0), text.data(), -1, 0), 0);
  EXPECT_STREQ(text.data(), " : PERFORMANCE_MODE, 3DPERFORMANCE_STATE : ");
  // No profiling table: 1, the buffer untouched.
  std::strcpy(text.data(), "kept");
  EXPECT_EQ(ToolDescribeKTMode(board.Handle(1), text.data(), 0x40000000, 0), 1);
  EXPECT_STREQ(text.data(), "kept");
}

// Tables the control must read without leaving its copy or the image.
TEST(KinetraControl, MalformedTablesStayInsideTheCopyAndTheImage) {
  struct Case {
    const char* name;
    Bios bios;
    bool control;
    bool threeD;
  };
  tools::qupa::KinetraTable farNonClocks = ThreeStates();
  farNonClocks.nonClocksAt = 0x300;  // past the length the counts give
  tools::qupa::KinetraTable farClock = ThreeStates();
  farClock.states[2] = {2, 255};
  tools::qupa::KinetraTable sizeZero = ThreeStates();
  sizeZero.stateEntrySize = 0;
  tools::qupa::KinetraTable bootFar = ThreeStates();
  bootFar.bootClockInfoAt = 0xFFFF;
  const std::vector<Case> cases = {
      {"arrays past the counted length", {.table = farNonClocks}, true, true},
      // Clock-info array at table offset 0xFFFF: entry 255 lies past the
      // 128 KB buffer.
      {"a clock index past the image", {.table = farClock, .kinetraAt = 0xFF00, .tablePatches = {{11, {0xFF, 0xFF}}}},
       false, false},
      {"entry size 0", {.table = sizeZero}, false, false},
      // 255 states of 255 bytes, clock-info entries of 255 bytes: the
      // counted length reaches past the buffer.
      {"counts reaching past the buffer",
       {.table = ThreeStates(), .kinetraAt = 0xFF40, .tablePatches = {{5, {255, 255, 255}}}}, true, false},
      {"a boot offset far past the table", {.table = bootFar, .kinetraAt = 0xFF40}, true, true},
      {"revision 4.2", {.table = ThreeStates(), .content = 2}, false, false},
      {"no table", {}, false, false},
  };
  std::vector<Adapter> adapters;
  for (const Case& c : cases) adapters.push_back({c.bios});
  KinetraBoard board(adapters);
  std::vector<uint32_t> boots;
  for (size_t slot = 0; slot < cases.size(); ++slot) {
    const Case& c = cases[slot];
    const int s = static_cast<int>(slot);
    DeviceData* h = board.Handle(s);
    const uint32_t caps = h->capabilities & (kCapability3DPerformanceState | kCapabilityVDDC3D);
    ASSERT_EQ(ToolHasKinetraControl(h) == 0, c.control) << c.name;
    EXPECT_EQ(caps, c.threeD ? uint32_t{kCapability3DPerformanceState | kCapabilityVDDC3D} : 0u) << c.name;
    if (!c.control) {
      EXPECT_EQ(ToolSetKTMode(h, -1), 1) << c.name;
      continue;
    }
    devlib::CKinetraTable& table = board.Table(s);
    boots.push_back(table.GetBootEngineClock());
    std::string description;
    for (int32_t mode : {-1, 0, 2, 254}) table.DescribeState(description, mode, 2);
    std::ostringstream dump;
    EXPECT_EQ(board.Control(s)->DumpKinetraTable(dump), &dump);
    table.SetVDDCAll(1100, 1);
    table.SetEngineClockAll(1, 1);
    EXPECT_EQ(ToolSetKTMode(h, -1), c.threeD ? 0 : 1) << c.name;
  }
  // The boot offset far past the table reads the zeros of the buffer; the
  // table with 255 states keeps its boot entry.
  EXPECT_EQ(boots, (std::vector<uint32_t>{30000, 30000, 0}));
}

}  // namespace
