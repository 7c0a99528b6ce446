// The power-state table of built video BIOSes on a talmo sim adapter
// through the device-library host: validation (every malformed table fails
// with its message and nothing is read outside the copy), entry decoding,
// the boot-state patch, platform limits and the custom thermal policies.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "power/support/ReaderBios.h"
#include "devlib/devices/Tool.h"
#include "power/core/KECI_Host.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/readers/KT_Tables.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaDataTables.h"

namespace {

using namespace tools::qupa;
using power_test::Logged;
using power_test::LogMark;
using power_test::ScopedBios;

// Two states of two clock levels each: a boot state and a 3D performance
// state; the highest clock index (3) is the second clock byte of state 0.
KinetraTable TwoLevelTable() {
  KinetraTable t;
  // Each state row holds a non-clock index followed by one clock-info index per level. State 0
  // uses non-clock 0 with clocks 0 and 3, and state 1 uses non-clock 1 with clocks 1 and 2; the
  // entry test checks exactly these engine clocks, 30000 and 0x123456, then 50000 and 70000.
  t.states = {{0, 0, 3}, {1, 1, 2}};
  // The fourth entry's engine clock fills all three bytes that RecordClock assembles, so a decode
  // that keeps only 16 bits fails the entry test.
  t.clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000},
                  {.engineClock = 50000, .memoryClock = 60000, .vddc = 1100},
                  {.engineClock = 70000, .memoryClock = 80000, .vddc = 1200},
                  {.engineClock = 0x123456, .memoryClock = 0x0ABCDE, .vddc = 0xFF03}};
  // The expectations read these settings as follows. The lane field from bit 3 gives lanes plus
  // one, so 15 gives 16 lanes and 7 gives 8. Refresh index 1 at bit 8 decodes to 50, while index 2
  // is logged as unknown. Temperatures are scaled by 1000, so 10 becomes 10000.
  t.nonClocks = {{.classification = 0x0008, .minTemperature = 10, .maxTemperature = 90,
                  .settings = 15u << 3 | 1u << 8 | 1u << 14 | 1u, .extra = 0x77},
                 {.classification = 0x0105, .minTemperature = 0, .maxTemperature = 100,
                  .settings = 7u << 3 | 2u << 8 | 1u << 12 | 1u << 13 | 1u << 15}};
  // Sets all twelve low flag bits except bit 1, so the caps test expects cap 1 off and every
  // listed cap on.
  t.platformFlags = 0x0FFF & ~(1u << 1);
  // Type 0 leaves the thermal-controller cap clear. Fan parameters 0x82 decode to noFan 1 and two
  // tachometer pulses. The fan limits are multiplied by 100, so 10 and 45 become 1000 and 4500
  // RPM.
  t.thermal = {.type = 0, .i2cLine = 0, .i2cAddress = 0x98, .fanParameters = 0x82, .minFan = 10, .maxFan = 45};
  // Both response times come back unchanged from KT_Tables_GetResponseTimes, which lets a swap of
  // the two fields show up.
  t.backBiasResponseTime = 0x1234;
  t.voltageResponseTime = 0x0567;
  t.bootClockInfo = 0;
  t.bootNonClock = 0;
  return t;
}

// The default clocks and boot VDDC are what the boot patch writes into both levels of state 0. The
// maximum clocks become the platform clock limits, and the maximum temperature is read back times
// 1000.
FirmwareInfo Firmware() {
  return {.defaultEngineClock = 61000, .defaultMemoryClock = 99000, .maxEngineClock = 80000, .maxMemoryClock = 100000,
          .maxTemperature = 105, .bootVddc = 1150, .maxVddcWord = 0xF800 | 1350};
}

// Table 15 is the power-state table and table 4 the firmware table. `content` is the firmware
// table's content revision: the boot patch succeeds with the default 4 and fails with 3.
std::vector<uint8_t> Bios(const std::vector<uint8_t>& kinetra, const FirmwareInfo& fw = Firmware(), uint8_t content = 4) {
  return power_test::ReaderBios({{15, kinetra}, {4, FirmwareInfoBody(fw)}}, {{4, content}});
}

