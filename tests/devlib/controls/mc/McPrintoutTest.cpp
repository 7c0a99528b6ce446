// The settings and AC-timing printouts of each memory-controller family,
// and the clock resynchronisation message, against boards whose registers
// are set field by field.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "McTestMachine.h"
#include "devlib/core/DeviceStatus.h"

using devlib::StatusOk;
using mc_test::Chip;
using mc_test::Mc;
using mc_test::Printed;
using mc_test::Registers;

namespace {

// Checks the settings table, AC-timing printout, clock resynchronisation and DLL reset of each
// memory-controller family on the shared sim machine, comparing captured standard output with
// exact text. Each test first uses Store, which writes a map of offset to value into one slot's
// register file. The adapter then reads those values as hardware state. Quessa also needs values
// in its debug index space, which is set through the chip's channels. The machine lives for the
// whole process, so stored values stay for later tests. For that reason each test stores the
// registers it relies on rather than assuming reset values.
void Store(int slot, const std::map<uint32_t, uint32_t>& values) {
  for (const auto& [offset, value] : values) Registers(slot).Store(offset, value);
}

// Talmo's table has five columns. Blank cells in ADJ, RCV_DUTY and the TERM rows mean those fields
// print only under DQ or QS. The read-adjust pair 0x12, 0x34 comes out as "12,34", and the write
// delays at 0x2758 and 0x2760 come out as DQ 4 and QS 5.
TEST(Printouts, TalmoSettingsTable) {
  const int slot = mc_test::kTalmo;
  Store(slot, {{0x2710, 0x99}, {0x2718, 0x12}, {0x2720, 0x34},                  // read adjust
               {0x2728, 0xD1}, {0x2758, 0x4}, {0x2760, 0x5},                    // write delays
               {0x2730, 0x3F00}, {0x2738, 0x40000}, {0x2740, 0x9113F},          // I/O pads
               {0x2748, 0xEF000}, {0x2750, 0x2200},
               {0x266C, 0x1A50}, {0x2674, 0x10}, {0x267C, 0x0}, {0x2684, 0x1FF0},  // sequencer pads
               {0x268C, 0x3C0}});
  // The status is checked inside the lambda so the call runs while stdout is captured. The outer
  // comparison then sees every byte PrintSettings wrote, including the blank final line.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mc(slot).PrintSettings(), StatusOk); }),
            "             CLK        CMD        DQ         QS         ADD\n"
            "             =========  =========  =========  =========  =========\n"
            "ADJ       :                                   12,34\n"
            "WDLY      :  1          2          4          5          3\n"
            "RCV_DUTY  :                        1          2\n"
            "DRV_DUTY  :  0          1          2          3          0\n"
            "P-STR/OFF :  5(A)       1(M)       0(M)       F(A)       C(M)\n"
            "N-STR/OFF :  A(A)       0(M)       0(M)       F(A)       3(M)\n"
            "P-TERM    :                        040 Ohm    OPEN\n"
            "N-TERM    :                        080 Ohm    OPEN\n"
            "P-DRIVE   :  040 Ohm    OPEN       120 Ohm    OPEN       240 Ohm\n"
            "N-DRIVE   :  080 Ohm    OPEN       120 Ohm    040 Ohm    240 Ohm\n"
            "\n");
}

// Lorvin gets its own offsets (0x2918 to 0x2998) with most set to zero. A value read from Talmo's
// offsets instead would show up as a mismatch. The only nonzero inputs, 0xAB and 0xCD at 0x2950
// and 0x2958, appear as "AB,CD".
TEST(Printouts, LorvinSettingsTableReadsItsOwnRegisters) {
  const int slot = mc_test::kLorvin;
  Store(slot, {{0x2948, 0}, {0x2950, 0xAB}, {0x2958, 0xCD}, {0x2960, 0x1C7}, {0x2990, 0x7}, {0x2998, 0x0},
               {0x2968, 0}, {0x2970, 0}, {0x2978, 0x30000}, {0x2980, 0}, {0x2988, 0},
               {0x2918, 0}, {0x2920, 0}, {0x2928, 0}, {0x2930, 0}, {0x2938, 0}});
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mc(slot).PrintSettings(), StatusOk); }),
            "             CLK        CMD        DQ         QS         ADD\n"
            "             =========  =========  =========  =========  =========\n"
            "ADJ       :                                   AB,CD\n"
            "WDLY      :  7          0          7          0          7\n"
            "RCV_DUTY  :                        3          0\n"
            "DRV_DUTY  :  0          0          0          0          0\n"
            "P-STR/OFF :  0(M)       0(M)       0(M)       0(M)       0(M)\n"
            "N-STR/OFF :  0(M)       0(M)       0(M)       0(M)       0(M)\n"
            "P-TERM    :                        OPEN       OPEN\n"
            "N-TERM    :                        OPEN       OPEN\n"
            "P-DRIVE   :  OPEN       OPEN       OPEN       OPEN       OPEN\n"
            "N-DRIVE   :  OPEN       OPEN       OPEN       OPEN       OPEN\n"
            "\n");
}

