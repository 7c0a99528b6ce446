// The power-state table as the TX10 power-state control imports it from
// built video-BIOS images on sim adapters: the classification of its
// states, the accessors and their bounds, its texts byte for byte, and the
// integrated-chip layout read directly from a built image.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "KinetraBoard.h"
#include "devlib/controls/powerstate/CKinetraTableTN20.h"
#include "devlib/controls/powerstate/KinetraTableText.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/core/QupaImage.h"
#include "devlib/devices/Tool.h"

using kinetra_test::Adapter;
using kinetra_test::Bios;
using kinetra_test::KinetraBoard;
using kinetra_test::ThreeStates;
using tools::qupa::KinetraClockInfo;
using tools::qupa::KinetraNonClock;
using tools::qupa::KinetraTable;

namespace {

// Tests the power-state table that the control imports from video-BIOS images built for each case.
// `ByClass` and `ThreeStates` describe a table, `KinetraBoard` places each one on its own sim
// adapter slot, and each test reads it back in one of three ways: through `board.Table(slot)`,
// through the flat `Tool*` calls on the slot's handle, or, for the integrated layout, through a
// `CKinetraTableTN20` built directly over the image bytes. Expected numbers follow from the
// builders: clocks in 10 kHz units, so 75000 is printed as 750 MHz, and VDDC in millivolts, so
// 1200 is printed as 1.2 V.
KinetraClockInfo Clock(uint32_t engine, uint32_t memory = 40000, uint16_t vddc = 1000) {
  return {.engineClock = engine, .memoryClock = memory, .vddc = vddc};
}

// States by classification, each naming clock-info entry i (engine clock
// 10000 x (i + 1)); extra clock-info entries beyond the states.
KinetraTable ByClass(const std::vector<uint16_t>& classes, size_t extraClocks = 0, int boot = 0) {
  // With classes {0x0108, 0x0005} this gives clock-info entries 10000 and 20000 and states {0, 0}
  // and {1, 1}. The extra entries are appended after those, and no state names them.
  KinetraTable table;
  for (size_t i = 0; i < classes.size() + extraClocks; ++i) {
    table.clockInfos.push_back(Clock(static_cast<uint32_t>(10000 * (i + 1))));
  }
  for (size_t i = 0; i < classes.size(); ++i) {
    // Each state has two bytes: its non-clock index, then one clock-info index, so the "State
    // Entry Size" in the dump is 2.
    table.states.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    table.nonClocks.push_back({.classification = classes[i]});
  }
  // This selects which clock-info entry is the boot entry. The "boot second" case passes 1, so its
  // boot engine clock is 20000.
  table.bootClockInfo = boot;
  return table;
}

TEST(KinetraTable, ImportClassifiesTheStates) {
  struct Case {
    const char* name;
    KinetraTable table;
    bool has3D;
    uint16_t num3D;
    bool has2D;
    uint32_t engine3D;
    uint32_t engine2D;
    uint32_t bootEngine;
  };
  // In "two 3D states" the engine clocks are 10000, 20000, 30000 and 40000. The 3D clock, 30000,
  // comes from the second 0x0105 state, and the 2D clock, 40000, comes from the 0x0005 state.
  const std::vector<Case> cases = {
      {"3D and boot counts as 3D", ByClass({0x0108, 0x0005}), true, 1, true, 10000, 20000, 10000},
      {"two 3D states: the second", ByClass({0x0008, 0x0105, 0x0105, 0x0005}), true, 2, true, 30000, 40000, 10000},
      // No 2D state: the 2D offset stays the boot entry, and the 2D and
      // boot state indexes are both 0.
      {"no 2D state, boot first", ByClass({0x0008, 0x0105}), true, 1, false, 20000, 10000, 10000},
      {"no 2D state, boot second", ByClass({0x0105, 0x0008}, 0, 1), true, 1, true, 10000, 20000, 20000},
      {"no 3D state", ByClass({0x0008, 0x0005}), false, 0, true, 0, 0, 10000},
  };
  std::vector<Adapter> adapters;
  // One adapter per case, so a single board checks every table, and slot i holds case i.
  for (const Case& c : cases) adapters.push_back({{.table = c.table}});
  KinetraBoard board(adapters);
  for (size_t slot = 0; slot < cases.size(); ++slot) {
    const Case& c = cases[slot];
    devlib::CKinetraTable& t = board.Table(static_cast<int>(slot));
    EXPECT_EQ(t.Has3DState(), c.has3D) << c.name;
    EXPECT_EQ(t.GetNum3DStates(), c.num3D) << c.name;
    EXPECT_EQ(t.Has2DState(), c.has2D) << c.name;
    EXPECT_EQ(t.Get3DEngineClock(), c.engine3D) << c.name;
    EXPECT_EQ(t.Get2DEngineClock(), c.engine2D) << c.name;
    EXPECT_EQ(t.GetBootEngineClock(), c.bootEngine) << c.name;
    // The 3D performance-state capability bit must agree with `Has3DState` for every case.
    const uint32_t capability = board.Handle(static_cast<int>(slot))->capabilities & kCapability3DPerformanceState;
    EXPECT_EQ(capability != 0, c.has3D) << c.name;
  }
}

TEST(KinetraTable, AccessorsKeepToTheirEntries) {
  // States: boot {0}, boot {2}, performance {1}, 3D {2}; clock-info entry 3
  // is named by no state.
  KinetraTable shared = ByClass({0x0008, 0x0008, 0x0005, 0x0105}, 0);
  shared.states = {{0, 0}, {1, 2}, {2, 1}, {3, 2}};
  // The VDDC values 1000 to 1300 mV make it visible which entry a read hits. The 1300 of entry 3
  // never shows up, because no state names entry 3.
  shared.clockInfos = {Clock(10000, 40000, 1000), Clock(20000, 40000, 1100), Clock(30000, 40000, 1200),
                       Clock(40000, 40000, 1300)};
  KinetraTable perf = ByClass({0x0008, 0x0005, 0x0005, 0x0105});
  perf.nonClocks[2].settings = 0x1;  // internal display only
  KinetraBoard board({{{.table = shared}}, {{.table = perf}}, {{.table = ByClass({0x0008, 0x0005})}}});

  devlib::CKinetraTable& t = board.Table(0);
  // Clock-info entry n answers below the state count only.
  EXPECT_EQ(t.GetClockInfoEngineClock(3), 40000u);
  // There are four states, so index 3 still answers and index 4 answers 0.
  EXPECT_EQ(t.GetClockInfoEngineClock(4), 0u);
  EXPECT_EQ(t.GetClockInfoVDDC(2), 1200u);
  // Without boot states: entry 0 (boot only) stays, entry 2 (boot and 3D)
  // is written.
  EXPECT_EQ(t.SetEngineClockAll(55000, 0), 1);
  EXPECT_EQ(t.GetClockInfoEngineClock(0), 10000u);
  EXPECT_EQ(t.GetClockInfoEngineClock(1), 55000u);
  EXPECT_EQ(t.GetClockInfoEngineClock(2), 55000u);
  // Entry 3's 1300 mV is not counted for either argument. The highest value any state names is
  // entry 2's 1200.
  EXPECT_EQ(t.GetMaxVDDC(0), 1200);
  EXPECT_EQ(t.GetMaxVDDC(1), 1200);
  // (state, position): the state's entries only.
  EXPECT_EQ(t.GetVDDC(0, 0), 1000u);
  // With an entry size of 2, each state has only position 0, so position 1 reads 0.
  EXPECT_EQ(t.GetEngineClock(1, 1), 0u);
  // State 2 names clock-info entry 1, so this rewrites that entry's memory clock. The table
  // setters return 1 when they write and 0 when they do not.
  EXPECT_EQ(t.SetMemoryClock(2, 0, 70000), 1);
  EXPECT_EQ(t.GetMemoryClock(2, 0), 70000u);
  // There is no state 9 among the four, so nothing is written.
  EXPECT_EQ(t.SetVDDC(9, 0, 900), 0);
  // 800 MHz is word 0x3880 and byte 0x01 in the 3D entry.
  EXPECT_EQ(t.Set3DEngineClock(80000), 1);
  // This offset is past the header, 4 states of 2 bytes and 2 clock-info entries of 16 bytes, so
  // it points at entry 2, the one the 3D state names. 80000 is 0x013880: low word 0x3880 stored
  // little-endian, then the high byte 0x01.
  const uint8_t* entry = t.GetTableData() + devlib::kinetra::kHeaderSize + 4 * 2 + 16 * 2;
  EXPECT_EQ(std::vector<uint8_t>(entry, entry + 3), (std::vector<uint8_t>{0x80, 0x38, 0x01}));
  // The VDDC list appends what it does not hold and counts what it does.
  std::vector<uint32_t> list = {1100};
  // 1000 and 1200 are appended because the named entries hold them and the list does not. The
  // returned 3 equals the list's size afterwards.
  EXPECT_EQ(t.GetVDDCList(list), 3u);
  EXPECT_EQ(list, (std::vector<uint32_t>{1100, 1000, 1200}));
  // Export: into a buffer one byte short nothing; into one of the size
  // the copy.
  std::vector<uint8_t> buffer(t.GetTableSize(), 0xEE);
  uint32_t size = t.GetTableSize() - 1;
  EXPECT_EQ(t.ExportKinetraTable(buffer.data(), &size), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(t.GetTableSize(), 0xEE));
  // A larger buffer is accepted, and the size is written back as the exact table length.
  size = t.GetTableSize() + 5;
  EXPECT_EQ(t.ExportKinetraTable(buffer.data(), &size), 1);
  EXPECT_EQ(size, t.GetTableSize());
  EXPECT_EQ(buffer, std::vector<uint8_t>(t.GetTableData(), t.GetTableData() + size));

  // Names in any case; PERFINT passes over a performance state without
  // caps bit 0.
  struct Find {
    int slot;
    const char* name;
    int status;
    int32_t index;
  };
  // In slot 1, state 1 is the first 0x0005 state, and state 2 is the 0x0005 state with settings
  // bit 0, which PERFINT picks. Slot 1 has no battery state, and slot 2's only performance state
  // lacks bit 0.
  const Find finds[] = {{1, "perf", 0, 1},    {1, "PERFINT", 0, 2}, {1, "PerfDual", 0, 1}, {1, "3d", 0, 3},
                        {1, "boot", 0, 0},    {1, "BAT", 1, -1},    {2, "PERFINT", 1, -1}, {2, "3D", 1, -1},
                        {1, "NOSUCH", 1, -1}};
  for (const Find& f : finds) {
    int32_t index = -1;
    EXPECT_EQ(ToolFindKinetraState(board.Handle(f.slot), &index, f.name), f.status) << f.name;
    // A failed lookup leaves the index at the -1 it was given.
    EXPECT_EQ(index, f.index) << f.name;
  }
  // Without a 3D state the 3D and 2D accessors answer 0 and write nothing.
  devlib::CKinetraTable& no3D = board.Table(2);
  // Table 2 has a performance state, but without a 3D state the 2D setter still refuses.
  EXPECT_EQ(no3D.Set2DEngineClock(1), 0);
  EXPECT_EQ(no3D.Get2DVDDC(), 0u);
  // Entry 1 keeps its built 20000, so the refused set wrote nothing.
  EXPECT_EQ(no3D.GetClockInfoEngineClock(1), 20000u);
}

// The texts of one table: state 0 boot and 3D with caps 0x7C, state 1
// performance with caps 0x78, each with its clock-info entry, and state 2
// with the 3D clocks of 750/900 MHz at 1200 mV.
TEST(KinetraTable, DescribeStateTextsInTheirThreeForms) {
  KinetraTable table = ThreeStates();
  // State 0 is both boot and 3D. Its temperatures and caps 0x7C reappear in the long form below.
  table.nonClocks[0] = {.classification = 0x0108, .minTemperature = 5, .maxTemperature = 95, .settings = 0x7C};
  table.nonClocks[1] = {.classification = 0x0005, .settings = 0x78};
  table.clockInfos[2].flags = 0x12;
  KinetraTable single = ByClass({0x0008, 0x0005});
  // Each state keeps only its non-clock byte, so the entry size becomes 1 and no state names a
  // clock-info entry.
  for (auto& state : single.states) state.resize(1);
  KinetraBoard board({{{.table = table}}, {{.table = single}}});
  DeviceData* h = board.Handle(0);
  std::vector<char> text(kToolTextSize);
  // The buffer is filled with 'x' before each call, so a missing terminator or an untouched buffer
  // would show. The text is only kept when the status is 0.
  const auto describe = [&](DeviceData* handle, int32_t mode, int32_t verbose) {
    std::fill(text.begin(), text.end(), 'x');
    const int status = ToolDescribeKTMode(handle, text.data(), mode, verbose);
    return std::to_string(status) + ":" + (status == 0 ? std::string(text.data()) : "");
  };
  EXPECT_EQ(describe(h, 0, 0), "0:Mode = 0 : BOOT_STATE, 3DPERFORMANCE_STATE : PCIE_LINK_WIDTH = x16");
  // Caps 0x78 produce no caps text, as the `KinetraCapsText` check below shows, so the brief form
  // ends with " : ".
  EXPECT_EQ(describe(h, 1, 0), "0:Mode = 1 : PERFORMANCE_MODE : ");
  // Verbose 1 adds one line per clock position: 75000 becomes 750 Mhz and 1200 mV becomes 1.2
  // Volts.
  EXPECT_EQ(describe(h, 2, 1),
            "0:Mode = 2 : PERFORMANCE_MODE, 3DPERFORMANCE_STATE : \n"
            "    STATE = 0 : ENG = 750 Mhz, MEM = 900 Mhz, VDDC = 1.2 Volts\n");
  // The last 3D state is state 2; the 2D state is state 1.
  EXPECT_EQ(describe(h, -1, 2),
            "0:Mode = 3D clocks\n"
            "\n"
            "             Classification = 0x0105 {PERFORMANCE_MODE, 3DPERFORMANCE_STATE}\n"
            "            Max Temperature = 0\n"
            "            Min Temperature = 0\n"
            "          Caps and Settings = 0x00000000 {}\n"
            "          clock state entry = 0\n"
            "          Clock Info Offset = 2\n"
            "               Engine Clock = 75000\n"
            "               Memory Clock = 90000\n"
            "                       VDDC = 1200\n"
            "                      Flags = 00000012\n");
  // A verbose level of 7 also gives the long form. Min and max temperature print from the
  // non-clock entry, here 5 and 95.
  EXPECT_EQ(describe(h, 0, 7),
            "0:Mode = 0\n"
            "             Classification = 0x0108 {BOOT_STATE, 3DPERFORMANCE_STATE}\n"
            "            Max Temperature = 95\n"
            "            Min Temperature = 5\n"
            "          Caps and Settings = 0x0000007C {PCIE_LINK_WIDTH = x16}\n"
            "          clock state entry = 0\n"
            "          Clock Info Offset = 0\n"
            "               Engine Clock = 30000\n"
            "               Memory Clock = 40000\n"
            "                       VDDC = 1000\n"
            "                      Flags = 00000000\n");
  // A 3D or 2D mode gives the brief text no mode.
  EXPECT_EQ(describe(h, -65536, 0), "0: : PERFORMANCE_MODE : ");
  // Mode 3 is past the three states. The call returns status 3, and the lambda keeps no text.
  EXPECT_EQ(describe(h, 3, 0), "3:");
  // Entry size 1: no clock lines; no 3D state for a negative mode.
  EXPECT_EQ(describe(board.Handle(1), 1, 1), "0:Mode = 1 : PERFORMANCE_MODE : \n");
  std::fill(text.begin(), text.end(), 'x');
  // The single table has no 3D state, so mode -1 fails with 1 and the first byte stays 'x'.
  EXPECT_EQ(ToolDescribeKTMode(board.Handle(1), text.data(), -1, 0), 1);
  EXPECT_EQ(text[0], 'x');

  // Every name and caps item in both forms.
  using devlib::KinetraTextForm;
  // The dump form separates names with spaces, and the description form with ", ".
  EXPECT_EQ(devlib::KinetraClassificationText(0x0108, KinetraTextForm::kDump), " BOOT_STATE 3DPERFORMANCE_STATE");
  EXPECT_EQ(devlib::KinetraClassificationText(0x0FF9, KinetraTextForm::kDescription),
            "BATTERY_MODE, BOOT_STATE, THERMAL_STATE, LIMITEDPOWERSOURCE_STATE, REST_STATE, FORCED_STATE, "
            "3DPERFORMANCE_STATE, TORVEXTEMPLATE_STATE, VXC_STATE, 3DLOW_STATE");
  EXPECT_EQ(devlib::KinetraClassificationText(0x1003, KinetraTextForm::kDump), "BALANCED_MODE");
  // The dump form prints the link width as a bare number followed by a space, and the description
  // form prints "x16" style.
  EXPECT_EQ(devlib::KinetraCapsText(0x7C, KinetraTextForm::kDump), "PCIE_LINK_WIDTH = 16 ");
  EXPECT_EQ(devlib::KinetraCapsText(0x78, KinetraTextForm::kDescription), "");
  EXPECT_EQ(devlib::KinetraCapsText(0x3307, KinetraTextForm::kDescription),
            "INTERNAL_DISPLAY_ONLY, SUPPORTS_VIDEO_PLAYBACK, PCIE_LINK_WIDTH = x1, LIMITED_REFRESH_CODE = 3, "
            "DISABLE_3D_LOAD_BALANCING, SLEEP_FOR_TIMESTAMPS");
  EXPECT_EQ(devlib::KinetraCapsText(0x3307, KinetraTextForm::kDump),
            "INTERNAL_DISPLAY_ONLY SUPPORTS_VIDEO_PLAYBACK PCIE_LINK_WIDTH = 1 LIMITED_REFRESH_CODE = 3 "
            "DISABLE_3D_LOAD_BALANCING SLEEP_FOR_TIMESTAMPS ");
}

TEST(KinetraTable, DumpOfABuiltTable) {
  KinetraTable table = ThreeStates();
  // The thermal controller fields and platform flags appear only in the dump's THERMAL CONTROLLER
  // and BODY sections.
  table.thermal = {.type = 5, .i2cLine = 2, .i2cAddress = 0x9C, .flags = 0x41};
  table.platformFlags = 0x1234;
  table.nonClocks[1].settings = 0x7C;
  table.nonClocks[2].minTemperature = 10;
  table.nonClocks[2].maxTemperature = 90;
  table.clockInfos[2].flags = 0xABCD;
  KinetraBoard board({{{.table = table}}});
  std::ostringstream dump;
  ASSERT_EQ(board.Control(0)->DumpKinetraTable(dump), &dump);
  // The offsets follow from the sizes. States start at 37, clock-info at 37 + 3 × 2 = 43,
  // non-clock at 43 + 3 × 16 = 91, and the table size is 91 + 3 × 9 = 118. 75000 is 0x124F8, which
  // prints as high 0x01 and low 0x24F8.
  EXPECT_EQ(dump.str(),
            "               == Kinetra Table ==\n"
            "\n"
            "                   [HEADER]\n"
            "     size of table          = 118\n"
            "     Table format revision  = 4\n"
            "     Table content revision = 1\n"
            "\n"
            "                     [BODY]\n"
            "              Data Revision = 0\n"
            "           Number of States = 3\n"
            "           State Entry Size = 2\n"
            "            Clock Info Size = 16\n"
            "             Non Clock Size = 9\n"
            "         State Array Offset = 37\n"
            "    Clock Info Array Offset = 43\n"
            "Non Clock Info Array Offset = 91\n"
            "              Platform Caps = 0x00001234\n"
            "     Boot Clock Info Offset = 43\n"
            " Boot Non Clock Info Offset = 0\n"
            "\n"
            "       [THERMAL CONTROLLER]\n"
            "                I2C address = 0x9C\n"
            "                   I2C Line = 0x02\n"
            "                       Type = 0x05\n"
            "                      Flags = 0x41\n"
            "\n"
            "                   [STATE 0 ]\n"
            "      Non Clock Info Offset = 0\n"
            "       Clock Info Offset[0] = 0\n"
            "\n"
            "                   [STATE 1 ]\n"
            "      Non Clock Info Offset = 1\n"
            "       Clock Info Offset[0] = 1\n"
            "\n"
            "                   [STATE 2 ]\n"
            "      Non Clock Info Offset = 2\n"
            "       Clock Info Offset[0] = 2\n"
            "\n"
            "         [NON CLOCK ARRAY 0 ]\n"
            "             Classification = 0x0008 { BOOT_STATE}\n"
            "            Max Temperature = 0\n"
            "            Min Temperature = 0\n"
            "          Caps and Settings = 0x00000000 {}\n"
            "\n"
            "         [NON CLOCK ARRAY 1 ]\n"
            "             Classification = 0x0005 {PERFORMANCE_MODE}\n"
            "            Max Temperature = 0\n"
            "            Min Temperature = 0\n"
            "          Caps and Settings = 0x0000007C {PCIE_LINK_WIDTH = 16 }\n"
            "\n"
            "         [NON CLOCK ARRAY 2 ]\n"
            "             Classification = 0x0105 {PERFORMANCE_MODE 3DPERFORMANCE_STATE}\n"
            "            Max Temperature = 90\n"
            "            Min Temperature = 10\n"
            "          Caps and Settings = 0x00000000 {}\n"
            "\n"
            "             [CLOCK ARRAY 0 ]\n"
            "               Engine Clock = 30000\n"
            "               Memory Clock = 40000\n"
            "          Engine Clock High = 0x00\n"
            "          Memory Clock High = 0x00\n"
            "           Engine Clock Low = 0x7530\n"
            "           Memory Clock Low = 0x9C40\n"
            "                       VDDC = 1000\n"
            "                      Flags = 00000000\n"
            "\n"
            "             [CLOCK ARRAY 1 ]\n"
            "               Engine Clock = 50000\n"
            "               Memory Clock = 60000\n"
            "          Engine Clock High = 0x00\n"
            "          Memory Clock High = 0x00\n"
            "           Engine Clock Low = 0xC350\n"
            "           Memory Clock Low = 0xEA60\n"
            "                       VDDC = 1100\n"
            "                      Flags = 00000000\n"
            "\n"
            "             [CLOCK ARRAY 2 ]\n"
            "               Engine Clock = 75000\n"
            "               Memory Clock = 90000\n"
            "          Engine Clock High = 0x01\n"
            "          Memory Clock High = 0x01\n"
            "           Engine Clock Low = 0x24F8\n"
            "           Memory Clock Low = 0x5F90\n"
            "                       VDDC = 1200\n"
            "                      Flags = 0000ABCD\n"
            "\n"
            "            [KTLIB OBJECT]\n"
            "          3D clock supported = 1\n"
            "   Number of 3D clock states = 1\n"
            "             3D engine clock = 750\n"
            "             3D memory clock = 900\n"
            "                     3D VDDC = 1.2\n"
            "             2D engine clock = 500\n"
            "             2D memory clock = 600\n"
            "                     2D VDDC = 1.1\n"
            "\n");
}

// Twelve states naming non-clock and clock-info entries 0 to 11: the
// headings after the first hexadecimal line are hexadecimal.
TEST(KinetraTable, DumpHeadingsKeepTheBaseTheLinesBeforeLeave) {
  // Only state 11 is 3D, which the dump's count of "1" confirms. States 10 and 11 are what the
  // hexadecimal headings A and B show.
  std::vector<uint16_t> classes(12, 0x0005);
  classes[11] = 0x0105;
  KinetraBoard board({{{.table = ByClass(classes)}}});
  std::ostringstream dump;
  board.Control(0)->DumpKinetraTable(dump);
  std::vector<std::string> nonClock;
  std::vector<std::string> clock;
  std::string count;
  std::istringstream lines(dump.str());
  for (std::string line; std::getline(lines, line);) {
    // Each prefix is 26 characters long, so `substr(26)` keeps only the index and the bracket.
    if (line.rfind("         [NON CLOCK ARRAY ", 0) == 0) nonClock.push_back(line.substr(26));
    if (line.rfind("             [CLOCK ARRAY ", 0) == 0) clock.push_back(line.substr(26));
    if (line.rfind("   Number of 3D clock states = ", 0) == 0) count = line.substr(31);
  }
  const std::vector<std::string> headings = {"0 ]", "1 ]", "2 ]", "3 ]", "4 ]", "5 ]",
                                             "6 ]", "7 ]", "8 ]", "9 ]", "A ]", "B ]"};
  EXPECT_EQ(nonClock, headings);
  EXPECT_EQ(clock, headings);
  EXPECT_EQ(count, "1");
}

TEST(KinetraTable, ATextPastTheCallersBufferIsCut) {
  // One state naming 254 clock-info entries: its verbose text runs past
  // the buffer of the flat interface.
  KinetraTable table = ByClass({0x0105}, 0);
  // The state entry becomes 255 bytes: the non-clock byte plus 254 clock indexes, all naming entry
  // 0.
  table.states[0].assign(255, 0);
  KinetraBoard board({{{.table = table}}});
  std::vector<char> text(kToolTextSize, 'x');
  std::string whole;
  // `DescribeState` into a `std::string` has no length limit, so `whole` holds the full text that
  // the flat call has to cut.
  ASSERT_EQ(board.Table(0).DescribeState(whole, 0, 2), 0);
  ASSERT_GT(whole.size(), size_t{kToolTextSize});
  EXPECT_EQ(ToolDescribeKTMode(board.Handle(0), text.data(), 0, 2), 1);
  // The cut keeps `kToolTextSize - 1` characters so that the terminator still fits, and the call
  // reports the cut as 1.
  EXPECT_EQ(std::string(text.data()), whole.substr(0, kToolTextSize - 1));
}

// The integrated-chip table on a built image of 20-byte clock-info
// entries: low engine clock, high engine clock, memory clock, VDDC.
TEST(KinetraTable, IntegratedLayout) {
  KinetraTable table = ByClass({0x0008, 0x0005, 0x0105});
  table.clockInfoSize = 20;
  // The fields in order are low engine, high engine, memory, VDDC and flags, matching the 20-byte
  // layout named above.
  for (KinetraClockInfo& info : table.clockInfos) info = {20000, 50000, 40000, 1100, 0};
  table.clockInfos[0] = {30000, 50000, 40000, 1100, 0x5};
  std::vector<uint8_t> image = kinetra_test::Image({.table = table});
  // The image is padded to the full image size, so `available` counts every byte from the table to
  // the end of the image buffer.
  image.resize(devlib::kQupaImageSize);
  const uint8_t* at = devlib::GetQupaKinetraTable(image.data());
  ASSERT_NE(at, nullptr);
  const auto available = static_cast<uint32_t>(devlib::kQupaImageSize - (at - image.data()));
  // The copy length is derived from the bytes left after the table and the 20-byte clock-info
  // size.
  devlib::CKinetraTableTN20 t(at, devlib::KinetraCopyLength(at, available, 20));
  // This skips the header, 3 states of 2 bytes and 2 clock-info entries of 20 bytes, which lands
  // on entry 2, the 3D state's entry.
  const uint32_t entry3D = devlib::kinetra::kHeaderSize + 3 * 2 + 20 * 2;
  const auto bytes = [&](uint32_t offset) {
    return std::vector<uint8_t>(t.GetTableData() + offset, t.GetTableData() + offset + 9);
  };

  // The 3D engine clock reads the high engine clock, 50000, while `GetEngineClock` below reads the
  // low one, 20000.
  EXPECT_EQ(t.Get3DEngineClock(), 50000u);
  EXPECT_EQ(t.GetEngineClock(2, 0), 20000u);
  const std::vector<uint8_t> before = bytes(entry3D);
  EXPECT_EQ(t.Set3DEngineClock(60000), 1);
  std::vector<uint8_t> expected = before;
  // 60000 is 0x00EA60, stored little-endian in bytes 3 to 5 of the entry. The other bytes must
  // stay as they were.
  expected[3] = 0x60;
  expected[4] = 0xEA;
  expected[5] = 0x00;
  EXPECT_EQ(bytes(entry3D), expected);
  EXPECT_EQ(t.SetEngineClock(2, 0, 40000), 1);
  EXPECT_EQ(t.GetClockInfoEngineClock(2), 40000u);
  // After `SetEngineClock` both the clock-info read and the 3D read give 40000, unlike the 20000
  // that `GetEngineClock` gave before.
  EXPECT_EQ(t.Get3DEngineClock(), 40000u);
  EXPECT_EQ(t.SetMemoryClock(2, 0, 45000), 1);
  EXPECT_EQ(t.GetMemoryClock(2, 0), 45000u);
  EXPECT_EQ(t.GetVDDC(2, 0), 1100u);

  std::string summary;
  ASSERT_EQ(t.DescribeState(summary, 0, 1), 0);
  // Entry 0's low engine clock 30000 prints as 300 and its high engine clock 50000 as 500 Mhz. The
  // 1100 mV prints as 1.1 Volts.
  EXPECT_EQ(summary,
            "Mode = 0 : BOOT_STATE : \n"
            "    STATE = 0 : LOW ENG = 300, HIGH ENG = 500 Mhz, MEM = 400 Mhz, VDDC = 1.1 Volts\n");
  std::string verbose;
  ASSERT_EQ(t.DescribeState(verbose, 0, 2), 0);
  // The long form lists both engine clocks of entry 0 and its flags 0x5 as eight hexadecimal
  // digits.
  EXPECT_NE(verbose.find("           Low Engine Clock = 30000\n"
                         "          High Engine Clock = 50000\n"
                         "               Memory Clock = 40000\n"
                         "                       VDDC = 1100\n"
                         "                      Flags = 00000005\n"),
            std::string::npos);
}

}  // namespace