// A body with a table field changed (offsets count from the table start).
std::vector<uint8_t> Patched(std::vector<uint8_t> body, uint32_t at, std::vector<uint8_t> bytes) {
  // The body lacks the 4-byte common header that the builder prepends, so a table offset `at`
  // lands at body index at - 4. at() throws if a patch would run off the body.
  for (size_t i = 0; i < bytes.size(); ++i) body.at(at - 4 + i) = bytes[i];
  return body;
}
// Encodes little-endian and keeps only the low 16 bits of `value`.
std::vector<uint8_t> Word(uint32_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

// A built BIOS whose power-state table claims another size.
std::vector<uint8_t> WithTableSize(std::vector<uint8_t> image, uint32_t size) {
  // The data-table list starts with its own 4-byte header, followed by one 16-bit image offset per
  // table, so table 15's pointer sits 4 + 30 bytes into the list.
  const uint32_t entry = tools::BiosImageBuilder::kDataTableListOffset + 4 + 2 * 15;
  const uint32_t table = image[entry] | image[entry + 1] << 8;
  // Overwrites only the size word at the start of the table's common header and leaves the body as
  // built.
  image[table] = static_cast<uint8_t>(size);
  image[table + 1] = static_cast<uint8_t>(size >> 8);
  return image;
}

class KinetraTables : public ::testing::Test {
 protected:
  // Every test starts on the board slot with log assertions on. performanceLevels matches the two
  // clock indices per state in TwoLevelTable.
  KinetraTables() {
    KECI_SetHost(nullptr);
    power_test::LogAssertions();
    power_test::Select(power_test::kBoard);
    hwMgr_.platformDescriptor.performanceLevels = 2;
  }
  // Releasing here also covers a test that stops at a failed ASSERT after a successful initialize.
  ~KinetraTables() override { KT_Tables_UnInitialize(&hwMgr_); }

  KECI_Context context_{};
  // Declared after context_ because members initialize in declaration order, so the manager binds
  // a context that already exists.
  KHM_HwMgr hwMgr_ = power_test::BoundManager(context_);
};

TEST_F(KinetraTables, MalformedTablesFailWithTheirMessage) {
  const KinetraTable good = TwoLevelTable();
  const std::vector<uint8_t> body = KinetraTableBody(good);
  // The array offsets are used below to aim one array or boot pointer at another, or one byte off
  // an entry start.
  const uint32_t clocks = KinetraClockInfosOffset(good);
  const uint32_t nonClocks = KinetraNonClocksOffset(good);
  KinetraTable withPolicies = good;
  // A 40-byte header with one policy, so only the patched policy count of 9 can run past the table
  // end.
  withPolicies.headerSize = 40;
  withPolicies.policies = {{1, 2, 3}};
  struct Case {
    const char* name;
    std::vector<uint8_t> table;
    const char* condition;
  };
  // Each case corrupts one field of an otherwise valid body, and `condition` is the failed check
  // that validation logs. For example, a state count of 40 ends the states past the table, and a
  // clock index of 20 points past the four clock infos.
  const Case cases[] = {
      {"states past the end", Patched(body, kKtNumStates, {40}), "(statesEnd <= tablesEnd)"},
      {"state entry size 0", Patched(body, kKtStateEntrySize, {0}), "(0 < pKinetraTable->ucStateEntrySize)"},
      {"clock-info entries of 8 bytes", Patched(body, kKtClockInfoSize, {8}), "(16 <= pKinetraTable->ucClockInfoSize)"},
      {"non-clock entries of 8 bytes", Patched(body, kKtNonClockSize, {8}), "(9 <= pKinetraTable->ucNonClockSize)"},
      {"clock index past the end", Patched(body, KinetraStatesOffset(good) + 2, {20}), "(clocksEnd <= tablesEnd)"},
      {"non-clock index past the end", Patched(body, KinetraStatesOffset(good), {20}), "(nonClocksEnd <= tablesEnd)"},
      {"clock and non-clock arrays at one offset", Patched(body, kKtNonClockArray, Word(clocks)),
       "checkForNotOverlap(clocksStart, clocksEnd, nonClocksStart, nonClocksEnd)"},
      {"states and clocks at one offset", Patched(body, kKtClockArray, Word(KinetraStatesOffset(good))),
       "checkForNotOverlap(statesStart, statesEnd, clocksStart, clocksEnd)"},
      {"boot clock info misaligned", Patched(body, kKtBootClockInfo, Word(clocks + 1)), "Boot clock info is misaligned."},
      {"boot clock info outside", Patched(body, kKtBootClockInfo, Word(2)),
       "Boot clock info is not in the clock entry table."},
      {"boot non-clock misaligned", Patched(body, kKtBootNonClock, Word(nonClocks + 9 + 4)),
       "Boot nonclock info is misaligned."},
      {"policies past the end", Patched(KinetraTableBody(withPolicies), kKtPolicyCount, {9}),
       "(policiesEnd <= tablesEnd)"},
  };
  struct SizeCase {
    const char* name;
    std::vector<uint8_t> image;
    const char* condition;
  };
  // The size word lives in the common header outside the body, so these cases patch whole images.
  // A size of 30 fails the basic-header check, and 38 passes it but falls short of a patched
  // header size of 40.
  const SizeCase sizes[] = {
      {"size below the basic header", WithTableSize(Bios(body), 30), "(tablesEnd >= sizeof(KT_KinetraTable))"},
      {"size below the header size", WithTableSize(Bios(Patched(body, kKtHeaderSize, Word(40))), 38),
       "(tablesEnd >= pKinetraTable->usTableSize)"},
  };
  for (const SizeCase& c : sizes) {
    ScopedBios bios(power_test::kBoard, c.image);
    LogMark mark;
    EXPECT_EQ(KT_Tables_Initialize(&hwMgr_, nullptr, 0), KT_Result_Failed) << c.name;
    EXPECT_TRUE(Logged(mark, c.condition)) << c.name;
    KT_Tables_UnInitialize(&hwMgr_);
  }
  for (const Case& c : cases) {
    ScopedBios bios(power_test::kBoard, Bios(c.table));
    LogMark mark;
    EXPECT_EQ(KT_Tables_Initialize(&hwMgr_, nullptr, 0), KT_Result_Failed) << c.name;
    EXPECT_TRUE(Logged(mark, c.condition)) << c.name;
    // Boot-pointer cases log a message beginning "Boot " instead of the general invalid-table
    // message.
    EXPECT_TRUE(Logged(mark, "Invalid Kinetra Table!") || Logged(mark, "Boot ")) << c.name;
    KT_Tables_UnInitialize(&hwMgr_);
  }

  // A soft table whose size field exceeds what the caller handed over.
  std::vector<uint8_t> full = Word(static_cast<uint32_t>(body.size() + 4));
  full.insert(full.end(), {4, 1});
  full.insert(full.end(), body.begin(), body.end());
  LogMark soft;
  EXPECT_EQ(KT_Tables_Initialize(&hwMgr_, full.data(), static_cast<uint32_t>(full.size() - 1)), KT_Result_Failed);
  EXPECT_TRUE(Logged(soft, "(pKinetraTable->usTableSize <= softTableSize)"));
}

TEST_F(KinetraTables, AValidTableSetsCapsThermalDescriptionAndLimits) {
  ScopedBios bios(power_test::kBoard, Bios(KinetraTableBody(TwoLevelTable())));
  ASSERT_EQ(KT_Tables_Initialize(&hwMgr_, nullptr, 0), KT_Result_OK);
  const uint32_t* caps = hwMgr_.platformDescriptor.platformCaps;
  for (uint32_t cap : {16u, 5u, 10u, 11u, 25u, 26u, 29u, 33u, 34u, 36u, 37u}) EXPECT_TRUE(KHM_CapEnabled(caps, cap)) << cap;
  EXPECT_FALSE(KHM_CapEnabled(caps, 1));  // flag 1 clear
  EXPECT_FALSE(KHM_CapEnabled(caps, KHM_PlatformCaps_ThermalController));
  // Cap 2 follows from both firmware maximum clocks being nonzero, as the 950F test turns off.
  EXPECT_TRUE(KHM_CapEnabled(caps, 2));  // both clock limits known
  EXPECT_EQ(hwMgr_.thermalControllerI2CAddress, 0x98);
  EXPECT_EQ(hwMgr_.noFan, 1);
  EXPECT_EQ(hwMgr_.fanTachometerPulses, 2);
  EXPECT_EQ(hwMgr_.fanMinRPM, 1000u);
  EXPECT_EQ(hwMgr_.fanMaxRPM, 4500u);
  EXPECT_EQ(hwMgr_.platformDescriptor.engineClockLimit, 80000u);
  EXPECT_EQ(hwMgr_.platformDescriptor.memoryClockLimit, 100000u);
  EXPECT_EQ(hwMgr_.platformDescriptor.maximumTemperature, 105000u);
  // No voltage table: minimum and maximum are the boot VDDC, step 0.
  EXPECT_EQ(hwMgr_.platformDescriptor.maximumVDDC, 1150u);
  EXPECT_EQ(hwMgr_.platformDescriptor.minimumVDDC, 1150u);
  uint32_t count = 0, voltage = 0, backBias = 0;
  EXPECT_EQ(KT_Tables_GetNumberOfKinetraTableEntries(&hwMgr_, &count), KT_Result_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(KT_Tables_GetResponseTimes(&hwMgr_, &voltage, &backBias), KT_Result_OK);
  EXPECT_EQ(voltage, 0x567u);
  EXPECT_EQ(backBias, 0x1234u);
  const void* address = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(KHM_Test_GetKinetraTable(&hwMgr_, &address, &length), KT_Result_OK);
  // The reported length includes the 4-byte common header.
  EXPECT_EQ(length, KinetraTableBody(TwoLevelTable()).size() + 4);
}

// With zero firmware maxima, chip 0x950F gets the fixed limits 87800 and 95500 instead of zero.
TEST_F(KinetraTables, Chip950FWithoutMaximumClocksTakesItsOwn) {
  FirmwareInfo fw = Firmware();
  fw.maxEngineClock = fw.maxMemoryClock = 0;
  ScopedBios bios(power_test::kBoard, Bios(KinetraTableBody(TwoLevelTable()), fw));
  hwMgr_.chipId = 0x950F;
  ASSERT_EQ(KT_Tables_Initialize(&hwMgr_, nullptr, 0), KT_Result_OK);
  EXPECT_EQ(hwMgr_.platformDescriptor.engineClockLimit, 87800u);
  EXPECT_EQ(hwMgr_.platformDescriptor.memoryClockLimit, 95500u);
}

struct Levels {
  std::vector<std::pair<uint32_t, KHM_PerformanceLevel>> set;
  std::vector<std::pair<uint32_t, uint32_t>> clocks;  // clock index, engine clock
};
// The callbacks get no pointer to a test's Levels, so each test points this at its own and resets
// it afterwards.
Levels* g_levels = nullptr;

// Only designation 0 is expected from the boot patch. Each level is copied so it can be compared
// after the call returns.
KT_Result RecordLevel(KHM_HwMgr*, void*, uint32_t designation, uint32_t index, const KHM_PerformanceLevel* level) {
  EXPECT_EQ(designation, 0u);
  g_levels->set.emplace_back(index, *level);
  return KT_Result_OK;
}

KT_Result RecordClock(KHM_HwMgr*, void*, uint32_t index, const uint8_t* info) {
  // Engine clocks take three little-endian bytes at the start of a clock-info entry.
  g_levels->clocks.emplace_back(index, info[0] | info[1] << 8 | info[2] << 16);
  return KT_Result_OK;
}

TEST_F(KinetraTables, EntriesDecodeTheirNonClockFieldsClocksAndPatchTheBootState) {
  ScopedBios bios(power_test::kBoard, Bios(KinetraTableBody(TwoLevelTable())));
  ASSERT_EQ(KT_Tables_Initialize(&hwMgr_, nullptr, 0), KT_Result_OK);
  Levels levels;
  g_levels = &levels;
  hwMgr_.setPerformanceLevel = RecordLevel;
  // Without this hook, entry 0 would come back unpatched and `set` would stay empty.
  hwMgr_.patchBootState = KT_Tables_PatchBootState;
  // The storage is larger than KT_PowerState so entry decoding has room past the struct.
  alignas(8) uint8_t storage[sizeof(KT_PowerState) + 64] = {};
  auto* state = reinterpret_cast<KT_PowerState*>(storage);

  ASSERT_EQ(KT_Tables_GetKinetraTableEntry(&hwMgr_, 0, state, RecordClock), KT_Result_OK);
  EXPECT_EQ(state->entryIndex, 0u);
  EXPECT_EQ(state->internalFlags, 0x1u);
  EXPECT_EQ(state->pcieLanes, 16u);
  EXPECT_EQ(state->display.refreshRateLimited, 1);
  EXPECT_EQ(state->display.explicitRefreshrate, 50u);
  EXPECT_EQ(state->internalDisplayOnly, 1);
  EXPECT_EQ(state->settingsBit14, 1);
  EXPECT_EQ(state->minTemperature, 10000u);
  EXPECT_EQ(state->maxTemperature, 90000u);
  EXPECT_EQ(state->nonClockExtraByte, 0x77);
  EXPECT_EQ(levels.clocks, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 30000}, {1, 0x123456}}));
  ASSERT_EQ(levels.set.size(), 2u);  // the boot state, both levels, from the firmware table
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(levels.set[i].first, i);
    EXPECT_EQ(levels.set[i].second.engineClock, 61000u);
    EXPECT_EQ(levels.set[i].second.memoryClock, 99000u);
    EXPECT_EQ(levels.set[i].second.vddc, 1150u);
  }

  levels = {};
  LogMark mark;
  ASSERT_EQ(KT_Tables_GetKinetraTableEntry(&hwMgr_, 1, state, RecordClock), KT_Result_OK);
  EXPECT_TRUE(Logged(mark, "Unknown VBIOS refreshrate index."));
  EXPECT_EQ(state->display.refreshRateLimited, 0);
  EXPECT_EQ(state->uiLabel, 5u);
  EXPECT_EQ(state->internalFlags, 0x80u);
  EXPECT_EQ(state->pcieLanes, 8u);
  EXPECT_EQ(state->disable3DLoadBalancing, 1);
  EXPECT_EQ(state->sleepForTimestamps, 1);
  EXPECT_EQ(state->settingsBit15, 1);
  EXPECT_EQ(levels.clocks, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 50000}, {1, 70000}}));
  // State 1 is not the boot state, so no level is patched.
  EXPECT_TRUE(levels.set.empty());

  LogMark past;
  // Index 2 equals the entry count, so it is the first index that is refused.
  EXPECT_EQ(KT_Tables_GetKinetraTableEntry(&hwMgr_, 2, state, RecordClock), KT_Result_Failed);
  EXPECT_TRUE(Logged(past, "Invalid Kinetra Table Entry."));
  g_levels = nullptr;
}

