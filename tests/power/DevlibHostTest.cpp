// The device-library host on talmo sim adapters made current through the
// flat interface: register access by index, waits on virtual time, the idle
// waits, the adapter's identity, the video BIOS's tables, PCI configuration,
// the traces in "TOOL.LOG" and what the host does without a current device.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "power/support/PowerBoard.h"
#include "power/support/ExtendedHost.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/devices/Tool.h"
#include "power/core/KECI_Host.h"
#include "devlib/powerhost/KECI_DevlibHost.h"

namespace {

using power_test::Device;
using power_test::LogMark;
using power_test::Machine;
using power_test::RegisterBase;
using power_test::Select;
using power_test::Slot;

// Each test starts with the board slot selected and an empty, enabled memory log, so access counts
// cover only that test. The destructor disables and clears the log again.
class DevlibHost : public ::testing::Test {
 protected:
  DevlibHost() {
    KECI_SetHost(nullptr);
    Select(power_test::kBoard);
    Machine().memory_log().Clear();
    Machine().memory_log().Enable(true);
  }
  ~DevlibHost() override {
    Machine().memory_log().Enable(false);
    Machine().memory_log().Clear();
  }

  // Memory accesses of a kind at a register of the slot's adapter.
  int Accesses(sim::Access::Kind kind, uint32_t offset, Slot slot = power_test::kBoard) {
    // Counts the log entries of this kind whose address is exactly the slot's register base plus
    // offset. Each comparison adds 0 or 1.
    int n = 0;
    for (const sim::Access& access : Machine().memory_log().entries()) {
      n += access.kind == kind && access.address == RegisterBase(slot) + offset;
    }
    return n;
  }
  int Reads(uint32_t offset, Slot slot = power_test::kBoard) {
    return Accesses(sim::Access::Kind::MemoryRead, offset, slot);
  }
};

// Register index 0x2140 is reached at byte 0x8500 of the window (0x2140 × 4) with one write. Every
// access traces the register's name, index and value. An index without a name, such as 0x83,
// traces as UNKNOWN and here reads 0.
TEST_F(DevlibHost, RegistersAreReachedByIndexAndTracedWithTheirNames) {
  LogMark mark;
  KECI_WriteRegister(nullptr, 0x2140, 0x12345678);
  EXPECT_EQ(Machine().MemoryRead(RegisterBase(power_test::kBoard) + 0x8500, 4), 0x12345678u);
  EXPECT_EQ(Accesses(sim::Access::Kind::MemoryWrite, 0x8500), 1);
  EXPECT_EQ(KECI_ReadRegister(nullptr, 0x2140), 0x12345678u);
  EXPECT_EQ(KECI_ReadRegister(nullptr, 0x83), 0u);
  EXPECT_EQ(mark.Lines(), (std::vector<std::string>{
                              "KECI_WriteRegister - mmSCRATCH_REG0 [0x00002140] = 0x12345678",
                              "KECI_ReadRegister - mmSCRATCH_REG0 [0x00002140] = 0x12345678",
                              "KECI_ReadRegister - UNKNOWN [0x00000083] = 0x00000000",
                          }));
}

// Index 0x2141 is byte 0x8504 and holds 0, so a wait for bit 0 to be set never matches. It reads
// the register 1003 times and gives up after at least 1 s and under 1.1 s of virtual time. Its
// trace ends with Status = 0.
TEST_F(DevlibHost, AWaitThatNeverMatchesPollsForASecondOfVirtualTime) {
  LogMark mark;
  const uint64_t start = Machine().clock().Now();
  EXPECT_EQ(KECI_WaitOnRegister(nullptr, 0x2141, 0x1, 0x1), KT_Result_Failed);
  const uint64_t spent = Machine().clock().Now() - start;
  EXPECT_EQ(Reads(0x8504), 1003);  // one before, 1001 polls, one after
  EXPECT_GE(spent, 1000000000u);
  EXPECT_LT(spent, 1100000000u);
  EXPECT_EQ(mark.Lines(), (std::vector<std::string>{
                              "KECI_WaitOnRegister - mmSCRATCH_REG1, mask = 0x00000001, value = 0x00000001",
                              "KECI_WaitOnRegister - current value = 0x00000000",
                              "KECI_WaitOnRegister - after polling = 0x00000000",
                              "KECI_WaitOnRegister - Status = 0",
                          }));

  // The unequal wait succeeds at once, because 0 masked with 1 already differs from 1. Its status
  // line is traced under the name KECI_WaitOnRegisterUnequal.
  LogMark unequal;
  EXPECT_EQ(KECI_WaitForRegisterUnequal(nullptr, 0x2141, 0x1, 0x1), KT_Result_OK);
  EXPECT_TRUE(unequal.Has("KECI_WaitForRegisterUnequal - mmSCRATCH_REG1, mask = 0x00000001, value = 0x00000001"));
  EXPECT_TRUE(unequal.Has("KECI_WaitOnRegisterUnequal - Status = 1"));
}

TEST_F(DevlibHost, ASleepLongerThanAnHourAndAQuarterSleepsItsWholeLength) {
  // The board's dorvo after its named slots: its delay is the platform's
  // wait, so virtual time passes without polling a clock counter.
  power_test::Select(power_test::kSlots);
  LogMark mark;
  // 4,300,000 ms is 4.3 × 10^9 µs, above the 32-bit limit of about 4.29 × 10^9. A microsecond
  // count kept in 32 bits would wrap and sleep only a few seconds, which the lower bound rejects.
  constexpr uint32_t kMilliseconds = 4300000;  // 72 minutes: more microseconds than 32 bits hold
  const uint64_t start = Machine().clock().Now();
  KECI_Sleep(nullptr, kMilliseconds);
  const uint64_t spent = Machine().clock().Now() - start;
  EXPECT_GT(spent, uint64_t{kMilliseconds - 1} * 1000000);
  EXPECT_LT(spent, uint64_t{kMilliseconds + 1000} * 1000000);
  EXPECT_TRUE(mark.Has("KECI_Sleep - 4300000 msec"));
}

// Writing 0 to 0x8010 starts a busy period on the adapter. The GUI wait polls 1000 times whether
// or not it sees idle: on the board, busy for 0.5 s, it reports OK. On kBusyGui, busy for 2 s, it
// fails after the same 1000 reads.
TEST_F(DevlibHost, GuiIdleTakesAllItsPollsAndMcIdleReturnsAtItsFirstIdlePoll) {
  Device(power_test::kBoard).WriteReg32(0x8010, 0);  // busy for 0.5 s from now
  // Clearing here drops the log entry for the write above, so Reads counts only the wait's polls.
  Machine().memory_log().Clear();
  LogMark mark;
  EXPECT_EQ(KECI_WaitForGuiIdle(nullptr), KT_Result_OK);
  EXPECT_EQ(Reads(0x8010), 1000);
  EXPECT_TRUE(mark.Has("KECI_WaitForGuiIdle - Status = 1"));

  Select(power_test::kBusyGui);
  Device(power_test::kBusyGui).WriteReg32(0x8010, 0);  // busy for 2 s
  EXPECT_EQ(KECI_WaitForGuiIdle(nullptr), KT_Result_Failed);
  EXPECT_EQ(Reads(0x8010, power_test::kBusyGui), 1000);

  Select(power_test::kBoard);
  // The memory-controller wait stops at its first idle poll. The register is busy for four reads,
  // so the fifth read ends the wait.
  Device(power_test::kBoard).WriteReg32(0xE50, 0);  // busy for four reads
  EXPECT_EQ(KECI_WaitForMCIdle(nullptr), KT_Result_OK);
  EXPECT_EQ(Reads(0xE50), 5);
}

TEST_F(DevlibHost, IdentityComesFromTheCurrentAdapter) {
  struct Case {
    Slot slot;
    uint32_t chipId, family, revision;
  };
  const Case cases[] = {{power_test::kBoard, 0x9400, 70, 0},       {power_test::kDuvol, 0x950F, 71, 41},
                        {power_test::kRevision81, 0x9591, 71, 81}, {power_test::kRevision61, 0x95C5, 71, 61},
                        {power_test::kIntegrated, 0x9610, 0, 0}};
  for (const Case& c : cases) {
    Select(c.slot);
    KHM_InitInfo info;
    // Filling with 0xFF first makes any field the call leaves unset show as all ones instead of
    // passing by chance as zero.
    std::memset(&info, 0xFF, sizeof info);
    ASSERT_EQ(KECI_GetAsicInfo(nullptr, &info), KT_Result_OK);
    EXPECT_EQ(info.chipId, c.chipId);
    EXPECT_EQ(info.chipFamily, c.family) << std::hex << c.chipId;
    EXPECT_EQ(info.hwRevision, c.revision) << std::hex << c.chipId;
    EXPECT_EQ(info.softKinetraTable, nullptr);
  }
}

// An extended host serves what the production host would, with the entries a
// test replaces, and puts the host in force before back when it goes.
TEST_F(DevlibHost, AnExtendedHostReplacesEntriesForItsLifetime) {
  Select(power_test::kBoard);
  KHM_InitInfo info{};
  {
    // While the extended host lives, entries the test has not replaced answer as before, so index
    // 0x83 still reads 0.
    power_test::ExtendedHost host;
    EXPECT_EQ(KECI_ReadRegister(nullptr, 0x83), 0u);
    // A captureless lambda can be stored as the table's GetAsicInfo entry. It answers revision 21
    // and touches no other field.
    host.Table().GetAsicInfo = [](KECI_Handle, KHM_InitInfo* answer) -> KT_Result {
      answer->hwRevision = 21;
      return KT_Result_OK;
    };
    ASSERT_EQ(KECI_GetAsicInfo(nullptr, &info), KT_Result_OK);
    EXPECT_EQ(info.hwRevision, 21u);
  }
  // After the block the host that was in force before is back, with revision 0 and chip 0x9400
  // from the board.
  ASSERT_EQ(KECI_GetAsicInfo(nullptr, &info), KT_Result_OK);
  EXPECT_EQ(info.hwRevision, 0u);
  EXPECT_EQ(info.chipId, 0x9400u);
}

TEST_F(DevlibHost, DataTablesAreCopiedFromTheAdaptersImage) {
  const std::vector<uint8_t>& bios = power_test::BoardBios();
  void* table = nullptr;
  // Table 4 comes back as a separate allocation. Its first 0x54 bytes match the adapter's image at
  // the offset the lookup reports. The caller frees it with ReleaseMemory.
  ASSERT_EQ(KECI_RetrieveBiosDataTable(nullptr, 4, &table), KT_Result_OK);
  uint32_t offset = 0;
  ASSERT_EQ(KECI_LookupDataTableOffset(nullptr, 4, &offset), KT_Result_OK);
  EXPECT_EQ(std::memcmp(table, bios.data() + offset, 0x54), 0);
  KECI_ReleaseMemory(nullptr, table);

  LogMark mark;
  // A missing index, the empty table and index 34 all report BiosTableNotFound. The trace has no
  // AllocateMemory line, so nothing is allocated for them.
  for (uint32_t index : {5u, power_test::kEmptyDataTable, 34u}) {
    EXPECT_EQ(KECI_RetrieveBiosDataTable(nullptr, index, &table), KT_Result_BiosTableNotFound) << index;
  }
  for (const std::string& line : mark.Lines()) EXPECT_EQ(line.find("KECI_AllocateMemory"), std::string::npos);

  // Four bytes at 0x1FFFC succeed, but four at 0x1FFFE fail, so the image ends at 0x20000. A
  // failed read sets the count to 0. An offset of 0xFFFFFFFF plus 2 bytes wraps in 32 bits and
  // also fails.
  uint8_t bytes[4] = {};
  EXPECT_EQ(KECI_ReadRomImage(nullptr, bytes, 0x1FFFC, 4, nullptr), KT_Result_OK);
  uint32_t read = 7;
  EXPECT_EQ(KECI_ReadRomImage(nullptr, bytes, 0x1FFFE, 4, &read), KT_Result_Failed);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(KECI_ReadRomImage(nullptr, bytes, 0xFFFFFFFF, 2, nullptr), KT_Result_Failed);
}

TEST_F(DevlibHost, CommandTableSixtyRunsOnItsBlockTracedWithClockActionAndDividers) {
  LogMark mark;
  // Table 60 uses four dwords. It turns clock 40000 into 40005 and rewrites dword 1. The sentinel
  // 0x5151 in the fifth dword shows nothing past the block is written.
  uint32_t block[5] = {40000, 1, 0, 0, 0x5151};  // four dwords for the table, a fifth that must stay
  EXPECT_EQ(KECI_ExecuteBiosCmdTable(nullptr, 60, block), KT_Result_OK);
  EXPECT_EQ(block[0], 40005u);
  EXPECT_EQ(block[1], 0x07012C02u);
  EXPECT_EQ(block[4], 0x5151u);
  // Hexadecimal numbers come out in the case the stream was left in.
  std::vector<std::string> lines = mark.Lines();
  // Only the FB_DIV and POST_DIV lines are lower-cased, from their "0x" on, so 0x12C and 0x12c
  // both compare equal.
  for (std::string& line : lines) {
    if (line.starts_with("FB_DIV") || line.starts_with("POST_DIV")) {
      std::transform(line.begin() + static_cast<long>(line.find("0x")), line.end(),
                     line.begin() + static_cast<long>(line.find("0x")), [](char c) { return std::tolower(c); });
    }
  }
  const auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("KECI_ExecuteBiosCmdTable - CMD TABLE NAME = ComputeMemoryEnginePLL"));
  EXPECT_TRUE(has("KECI_ExecuteBiosCmdTable -     DEVICE.DeviceID = 0x9400"));
  EXPECT_TRUE(has("KECI_ExecuteBiosCmdTable -       DEVICE.handle = 0x0"));
  for (const char* line : {"Clock    = 40000", "Action   = 1", "FB_DIV   = 0x12c", "POST_DIV = 0x7",
                           "Clock    = 40005", "Ref      = 2", "KECI_ExecuteBiosCmdTable - result = 1"}) {
    EXPECT_TRUE(has(line)) << line;
  }
  // The input lines come before the run, the output lines after it.
  const auto at = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  EXPECT_LT(at("Action   = 1"), at("FB_DIV   = 0x12c"));