// Quessa's table draws on both the aperture registers and the debug index space. The write delays
// 0x11, 0x22, 0x33, 0x44 and 0x55 come from debug indices 0x120, 0x128, 0x12B, 0x12C and 0x12E.
// The first read delay, 0x66, comes from index 0x100.
TEST(Printouts, QuessaSettingsTable) {
  const int slot = mc_test::kQuessa;
  Store(slot, {{0x2A00, 0x30000000}, {0x2924, 0x70816}, {0x292C, 0x2000D}, {0x2930, 0x919200},
               {0x2938, 0x21FC56AB}, {0x2A5C, 0x810081}, {0x28D8, 0x80000000}, {0x2ADC, 0x1011},
               {0x2A04, 0xE0000}, {0x2760, 0x4}});
  // The debug space belongs to the chip's channels, not to the register file, so these values are
  // set on the sim object directly.
  auto& debug = Chip(slot).channels()->debug();
  // A std::map iterates in key order, so the debug values are set in ascending index order.
  for (auto [index, value] : std::map<uint32_t, uint32_t>{{0xEA, 0x0}, {0x120, 0x11}, {0x128, 0x22}, {0x12B, 0x33},
                                                          {0x12C, 0x44}, {0x12E, 0x55}, {0x100, 0x66}, {0x10A, 0x7}}) {
    debug.SetValue(index, value);
  }
  // The Quessa rows keep trailing spaces and have no final newline, so the comparison is exact
  // about column padding and line ends.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mc(slot).PrintSettings(), StatusOk); }),
            "  =========+=== DQ ==+=== QS ==+== CLK =+== ADD/CMD =+= CMD =="
            "\n  P-TERM   :  080 Ohm   080 Ohm   "
            "\n  N-TERM   :  240 Ohm   240 Ohm   "
            "\n  P-DRIVE  :  060 Ohm   060 Ohm   080 Ohm   080 Ohm   "
            "\n  N-DRIVE  :  040 Ohm   040 Ohm   080 Ohm   080 Ohm   "
            "\n  DRV_DUTY :  1         1         3         3"
            "\n  TX BIAS  :  2         2         1         1"
            "\n  WRITE DLY:  0x11      0x22      0x33      0x44        0x55"
            "\n  READ  DLY:  0x66      0x9/0x7"
            "\n  PSTR_OFF :  0x2b(A)   0x05(M)   0x10(m)   0x01(m)   "
            "\n  NSTR_OFF :  0x1a(A)   0x3f(M)   0x20(m)   0x02(m)   "
            "\n  MC VREF  :  50%+50mV  60%-20mV  "
            "\n  MEM DRIVE:  040 Ohm   040 Ohm   "
            "\n  MEM ODT  :  060 Ohm   060 Ohm   ");

  // GDDR5: no delay rows, the memory's own drive and reference voltage.
  Store(slot, {{0x2A00, 0x50000000}, {0x2A04, 0x1C0000}, {0x2A30, 0x0A38}, {0x2930, 0x0}, {0x2ADC, 0x0}});
  // Only five registers change from the first case. Everything else still holds the values stored
  // above, including the debug indices, so the pad, duty and bias rows repeat unchanged while the
  // delay rows drop out. The status is not checked in this second call.
  EXPECT_EQ(Printed([&] { Mc(slot).PrintSettings(); }),
            "  =========+=== DQ ==+=== QS ==+== CLK =+== ADD/CMD =+= CMD =="
            "\n  P-TERM   :  080 Ohm   080 Ohm   "
            "\n  N-TERM   :  240 Ohm   240 Ohm   "
            "\n  P-DRIVE  :  060 Ohm   060 Ohm   080 Ohm   080 Ohm   "
            "\n  N-DRIVE  :  040 Ohm   040 Ohm   080 Ohm   080 Ohm   "
            "\n  DRV_DUTY :  1         1         3         3"
            "\n  TX BIAS  :  2         2         1         1"
            "\n  PSTR_OFF :  0x2b(A)   0x05(M)   0x10(m)   0x01(m)   "
            "\n  NSTR_OFF :  0x1a(A)   0x3f(M)   0x20(m)   0x02(m)   "
            "\n  MC VREF  :  MVREFD    MVREFS"
            "\n  MEM DRIVE:  54/36     54/36     "
            "\n  MEM ODT  :  180 Ohm   180 Ohm   "
            "\n  MEM VREFD:  VREFD-56.2mV / VREFD+28.1mV");
}