TEST_F(KinetraTables, TheBootPatchNeedsAFirmwareTableOfContentRevisionFour) {
  // Firmware content revision 3: initialization still succeeds, but the boot patch refuses to run.
  ScopedBios bios(power_test::kBoard, Bios(KinetraTableBody(TwoLevelTable()), Firmware(), 3));
  ASSERT_EQ(KT_Tables_Initialize(&hwMgr_, nullptr, 0), KT_Result_OK);
  Levels levels;
  g_levels = &levels;
  hwMgr_.setPerformanceLevel = RecordLevel;
  uint64_t hardware[4] = {};
  EXPECT_EQ(KT_Tables_PatchBootState(&hwMgr_, hardware), KT_Result_Failed);
  EXPECT_TRUE(levels.set.empty());
  g_levels = nullptr;
}

TEST_F(KinetraTables, CustomThermalPoliciesNeedTheExtendedHeader) {
  struct Case {
    uint16_t headerSize;
    uint32_t count;
    KT_Result entry;
  };
  // Header sizes 37 to 39 have no policy area. A patched count of 2 is still reported for 38 and
  // 39, but reading an entry fails on the format. Only 40 gives readable policies.
  for (const Case& c : {Case{37, 0, KT_Result_Failed}, Case{38, 2, KT_Result_Failed}, Case{39, 2, KT_Result_Failed},
                        Case{40, 2, KT_Result_OK}}) {
    KinetraTable t = TwoLevelTable();
    t.headerSize = c.headerSize;
    if (c.headerSize >= 40) t.policies = {{1, 2, 3}, {4, 5, 6}};
    std::vector<uint8_t> body = KinetraTableBody(t);
    if (c.headerSize == 38 || c.headerSize == 39) body = Patched(body, kKtPolicyCount, {2});
    ScopedBios bios(power_test::kBoard, Bios(body));
    ASSERT_EQ(KT_Tables_Initialize(&hwMgr_, nullptr, 0), KT_Result_OK) << c.headerSize;
    // Preset to 9 so that a reported 0 shows the reader wrote the count.
    uint32_t count = 9;
    EXPECT_EQ(KT_Tables_GetNumberOfCustomThermalPolicyEntry(&hwMgr_, &count), KT_Result_OK);
    EXPECT_EQ(count, c.count) << c.headerSize;
    LogMark mark;
    KT_CustomThermalPolicyEntry entry{};
    EXPECT_EQ(KT_Tables_GetCustomThermalPolicyEntry(&hwMgr_, 1, &entry), c.entry) << c.headerSize;
    if (c.entry == KT_Result_OK) {
      EXPECT_EQ(entry.values[0], 4u);
      EXPECT_EQ(entry.values[2], 6u);
      // Index 2 equals the count of two policies, so it is out of range.
      EXPECT_EQ(KT_Tables_GetCustomThermalPolicyEntry(&hwMgr_, 2, &entry), KT_Result_Failed);
      EXPECT_TRUE(Logged(mark, "Invalid Thermal Policy Entry!"));
    } else {
      EXPECT_TRUE(Logged(mark, "Invalid Kinetra Table Format!"));
    }
    KT_Tables_UnInitialize(&hwMgr_);
  }
}

}  // namespace