  LogMark other;
  uint32_t params[4] = {};
  // Index 10 has no table and still counts as success. Index 80 runs as SetEngineClock, and 300
  // fails. No Clock = 0 line appears, so these calls print no clock or divider lines for their
  // all-zero blocks.
  EXPECT_EQ(KECI_ExecuteBiosCmdTable(nullptr, 10, params), KT_Result_OK);  // absent: success
  EXPECT_EQ(KECI_ExecuteBiosCmdTable(nullptr, 80, params), KT_Result_OK);
  EXPECT_EQ(KECI_ExecuteBiosCmdTable(nullptr, 300, params), KT_Result_Failed);
  EXPECT_TRUE(other.Has("KECI_ExecuteBiosCmdTable - CMD TABLE NAME = SetEngineClock"));
  EXPECT_TRUE(other.Has("KECI_ExecuteBiosCmdTable - CMD TABLE NAME = UNKNOWN"));
  EXPECT_FALSE(other.Has("Clock    = 0"));
}

// Reads a dword of function 0 through the tool's own configuration path. If the read fails, the
// value stays 0.
uint32_t ConfigDword(uint8_t bus, uint8_t device, uint32_t offset) {
  uint32_t value = 0;
  ToolReadPCIConfig(bus, device, 0, offset, &value);
  return value;
}