// The timing registers every AC-timing case shares (see the expected
// lines): CAS latency 12, write latency 5, burst 8, tRCDWR 10, tRCDRD 12,
// tRRD 5, tRC 40, tWTR 12, tRP 12, tRAS 28, tWR 20, tRFC 60.
const std::map<uint32_t, uint32_t> kTimings = {
    {0x28A4, 0x0C140000}, {0x28BC, 0x9}, {0x2898, 0x0}, {0x28A0, 0x27402C09}, {0x28A8, 0x33BB0028},
    {0x28B0, 0x7500},     {0x28AC, 0x723}, {0x2A04, 0xA20}};

// These nine lines are shared by each AC-timing case that prints anything. They come between Burst
// Length and the per-memory lines, in this fixed order.
constexpr const char* kCommonTimingLines =
    "   tRCDWR          = 10 Clock\n"
    "   tRCDRD          = 12 Clock\n"
    "   tRRD(or tFAW/4) = 5 Clock\n"
    "   tRC             = 40 Clock\n"
    "   tWTR(tCDLR)     = 12 Clock\n"
    "   tRP             = 12 Clock\n"
    "   tRAS            = 28 Clock\n"
    "   tWR             = 20 Clock\n"
    "   tRFC            = 60 Clock\n";

// One AC-timing scenario. misc0, ramcfg, pllP, pllF and refresh are stored at 0x2A00, 0x2760,
// 0x600, 0x608 and 0x27B0 on top of kTimings. An empty expected string means the family prints
// nothing.
struct TimingCase {
  const char* name;
  int slot;
  uint32_t misc0, ramcfg, pllP, pllF, refresh;
  std::string expected;
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class AcTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(AcTiming, PrintsTheMemorysTimings) {
  const TimingCase& c = GetParam();
  // kTimings and the per-case stores use disjoint offsets, so their order does not matter.
  // kTimings does overwrite 0x2A04, which the Quessa settings test had set.
  Store(c.slot, kTimings);
  Store(c.slot, {{0x2A00, c.misc0}, {0x2760, c.ramcfg}, {0x600, c.pllP}, {0x608, c.pllF}, {0x27B0, c.refresh}});
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mc(c.slot).PrintACTiming(), StatusOk); }), c.expected);
}

