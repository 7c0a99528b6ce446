// The rules every memory-controller family shares, on an adapter of each
// family reached through the flat interface's handles: pointer conventions,
// the register table and its groups, drive-code decoding, the help text.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "McTestMachine.h"
#include "devlib/core/DeviceStatus.h"

using devlib::StatusFail;
using devlib::StatusOk;
using mc_test::Machine;
using mc_test::Mc;
using mc_test::Registers;

namespace {

// Runs the same rule checks against a Talmo, a Quessa and a Lorvin adapter. Each Family row gives
// the table size, one sample register with its group, the help line count and the last help line.
// The SharedRules fixture records the machine's memory accesses around a single call, so a test
// can show a rejected call made no access or no write. The adapters persist across tests, so
// values written here (0x5A5A1234, 0x77, 0xC10E) remain in their registers afterwards. Two
// unparameterised tests then cover group quirks specific to Lorvin and Quessa.
struct Family {
  const char* name;
  int slot;
  unsigned rows;
  const char* registerName;  // a row, written in lower case
  unsigned offset;
  const char* groupName;     // its group
  unsigned groupFirst;       // the first row of the group
  unsigned groupRows;
  unsigned helpLines;
  const char* lastHelpLine;
};

// offset must be the offset of registerName in that family's table. groupFirst is the first row of
// the group that register belongs to. groupRows is the count a full group write reports.
const Family kFamilies[] = {
    {"Talmo", mc_test::kTalmo, 135, "mc_seq_dq_pad_cntl_d1_i0", 0x2778, "mc_seq_dq_pad_cntl_dx_ix", 0x267C, 4, 42,
     "  -mctermqs=<np>    Set termination for strobe"},
    {"Quessa", mc_test::kQuessa, 113, "mc_io_txcntl_dphy1_d1", 0x2940, "MC_IO_TXCNTL_DPHYx_Dx", 0x2924, 4, 40,
     "  -mcvrefintqs=<val,off> Use internal data VREF, val=50|60|70, off=0x0-0xf"},
    {"Lorvin", mc_test::kLorvin, 123, "mc4_seq_misc_timing_lp", 0x2A74, "MC4_SEQ_MISC_TIMING_X", 0x28A8, 4, 43,
     "  -mcac             Display memory AC timing"},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

class SharedRules : public ::testing::TestWithParam<Family> {
 protected:
  // Runs f with the machine's memory accesses recorded; the accesses made.
  template <typename F>
  std::vector<sim::Access> Recorded(F f) {
    // The log is cleared before recording starts, so the returned entries hold only f's accesses.
    // Recording is then disabled, so later calls in the test are not added.
    Machine().memory_log().Clear();
    Machine().memory_log().Enable(true);
    f();
    Machine().memory_log().Enable(false);
    return Machine().memory_log().entries();
  }
  // Only memory writes are counted, so reads made while validating a rejected set do not fail the
  // check.
  static size_t Writes(const std::vector<sim::Access>& accesses) {
    size_t n = 0;
    for (const auto& a : accesses) n += a.kind == sim::Access::Kind::MemoryWrite;
    return n;
  }
};

TEST_P(SharedRules, NullPointersAndValuesOutOfRange) {
  devlib::CMcControl& mc = Mc(GetParam().slot);
  // With every output pointer null, the three getters and SetBufferStrength must fail before any
  // memory access at all.
  EXPECT_TRUE(Recorded([&] {
                EXPECT_EQ(mc.GetWriteDelay(nullptr, nullptr, nullptr, nullptr, nullptr), StatusFail);
                EXPECT_EQ(mc.GetTermination(nullptr, nullptr), StatusFail);
                EXPECT_EQ(mc.GetDriverImpedance(nullptr, nullptr, nullptr, nullptr, nullptr), StatusFail);
                EXPECT_EQ(mc.SetBufferStrength(nullptr, nullptr, nullptr, nullptr, nullptr), StatusFail);
              }).empty());
  // One value out of range among good ones: nothing is written.
  unsigned good = 1, bad = 16;
  // The bad value comes last, so all five values must be validated before the first write. Writing
  // the first four and then rejecting the fifth would make this count nonzero.
  EXPECT_EQ(Writes(Recorded([&] { EXPECT_EQ(mc.SetWriteDelay(&good, &good, &good, &good, &bad), StatusFail); })), 0u);
  unsigned goodTerm = 1, badTerm = 256;
  EXPECT_EQ(Writes(Recorded([&] { EXPECT_EQ(mc.SetTermination(&goodTerm, &badTerm), StatusFail); })), 0u);
  // Only the value asked for is given back.
  int dq = -5, qs = -5;
  // Only the fourth pointer is passed. dq must change from its -5 sentinel, and the other outputs
  // are not written.
  EXPECT_EQ(mc.GetWriteDelay(nullptr, nullptr, nullptr, &dq, nullptr), StatusOk);
  EXPECT_NE(dq, -5);
  EXPECT_EQ(qs, -5);
}

TEST_P(SharedRules, RegisterTableLookups) {
  const Family& f = GetParam();
  devlib::CMcControl& mc = Mc(f.slot);
  std::vector<unsigned> offsets(500);
  unsigned count = 500;
  // count is in and out: it holds capacity on entry and rows returned on exit. With 500 slots it
  // returns the whole table. With 3 it stops at 3 and still succeeds.
  EXPECT_EQ(mc.GetRegisterList(offsets.data(), &count), StatusOk);
  EXPECT_EQ(count, f.rows);
  count = 3;
  EXPECT_EQ(mc.GetRegisterList(offsets.data(), &count), StatusOk);
  EXPECT_EQ(count, 3u);

  unsigned offset = 0;
  // registerName is lower case, so the lookup must ignore case. The name given back is compared
  // with STRCASEEQ for the same reason.
  EXPECT_EQ(mc.GetRegisterOffset(f.registerName, &offset), StatusOk);
  EXPECT_EQ(offset, f.offset);
  char name[devlib::kMcNameSize];
  EXPECT_EQ(mc.GetRegisterName(offset, name), StatusOk);
  EXPECT_STRCASEEQ(name, f.registerName);
  // 0x3F40 lies outside each family's table, so naming, reading and writing it all fail.
  EXPECT_EQ(mc.GetRegisterOffset("NO_SUCH_REGISTER", &offset), StatusFail);
  EXPECT_EQ(mc.GetRegisterName(0x3F40, name), StatusFail);
  int value = 0;
  EXPECT_EQ(mc.ReadRegister(0x3F40, &value), StatusFail);
  EXPECT_EQ(mc.WriteRegister(0x3F40, 1), StatusFail);

  EXPECT_EQ(mc.GetGroupOffset(f.groupName, &offset), StatusOk);
  EXPECT_EQ(offset, f.groupFirst);
  EXPECT_EQ(mc.GetGroupOffset("unknown group", &offset), StatusFail);
  // GetGroupName takes a register's offset and returns the name of the group that contains it.
  EXPECT_EQ(mc.GetGroupName(f.offset, name), StatusOk);
  EXPECT_STRCASEEQ(name, f.groupName);
}

TEST_P(SharedRules, ReadsAndWritesOfRegisterLists) {
  const Family& f = GetParam();
  devlib::CMcControl& mc = Mc(f.slot);
  // {valid, invalid, valid}: one register read, count 1, failure.
  unsigned offsets[3] = {f.offset, 0x3F40, f.groupFirst};
  int values[3] = {};
  unsigned count = 3;
  EXPECT_EQ(mc.WriteRegister(f.offset, 0x5A5A1234), StatusOk);
  // ReadRegisters stops at the first bad offset and reports how many values it filled. The third
  // offset, though valid, is never read.
  EXPECT_EQ(mc.ReadRegisters(offsets, values, &count), StatusFail);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(static_cast<unsigned>(values[0]), 0x5A5A1234u);

  // A group read with count 0 does nothing; a full one gives the group in
  // table order; a short one stops at the count.
  count = 0;
  // These are the 3-element arrays from above. With count 0 no memory access happens at all.
  EXPECT_TRUE(Recorded([&] { EXPECT_EQ(mc.ReadRegisterGroup(f.offset, offsets, values, &count), StatusOk); }).empty());
  std::vector<unsigned> groupOffsets(16);
  std::vector<int> groupValues(16);
  count = 16;
  // WriteRegisterGroup writes 0x77 to the rows of the sample register's group and returns their
  // offsets. count comes back as groupRows even though 16 slots were offered.
  EXPECT_EQ(mc.WriteRegisterGroup(f.offset, 0x77, groupOffsets.data(), &count), StatusOk);
  EXPECT_EQ(count, f.groupRows);
  EXPECT_EQ(groupOffsets[0], f.groupFirst);
  count = 2;
  EXPECT_EQ(mc.ReadRegisterGroup(f.offset, groupOffsets.data(), groupValues.data(), &count), StatusOk);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(groupValues[0], 0x77);
  EXPECT_EQ(groupValues[1], 0x77);
  count = 16;
  // A group lookup on an unknown offset fails and sets count to 0.
  EXPECT_EQ(mc.ReadRegisterGroup(0x3F40, groupOffsets.data(), groupValues.data(), &count), StatusFail);
  EXPECT_EQ(count, 0u);
}

TEST_P(SharedRules, DriveCodesAndHelp) {
  const Family& f = GetParam();
  devlib::CMcControl& mc = Mc(f.slot);
  struct Case {
    unsigned code;
    int status, p, n;
  };
  // 0x100 is out of range and fails, leaving both outputs at the 9 sentinel. The other three codes
  // decode to fixed P and N values, with -1 for 0x00.
  for (const Case& c : {Case{0x3F, StatusOk, 40, 80}, Case{0x00, StatusOk, -1, -1}, Case{0xF1, StatusOk, 120, 40},
                        Case{0x100, StatusFail, 9, 9}}) {
    int p = 9, n = 9;
    EXPECT_EQ(mc.DecodeDriveCode(c.code, &p, &n), c.status) << c.code;
    EXPECT_EQ(p, c.p) << c.code;
    EXPECT_EQ(n, c.n) << c.code;
    int tp = 9, tn = 9;
    // Its status is not checked; only its outputs must match the drive decode for the same code.
    mc.DecodeTermCode(c.code, &tp, &tn);
    EXPECT_EQ(tp, p);
    EXPECT_EQ(tn, n);
  }
  EXPECT_EQ(mc.DecodeDriveCode(0x3F, nullptr, nullptr), StatusFail);

  const std::string help = mc_test::Printed([&] { EXPECT_EQ(mc.PrintHelp(), StatusOk); });
  // rfind with position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(help.rfind("MC Functions\n \n<options>:\n", 0), 0u) << help;
  size_t lines = 0;
  for (char c : help) lines += c == '\n';
  EXPECT_EQ(lines, f.helpLines);
  // The help must end with the family's last line plus its newline.
  EXPECT_EQ(help.substr(help.size() - std::strlen(f.lastHelpLine) - 1), std::string(f.lastHelpLine) + "\n");
}

TEST_P(SharedRules, CloneReachesTheSameDevice) {
  const Family& f = GetParam();
  // A write through the clone must be visible through the original control, so both reach the same
  // adapter.
  auto copy = Mc(f.slot).Clone();
  EXPECT_EQ(copy->WriteRegister(f.offset, 0xC10E), StatusOk);
  int value = 0;
  EXPECT_EQ(Mc(f.slot).ReadRegister(f.offset, &value), StatusOk);
  EXPECT_EQ(value, 0xC10E);
}

INSTANTIATE_TEST_SUITE_P(Families, SharedRules, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FamilyTables, GroupsThatDifferFromTheirRegisters) {
  char name[devlib::kMcNameSize];
  unsigned offsets[8];
  int values[8];
  unsigned count = 8;
  // Lorvin's mode-register pair: a broadcast group without a name.
  devlib::CMcControl& lorvin = Mc(mc_test::kLorvin);
  // Lorvin's 0x2A88 has a register name but no group name. Yet a group read from it still returns
  // the pair 0x2A84 and 0x2A88 in that order.
  EXPECT_EQ(lorvin.GetRegisterName(0x2A88, name), StatusOk);
  EXPECT_STREQ(name, "MC_SEQ_PMG_CMD_MRS_LP");
  EXPECT_EQ(lorvin.GetGroupName(0x2A88, name), StatusFail);
  EXPECT_EQ(lorvin.ReadRegisterGroup(0x2A88, offsets, values, &count), StatusOk);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(offsets[0], 0x2A84u);
  EXPECT_EQ(offsets[1], 0x2A88u);
  unsigned offset = 0;
  EXPECT_EQ(lorvin.GetGroupOffset("MC4_SEQ_MISC_TIMING2_x", &offset), StatusFail);  // a name without rows
  // Quessa: the group names the table gives, not the registers'.
  devlib::CMcControl& quessa = Mc(mc_test::kQuessa);
  // On Quessa, debug index 0x12C has a group name. 0x28A8, a group start on Lorvin, has none on
  // Quessa.
  EXPECT_EQ(quessa.GetGroupName(0x12C, name), StatusOk);
  EXPECT_STREQ(name, "MC_IO_DEBUG_ADDL_TXPHASE_Dx");
  EXPECT_EQ(quessa.GetGroupName(0x28A8, name), StatusFail);
}

TEST(FamilyTables, QuessaDebugRowsGoThroughTheDebugSpace) {
  devlib::CMcControl& mc = Mc(mc_test::kQuessa);
  auto& debug = mc_test::Chip(mc_test::kQuessa).channels()->debug();
  EXPECT_EQ(mc.WriteRegister(0x13B, 0xABCD), StatusOk);
  EXPECT_EQ(debug.Value(0x13B), 0xABCDu);
  // Debug rows such as 0x13B are not word aligned. The aperture word at 0x13B & ~3 stays 0, which
  // shows the write went only to the debug space.
  EXPECT_EQ(Registers(mc_test::kQuessa).Stored(0x13B & ~3u), 0u);
  debug.SetValue(0x12B, 0x4242);
  int value = 0;
  EXPECT_EQ(mc.ReadRegister(0x12B, &value), StatusOk);
  EXPECT_EQ(value, 0x4242);
  // Plain rows are registers of the aperture.
  EXPECT_EQ(mc.WriteRegister(0x28A8, 0x1234), StatusOk);
  EXPECT_EQ(Registers(mc_test::kQuessa).Stored(0x28A8), 0x1234u);
}

}  // namespace