// Target 0 is the adapter at bus 1, device 0, and target 1 is its port at bus 0, device 1. Any
// four bytes up to 0xFF can be read. For offset 0x2E, shift is 2: the high half of dword 0x2C is
// ORed with the low half of dword 0x30 moved up 16 bits. Offset 0xFB reads bytes 0xFB to 0xFE.
// Offsets 0xFD and 0x100 run past 0xFF, fail and leave data at 0x77. Target 2 matches no device.
TEST_F(DevlibHost, PciReadsAssembleAnyFourBytesOfTheAdapterAndItsPort) {
  struct Case {
    uint32_t target;
    uint8_t bus, device;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 1}}) {
    for (uint32_t offset : {0x00u, 0x2Eu, 0x34u, 0xFBu, 0xFCu}) {
      const uint32_t first = ConfigDword(c.bus, c.device, offset & ~3u);
      const uint32_t shift = offset & 3;
      const uint32_t expected =
          shift == 0 ? first : first >> (8 * shift) | ConfigDword(c.bus, c.device, (offset & ~3u) + 4) << (8 * (4 - shift));
      uint32_t data = 0;
      ASSERT_EQ(KECI_ReadPCIeConfigDword(nullptr, c.target, offset, &data), KT_Result_OK) << offset;
      EXPECT_EQ(data, expected) << c.target << " " << offset;
    }
    uint32_t data = 0x77;
    EXPECT_EQ(KECI_ReadPCIeConfigDword(nullptr, c.target, 0xFD, &data), KT_Result_Failed);
    EXPECT_EQ(KECI_ReadPCIeConfigDword(nullptr, c.target, 0x100, &data), KT_Result_Failed);
    EXPECT_EQ(data, 0x77u);
  }
  uint32_t data = 0;
  LogMark mark;
  EXPECT_EQ(KECI_ReadPCIeConfigDword(nullptr, 2, 0, &data), KT_Result_Failed);
  EXPECT_TRUE(mark.Has("FERRUN_ERROR: KECI_ReadPCIeConfigDword - Cannot find target device for config read or wrong "
                       "device type specified!!"));
}