// The lambda names each instantiation after its case, so failures read as
// Memories/AcTiming.QuessaGddr5 and so on. The cases pin the family-specific order of the trailing
// lines: Quessa prints tCKE before tPDIX, Lorvin prints it last. TalmoPrintsNothing still expects
// StatusOk with empty output.
INSTANTIATE_TEST_SUITE_P(
    Memories, AcTiming,
    ::testing::Values(
        TimingCase{"QuessaGddr4", mc_test::kQuessa, 0x40000000, 0x1, 0x0, 9 * 16384, 10,
                   std::string("Current Memory AC Parameters Setting:\n"
                               "   CAS Latency     = 12 Clock(ASIC) / 20 Clock (Memory)\n"
                               "   Write Latency   = 5 Clock(ASIC) / 5 Clock (Memory)\n"
                               "   Burst Length    = 8 (ASIC) / 8 (Memory)\n") +
                       kCommonTimingLines +
                       "   tCKE            = 5 Clock\n"
                       "   tPDIX(tPDEX)    = 7 Clock\n"
                       "   tFAW            = 24 Clock\n"
                       "   tPA2RD          = 3 Clock\n"
                       "   tPA2WR          = 2 Clock\n"
                       "   tREF            = 0.74 us\n"},
        // A memory PLL without a feedback fraction: no clock, tREF 0.
        TimingCase{"QuessaDdr3WithoutClock", mc_test::kQuessa, 0x38000000, 0x0, 0x0, 0x0, 10,
                   std::string("Current Memory AC Parameters Setting:\n"
                               "   CAS Latency     = 12 Clock(ASIC) / 6 Clock (Memory)\n"
                               "   Write Latency   = 5 Clock(ASIC) / 6 Clock (Memory)\n"
                               "   Burst Length    = 8 (ASIC) / 8 (Memory)\n") +
                       kCommonTimingLines +
                       "   tCKE            = 5 Clock\n"
                       "   tPDIX(tPDEX)    = 7 Clock\n"
                       "   tREF            = 0.00 us\n"},
        // Post dividers 1 + 1 + 2 halve the clock: 45 MHz.
        TimingCase{"QuessaGddr5", mc_test::kQuessa, 0x50000000, 0x0, 0x11004, 9 * 16384, 0,
                   std::string("Current Memory AC Parameters Setting:\n"
                               "   CAS Latency     = 12 Clock(ASIC) / 9 Clock (Memory)\n"
                               "   Write Latency   = 5 Clock(ASIC) / 0 Clock (Memory)\n"
                               "   Burst Length    = 8 (ASIC) / 8 (Memory)\n") +
                       kCommonTimingLines +
                       "   tCKE            = 5 Clock\n"
                       "   tPDIX(tPDEX)    = 7 Clock\n"
                       "   tREF            = 0.14 us\n"},
        TimingCase{"LorvinGddr3", mc_test::kLorvin, 0x38000000, 0x1, 0x0, 100 << 13, 0x20000,
                   std::string("Current Memory AC Parameters Setting:\n"
                               "   CAS Latency     = 12 Clock(ASIC) / 10 Clock (Memory)\n"
                               "   Write Latency   = 5 Clock(ASIC) / 5 Clock (Memory)\n"
                               "   Burst Length    = 8 (ASIC) / 1 (Memory)\n") +
                       kCommonTimingLines +
                       "   tPDIX(tPDEX)    = 3 Clock\n"
                       "   tFAW            = 24 Clock\n"
                       "   tCKE            = 7 Clock\n"
                       "   tREF            = 0.28 us\n"},
        TimingCase{"LorvinWithoutClock", mc_test::kLorvin, 0x40000000, 0x0, 0x0, 0x0, 0x20000,
                   std::string("Current Memory AC Parameters Setting:\n"
                               "   CAS Latency     = 12 Clock(ASIC) / 20 Clock (Memory)\n"
                               "   Write Latency   = 5 Clock(ASIC) / 5 Clock (Memory)\n"
                               "   Burst Length    = 8 (ASIC) / 8 (Memory)\n") +
                       kCommonTimingLines +
                       "   tPDIX(tPDEX)    = 3 Clock\n"
                       "   tPA2RD          = 3 Clock\n"
                       "   tPA2WR          = 2 Clock\n"
                       "   tCKE            = 7 Clock\n"
                       "   tREF            = 0.00 us\n"},
        TimingCase{"TalmoPrintsNothing", mc_test::kTalmo, 0x40000000, 0x1, 0x0, 9 * 16384, 10, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// On Quessa, SyncMCClock prints its message and writes each of the four channels six times. It
// must leave channel register 0x2000 at the value it found.
TEST(ClockSync, QuessaPulsesEveryChannelAndSaysSo) {
  const int slot = mc_test::kQuessa;
  auto& channels = *Chip(slot).channels();
  // 0x0F is set first so the final check can tell a restored value from a cleared one.
  channels.SetValue(0x2000, 0x0F);
  uint32_t before[4];
  // Write counts accumulate over the whole process, so the test snapshots them and compares the
  // differences.
  for (uint32_t c = 0; c < 4; ++c) before[c] = channels.Writes(c);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mc(slot).SyncMCClock(), StatusOk); }), "\n\nMCLK and YCLK Synchronized !\n\n");
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(channels.Writes(c) - before[c], 6u) << c;
  EXPECT_EQ(channels.Value(0x2000), 0x0Fu);
  // The DLL reset ends with the MCLK power-management bits set.
  Registers(slot).Store(0x648, 0);
  EXPECT_EQ(Mc(slot).ResetAsicDLL(), StatusOk);
  EXPECT_EQ(Registers(slot).Stored(0x648), 0xFFFF40u);
  // Talmo: the sequencer I/O controls and the memory-clock register.
  Registers(mc_test::kTalmo).Store(0x2664, 0x33);
  Registers(mc_test::kTalmo).Write(0x624, 0x80, 4);  // a DPM register of the chip
  EXPECT_EQ(Printed([] { EXPECT_EQ(Mc(mc_test::kTalmo).SyncMCClock(), StatusOk); }), "");
  EXPECT_EQ(Registers(mc_test::kTalmo).Stored(0x2664), 0x33u);
  EXPECT_EQ(Mc(mc_test::kTalmo).ResetAsicDLL(), StatusOk);
  EXPECT_EQ(Registers(mc_test::kTalmo).Read(0x624, 4), 0x90u);
}

}  // namespace