// Writes starting past the header (0x104), unaligned (0x2E), or running past 0xFF (two dwords from
// 0xFC) fail without a single configuration write. Writing back the current value at 0x3C gives
// exactly one write and leaves the command register at 0x04 as it was.
TEST_F(DevlibHost, PciWritesPastTheHeaderOrUnalignedWriteNothing) {
  sim::AccessLog& log = Machine().pci().config_log();
  const uint32_t command = ConfigDword(1, 0, 0x04);
  log.Clear();
  log.Enable(true);
  const uint32_t values[2] = {0, 0};
  EXPECT_EQ(KECI_WritePCIeConfigDwords(nullptr, 0, 0x104, values, 1), KT_Result_Failed);
  EXPECT_EQ(KECI_WritePCIeConfigDwords(nullptr, 0, 0x2E, values, 1), KT_Result_Failed);
  EXPECT_EQ(KECI_WritePCIeConfigDwords(nullptr, 0, 0xFC, values, 2), KT_Result_Failed);
  int writes = 0;
  for (const sim::Access& access : log.entries()) writes += access.kind == sim::Access::Kind::ConfigWrite;
  EXPECT_EQ(writes, 0);
  const uint32_t line = ConfigDword(1, 0, 0x3C);
  EXPECT_EQ(KECI_WritePCIeConfigDwords(nullptr, 0, 0x3C, &line, 1), KT_Result_OK);
  log.Enable(false);
  EXPECT_EQ(ConfigDword(1, 0, 0x04), command);
  for (const sim::Access& access : log.entries()) writes += access.kind == sim::Access::Kind::ConfigWrite;
  EXPECT_EQ(writes, 1);
}

TEST_F(DevlibHost, WithoutACurrentDeviceEveryDeviceCallFailsWithItsTrace) {
  // With no current device, each call traces that no active device was found and fails, or returns
  // 0 where the result is a register value. Nothing reaches memory, and Delay still traces its
  // length.
  devlib::SetCurrentDevice(nullptr);
  LogMark mark;
  KHM_InitInfo info{};
  uint32_t params[4] = {};
  uint32_t data = 0;
  uint8_t bytes[4];
  EXPECT_EQ(KECI_ReadRegister(nullptr, 0x2140), 0u);
  KECI_WriteRegister(nullptr, 0x2140, 1);
  EXPECT_EQ(KECI_WaitOnRegister(nullptr, 0x2140, 1, 1), KT_Result_Failed);
  EXPECT_EQ(KECI_WaitForGuiIdle(nullptr), KT_Result_Failed);
  EXPECT_EQ(KECI_WaitForMCIdle(nullptr), KT_Result_Failed);
  KECI_Delay(nullptr, 10);
  EXPECT_EQ(KECI_GetAsicInfo(nullptr, &info), KT_Result_Failed);
  EXPECT_EQ(KECI_ExecuteBiosCmdTable(nullptr, 60, params), KT_Result_Failed);
  EXPECT_EQ(KECI_ReadRomImage(nullptr, bytes, 0, 4, nullptr), KT_Result_Failed);
  EXPECT_EQ(KECI_ReadPCIeConfigDword(nullptr, 0, 0, &data), KT_Result_Failed);
  EXPECT_EQ(Machine().memory_log().entries().size(), 0u);
  for (const char* call : {"KECI_ReadRegister", "KECI_WriteRegister", "KECI_WaitOnRegister", "KECI_WaitForGuiIdle",
                           "KECI_WaitForMCIdle", "KECI_Delay", "KECI_GetAsicInfo", "KECI_ExecuteBiosCmdTable",
                           "KECI_ReadRomImage", "KECI_ReadPCIeConfigDword"}) {
    EXPECT_TRUE(mark.Has(std::string(call) + " - Error: Cannot find active device in CTool")) << call;
  }
  EXPECT_TRUE(mark.Has("KECI_Delay - 10 msec"));
}

TEST_F(DevlibHost, BelowLevelThreeTheHostFormatsNothing) {
  // KECI_DevlibHostTraceCount counts the lines the host formats. At level 2 none of these calls
  // adds one. After ToolSetLogLevel(3), a single LogLine adds exactly one.
  const uint64_t before = KECI_DevlibHostTraceCount();
  LogMark mark(2);
  KECI_WriteRegister(nullptr, 0x2140, 5);
  EXPECT_EQ(KECI_ReadRegister(nullptr, 0x2140), 5u);
  EXPECT_EQ(KECI_WaitOnRegister(nullptr, 0x2140, 0xFF, 5), KT_Result_OK);
  KECI_ReleaseMemory(nullptr, KECI_AllocateMemory(nullptr, 8, 1));
  KECI_DebugPrint("%s\n", "text");
  KECI_LogLine(nullptr, "line");
  EXPECT_EQ(KECI_DevlibHostTraceCount(), before);
  EXPECT_TRUE(mark.Lines().empty());
  ToolSetLogLevel(3);
  KECI_LogLine(nullptr, "line");
  EXPECT_EQ(KECI_DevlibHostTraceCount(), before + 1);
}

// Most call-outs the host lacks trace a warning and then the not-implemented line, and fail.
// Interrupt registration traces the source and succeeds. I2C registration traces line and channel,
// adds the not-implemented line, yet returns OK. The revision query traces its index without a
// warning.
TEST_F(DevlibHost, CallOutsTheHostDoesNotProvideTraceAndAnswerFixedResults) {
  const std::string missing = "FERRUN_ERROR : KECI call not implemented !!!";
  const auto warning = [](const std::string& call) { return call + " - WARNING - not implemented!!!"; };
  KECI_InterruptRecord record{};
  uint32_t word = 9;
  struct Case {
    KT_Result result;
    std::vector<std::string> lines;
  };
  // Runs one call, checks its result and the exact trace lines it produced.
  const auto run = [&](KT_Result result, const std::vector<std::string>& expected, auto call) {
    LogMark mark;
    EXPECT_EQ(call(), result) << expected.front();
    EXPECT_EQ(mark.Lines(), expected);
  };
  run(KT_Result_Failed, {warning("KECI_GetActiveDisplayControllerBitmap"), missing},
      [&] { return KECI_GetActiveDisplayControllerBitmap(nullptr, &word); });
  run(KT_Result_OK,
      {warning("KECI_RegisterInterruptWithPolarity"), "KECI_RegisterInterruptWithPolarity - requested for source = 17"},
      [&] { return KECI_RegisterInterruptWithPolarity(nullptr, &record, 17, 0, 0); });
  run(KT_Result_OK, {warning("KECI_RegisterInterrupt"), "KECI_RegisterInterrupt - requested for source = 18"},
      [&] { return KECI_RegisterInterrupt(nullptr, &record, 18, 0); });
  run(KT_Result_Failed, {warning("KECI_UnregisterInterrupt"), missing},
      [&] { return KECI_UnregisterInterrupt(nullptr, &record, 18); });
  run(KT_Result_Failed, {warning("KECI_ShutdownSystem"), missing}, [] { return KECI_ShutdownSystem(nullptr); });
  run(KT_Result_OK,
      {warning("KECI_RegisterI2CChannel"), "KECI_RegisterI2CChannel - line = 1, channel = 2", missing},
      [] { return KECI_RegisterI2CChannel(nullptr, 1, 2); });
  run(KT_Result_Failed, {"KECI_QueryBiosCmdTableRevision - cmdTableIndex = 7", missing},
      [] { return KECI_QueryBiosCmdTableRevision(nullptr, 7); });
  run(KT_Result_Failed, {warning("KECI_LockKinetra"), missing}, [] { return KECI_LockKinetra(nullptr); });
  run(KT_Result_Failed, {warning("KECI_UnlockKinetra"), missing}, [] { return KECI_UnlockKinetra(nullptr); });
  run(KT_Result_Failed, {warning("KECI_GetRefreshRate"), missing}, [&] { return KECI_GetRefreshRate(nullptr, &word); });
  run(KT_Result_Failed, {warning("KECI_ACPIUpdateHTLinkSettings"), missing},
      [] { return KECI_ACPIUpdateHTLinkSettings(nullptr, 1, 2, 3); });
  run(KT_Result_Failed, {warning("KECI_BlankDisplays"), missing}, [] { return KECI_BlankDisplays(nullptr); });
  run(KT_Result_Failed, {warning("KECI_UnblankDisplays"), missing}, [] { return KECI_UnblankDisplays(nullptr); });
  run(KT_Result_Failed, {warning("KECI_GetNumberOfActiveDisplays"), missing},
      [&] { return KECI_GetNumberOfActiveDisplays(nullptr, &word); });
  // The display count fails but still stores 1. The registry size below fails but stores 4 for
  // that key.
  EXPECT_EQ(word, 1u);
  run(KT_Result_Failed, {"KECI_GetRegistrySize - key = KT_Table_SetPowerState", missing},
      [&] { return KECI_GetRegistrySize(nullptr, "KT_Table_SetPowerState", &word); });
  EXPECT_EQ(word, 4u);

  // The VGA query answers 1, the ASIC-capability query answers 0, and the platform-option query
  // answers 0 for options 0, 1, 32 and 33. All six calls together leave only three lines.
  LogMark mark;
  EXPECT_EQ(KECI_IsVGAEnabledAdapter(nullptr), 1u);
  EXPECT_EQ(KECI_IsAsicCapEnabled(nullptr, 0xE7), 0u);
  for (uint32_t option : {0u, 1u, 32u, 33u}) EXPECT_EQ(KECI_IsPlatformOptionEnabled(nullptr, option), 0u);
  std::vector<std::string> lines = mark.Lines();
  ASSERT_EQ(lines.size(), 3u);
  std::transform(lines[1].begin(), lines[1].end(), lines[1].begin(), [](char c) { return std::toupper(c); });
  EXPECT_EQ(lines, (std::vector<std::string>{"KECI_IsVGAEnabledAdapter", "KECI_ISASICCAPENABLED - ULCAP = 0XE7",
                                             missing}));
}

TEST_F(DevlibHost, MemoryAndTheTraceBufferStayInBounds) {
  LogMark mark;
  void* block = KECI_AllocateMemory(nullptr, 16, 2);
  ASSERT_NE(block, nullptr);
  uint8_t source[16];
  for (int i = 0; i < 16; ++i) source[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(KECI_CopyMemory(nullptr, source, block, 16), KT_Result_OK);
  EXPECT_EQ(std::memcmp(block, source, 16), 0);
  EXPECT_EQ(KECI_CopyMemory(nullptr, source, nullptr, 16), KT_Result_Failed);
  EXPECT_EQ(KECI_ZeroMemory(nullptr, block, 16), KT_Result_OK);
  EXPECT_EQ(KECI_ReleaseMemory(nullptr, block), KT_Result_OK);
  char text[20];
  // The copy trace prints the source address as eight upper-case hex digits of its low 32 bits, so
  // the test builds the same text from its own buffer.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source)));
  bool copyTraced = false;
  for (const std::string& line : mark.Lines()) copyTraced |= line.rfind(std::string("KECI_CopyMemory src = ") + text, 0) == 0;
  EXPECT_TRUE(copyTraced);
  EXPECT_TRUE(mark.Has("KECI_AllocateMemory size = 16"));

  LogMark longText;
  // One 400-character message becomes a single trace line of its first 255 characters, so the
  // trace buffer never overflows.
  KECI_DebugPrint("%s\n", std::string(400, 'y').c_str());
  EXPECT_EQ(longText.Lines(), std::vector<std::string>{std::string(255, 'y')});
}

TEST_F(DevlibHost, AnExceptionInACallOutBecomesItsFailureAndATrace) {
  LogMark mark;
  // Guarded runs the call-out. If it throws, Guarded returns the given failure value (7 here) and
  // traces the exception's message under the call's name.
  const int result = keci_host::Guarded("KECI_Test", 7, []() -> int { throw std::runtime_error("boom"); });
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(mark.Has("FERRUN_ERROR : KECI_Test - exception: boom"));
}

}  // namespace
