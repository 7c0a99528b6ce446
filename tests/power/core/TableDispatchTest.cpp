// Runtime tables on the fake host: construction through the conditions,
// dispatch with its first-failure and immediate-exit rules, temporary
// storage, synchronized runs, tables described in the registry, and the
// shared table functions.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "power/support/FakeKeciHost.h"
#include "power/core/KHM_Tables.h"

namespace {

using power_test::FakeKeciHost;

// The names of the steps that ran, in order. It is cleared by the fixture and before each
// dispatch.
std::string g_steps;

// Each instance appends its Name and returns Result, ignoring its arguments. It has the
// KHM_TableFunction signature, so it can stand in a table.
template <char Name, KT_Result Result>
KT_Result Step(KHM_HwMgr*, const void*, void*, void*, KT_Result) {
  g_steps += Name;
  return Result;
}
// 'a' and 'b' return OK, 'F' Failed, 'B' BadInput and 'X' TableImmediateExit.
constexpr KHM_TableFunction kOk = Step<'a', KT_Result_OK>;
constexpr KHM_TableFunction kOk2 = Step<'b', KT_Result_OK>;
constexpr KHM_TableFunction kFail = Step<'F', KT_Result_Failed>;
constexpr KHM_TableFunction kBad = Step<'B', KT_Result_BadInput>;
constexpr KHM_TableFunction kExit = Step<'X', KT_Result_TableImmediateExit>;

uint8_t Never(KHM_HwMgr*) { return 0; }
uint8_t Always(KHM_HwMgr*) { return 1; }
int g_flips = 0;
// The post-increment compares the old count: 0 on the first call after g_flips = 0, then 1 on
// every later call.
uint8_t Flipping(KHM_HwMgr*) { return g_flips++ > 0; }

class Tables : public ::testing::Test {
 protected:
  // Build refuses a manager whose pKECI is null (see ArgumentChecks), so pKECI is linked to a
  // context here.
  Tables() {
    g_steps.clear();
    hwMgr_.pKECI = &context_;
  }
  // Destroys whatever table the test left built, so its list is released.
  ~Tables() override { KHM_DestroyTable(&hwMgr_, &table_); }

  // The {nullptr, nullptr} item ends the item list. items_ and header_ are members because header_
  // points into items_.data(). Header fields are storage size, flags, items.
  KT_Result Build(std::vector<KHM_MasterTableItem> items, uint32_t flags = 0, uint32_t storage = 0) {
    items.push_back({nullptr, nullptr});
    items_ = std::move(items);
    header_ = {storage, flags, items_.data()};
    return KHM_ConstructTable(&hwMgr_, &header_, &table_);
  }
  size_t Length() const {
    size_t n = 0;
    while (table_.functionList[n] != nullptr) ++n;
    return n;
  }

  FakeKeciHost host_;
  KECI_Context context_{};
  KHM_HwMgr hwMgr_{};
  KHM_RuntimeTable table_{};
  std::vector<KHM_MasterTableItem> items_;
  KHM_MasterTableHeader header_{};
};

TEST_F(Tables, RunsKeepTheFirstFailureAndStopWhereTheRulesSay) {
  struct Case {
    std::vector<KHM_TableFunction> steps;
    uint32_t flags;
    KT_Result result;
    std::string ran;
  };
  // Without flags every step runs and the first failure is kept. ExitOnError stops after that
  // failure. An immediate exit stops the run, keeping an earlier failure, or OK if there was none,
  // and Synchronized does not change this.
  const Case cases[] = {
      {{kOk, kOk2}, 0, KT_Result_OK, "ab"},
      {{kOk, kFail, kBad, kOk2}, 0, KT_Result_Failed, "aFBb"},        // all run, first failure kept
      {{kOk, kFail, kBad, kOk2}, KHM_TableFlag_ExitOnError, KT_Result_Failed, "aF"},
      {{kFail, kExit, kOk}, 0, KT_Result_Failed, "FX"},                // exit keeps the earlier failure
      {{kExit, kFail}, 0, KT_Result_OK, "X"},                          // exit first: OK, never 18
      {{kOk, kExit, kFail}, KHM_TableFlag_Synchronized, KT_Result_OK, "aX"},
  };
  for (const Case& c : cases) {
    std::vector<KHM_MasterTableItem> items;
    for (KHM_TableFunction step : c.steps) items.push_back({nullptr, step});
    ASSERT_EQ(Build(items, c.flags), KT_Result_OK);
    // Clearing after Build leaves only the steps the dispatch ran.
    g_steps.clear();
    EXPECT_EQ(KHM_DispatchTable(&hwMgr_, &table_, nullptr, nullptr), c.result) << c.ran;
    EXPECT_EQ(g_steps, c.ran);
    // Destroying clears functionList, so the next Build is not refused as already built.
    EXPECT_EQ(KHM_DestroyTable(&hwMgr_, &table_), KT_Result_OK);
  }
}

TEST_F(Tables, ConditionsFilterOnceAndAFlippingConditionFailsTheBuild) {
  // Never drops its item, while Always and a null condition keep theirs, giving 2.
  ASSERT_EQ(Build({{Never, kOk}, {Always, kOk2}, {nullptr, kFail}}), KT_Result_OK);
  EXPECT_EQ(Length(), 2u);
  KHM_DestroyTable(&hwMgr_, &table_);

  ASSERT_EQ(Build({{Never, kOk}, {Never, kFail}}), KT_Result_OK);  // the terminator alone
  EXPECT_EQ(Length(), 0u);
  EXPECT_EQ(KHM_DispatchTable(&hwMgr_, &table_, nullptr, nullptr), KT_Result_OK);
  KHM_DestroyTable(&hwMgr_, &table_);

  // Two Flipping items: their answers go 0 then 1, then 1 and 1, so construction meets more
  // passing items than it first found.
  g_flips = 0;  // false while counting, true while storing
  const int released = host_.releases;
  EXPECT_EQ(Build({{Flipping, kOk}, {Flipping, kOk2}}), KT_Result_InitializationFailed);
  EXPECT_EQ(table_.functionList, nullptr);
  // On that failure the list is released once and functionList is reset to null.
  EXPECT_EQ(host_.releases, released + 1);
  EXPECT_NE(host_.Traces().find("Assertion '((rtf - runtimeList) <= functionCount)' has failed: "
                                "Check function results have changed."),
            std::string::npos);
}

TEST_F(Tables, ArgumentChecksAndAllocationFailures) {
  ASSERT_EQ(Build({{nullptr, kOk}}), KT_Result_OK);
  // Constructing onto a table whose functionList is set is refused with BadInput and traced.
  EXPECT_EQ(KHM_ConstructTable(&hwMgr_, &header_, &table_), KT_Result_BadInput);  // built already
  EXPECT_NE(host_.Traces().find("Assertion '(NULL == pRTTable->functionList)' has failed: Invalid Parameter!"),
            std::string::npos);
  EXPECT_EQ(KHM_DispatchTable(nullptr, &table_, nullptr, nullptr), KT_Result_BadInput);
  KHM_DestroyTable(&hwMgr_, &table_);
  EXPECT_EQ(KHM_DispatchTable(&hwMgr_, &table_, nullptr, nullptr), KT_Result_BadInput);  // not built
  host_.traces.clear();
  EXPECT_EQ(KHM_DestroyTable(nullptr, nullptr), KT_Result_BadInput);
  EXPECT_EQ(host_.Traces(), "Assertion '(NULL != pRTTable)' has failed: Invalid Parameter!\n");
  hwMgr_.pKECI = nullptr;
  EXPECT_EQ(Build({{nullptr, kOk}}), KT_Result_BadInput);
  hwMgr_.pKECI = &context_;

  // With no allocations left, the function list cannot be had.
  host_.allocationsLeft = 0;
  EXPECT_EQ(Build({{nullptr, kOk}}), KT_Result_OutOfMemory);
  // One allocation lets Build get its list. The 16-byte storage is only asked for at dispatch,
  // which then fails with OutOfMemory and a trace.
  host_.allocationsLeft = 1;  // the list, not the storage
  ASSERT_EQ(Build({{nullptr, kOk}}, 0, 16), KT_Result_OK);
  host_.traces.clear();
  EXPECT_EQ(KHM_DispatchTable(&hwMgr_, &table_, nullptr, nullptr), KT_Result_OutOfMemory);
  EXPECT_EQ(host_.Traces(),
            "Assertion '(NULL != tempStorage)' has failed: Could not allocate table temporary storage.\n");
}

bool g_storageZero = false;
// Records whether all 24 bytes were zero on entry, then fills them with 0x5A. Storage handed on
// unzeroed would then fail the next run's check.
KT_Result ScribbleOnStorage(KHM_HwMgr*, const void*, void*, void* storage, KT_Result) {
  auto* bytes = static_cast<uint8_t*>(storage);
  g_storageZero = std::all_of(bytes, bytes + 24, [](uint8_t b) { return b == 0; });
  std::memset(storage, 0x5A, 24);
  return KT_Result_OK;
}

TEST_F(Tables, EveryDispatchGetsZeroedStorageAndSynchronizedRunsNameTheirMode) {
  // SyncModeFour sets `synchronized`, and each dispatch reports mode 4 to the host.
  ASSERT_EQ(Build({{nullptr, ScribbleOnStorage}}, KHM_TableFlag_SyncModeFour, 24), KT_Result_OK);
  EXPECT_TRUE(table_.synchronized);
  for (int run = 0; run < 2; ++run) {
    g_storageZero = false;
    EXPECT_EQ(KHM_DispatchTable(&hwMgr_, &table_, nullptr, nullptr), KT_Result_OK);
    EXPECT_TRUE(g_storageZero) << run;
  }
  EXPECT_EQ(host_.syncModes, (std::vector<uint32_t>{4, 4}));
  // Each dispatch's storage is released again. Only the function list stays allocated.
  EXPECT_EQ(host_.allocations, host_.releases + 1);  // the list is still held

  KHM_DestroyTable(&hwMgr_, &table_);
  EXPECT_TRUE(table_.synchronized);  // destroy keeps the sync flags
  EXPECT_EQ(table_.storageSize, 0u);
  // Destroy keeps `synchronized`, so it is cleared by hand. The plain Synchronized flag then gives
  // mode 3.
  table_.synchronized = 0;
  ASSERT_EQ(Build({{nullptr, kOk}}, KHM_TableFlag_Synchronized), KT_Result_OK);
  KHM_DispatchTable(&hwMgr_, &table_, nullptr, nullptr);
  EXPECT_EQ(host_.syncModes.back(), 3u);
}

// Packs storage size, flags and function indexes as 32-bit words in host byte order. For example,
// Description(8, 1, {0, 28, 1}) is 20 bytes.
std::vector<uint8_t> Description(uint32_t storage, uint32_t flags, std::vector<uint32_t> indexes) {
  std::vector<uint32_t> words = {storage, flags};
  words.insert(words.end(), indexes.begin(), indexes.end());
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

TEST_F(Tables, RegistryDescriptionsReplaceATableOnlyWhenSound) {
  ASSERT_EQ(Build({{nullptr, kOk}}), KT_Result_OK);
  KHM_TableFunction* original = table_.functionList;
  struct Case {
    const char* name;
    std::vector<uint8_t> value;
    uint32_t shortfall;
    KT_Result result;
    bool kept;
  };
  // "missing" has no key and keeps the table with OK. "short" is 8 bytes of header alone, "ragged"
  // is 13 bytes (not a multiple of 4), and "shortRead" returns 6 bytes fewer than its 16. Each of
  // the last three fails and keeps the original list.
  const Case cases[] = {
      {"missing", {}, 0, KT_Result_OK, true},
      {"short", Description(0, 0, {}), 0, KT_Result_Failed, true},
      {"ragged", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, KT_Result_Failed, true},
      {"shortRead", Description(0, 0, {0, 0}), 6, KT_Result_Failed, true},
  };
  for (const Case& c : cases) {
    if (!c.value.empty()) host_.byteKeys[c.name] = c.value;
    host_.byteKeyShortfall = c.shortfall;
    EXPECT_EQ(KHM_RebuildRunTimeTableBasedOnRegistry(&hwMgr_, c.name, &table_), c.result) << c.name;
    EXPECT_EQ(table_.functionList, original) << c.name;
  }
  host_.byteKeyShortfall = 0;

  // Storage 8, flags 1 (shown to set exitOnError) and indexes 0, 28, 1 give three entries. Index
  // 28 fails, so the dispatch returns Failed.
  host_.byteKeys["KT_Table_SetPowerState"] = Description(8, 1, {0, 28, 1});
  EXPECT_EQ(KHM_RebuildRunTimeTableBasedOnRegistry(&hwMgr_, "KT_Table_SetPowerState", &table_), KT_Result_OK);
  EXPECT_EQ(Length(), 3u);
  EXPECT_EQ(table_.storageSize, 8u);
  EXPECT_TRUE(table_.exitOnError);
  EXPECT_EQ(KHM_DispatchTable(&hwMgr_, &table_, nullptr, nullptr), KT_Result_Failed);

  // Index 29 is past the end of allTableFunctions. The rebuild fails with two traces and, unlike
  // the cases above, leaves no list at all.
  host_.byteKeys["KT_Table_SetPCIeLaneWidth"] = Description(0, 0, {0, 29});
  host_.traces.clear();
  EXPECT_EQ(KHM_RebuildRunTimeTableBasedOnRegistry(&hwMgr_, "KT_Table_SetPCIeLaneWidth", &table_), KT_Result_Failed);
  EXPECT_EQ(table_.functionList, nullptr);
  EXPECT_EQ(host_.Traces(),
            "Assertion '(pTableItems[i] < (sizeof(allTableFunctions) / sizeof(KHM_TableFunction)))' has failed: "
            "Invalid Function in Table.\n"
            "'(KT_Result_OK == result)' is false: Creation of debug Function Table has Failed!\n");
}

TEST_F(Tables, AllTableFunctionsAnswerAsTheirRowsSay) {
  struct Case {
    uint32_t index;
    KT_Result result;
  };
  const Case cases[] = {{0, KT_Result_OK},           {1, KT_Result_Failed},
                        {2, KT_Result_NoThermalController}, {3, KT_Result_OK},
                        {4, KT_Result_OK},
                        // Without a memory-clock change in its storage the display step does nothing.
                        {5, KT_Result_OK},
                        // A DPM step without its state fails.
                        {27, KT_Result_Failed},       {28, KT_Result_Failed}};
  // The wait rows are called with idle reported false and must still answer OK.
  host_.guiIdle = false;  // the waits answer OK whatever they saw
  host_.mcIdle = false;
  for (const Case& c : cases) {
    // The rows are called directly with null state, input and storage.
    EXPECT_EQ(allTableFunctions[c.index](&hwMgr_, nullptr, nullptr, nullptr, KT_Result_OK), c.result) << c.index;
  }
}

TEST_F(Tables, SharedConditionsReadTheCaps) {
  // The caps live in hwMgr_'s value-initialised platform descriptor, so no cap is set at first.
  uint32_t* caps = hwMgr_.platformDescriptor.platformCaps;
  EXPECT_EQ(KHM_CondMGCGEnabled(&hwMgr_), 1);
  KHM_SetCap(caps, 40);
  EXPECT_EQ(KHM_CondMGCGEnabled(&hwMgr_), 0);
  KHM_SetCap(caps, 20);
  EXPECT_EQ(KHM_CondGFXClockGating(&hwMgr_), 1);
  EXPECT_EQ(KHM_CondGFXClockGatingAny(&hwMgr_), 0);
  KHM_SetCap(caps, 26);
  EXPECT_EQ(KHM_CondGFXClockGatingAny(&hwMgr_), 1);
  KHM_SetCap(caps, 11);
  EXPECT_EQ(KHM_CondCap11And36(&hwMgr_), 0);
  KHM_SetCap(caps, 36);
  EXPECT_EQ(KHM_CondCap11And36(&hwMgr_), 1);
  // With cap 43 unset, only revisions 21 and 40 pass.
  for (uint32_t revision : {20u, 21u, 40u, 41u}) {
    hwMgr_.hwRevision = revision;
    EXPECT_EQ(KHM_CondPowerGating(&hwMgr_), revision == 21 || revision == 40) << revision;
  }
  KHM_SetCap(caps, 43);
  // Setting cap 43 turns the condition off, here at revision 41.
  EXPECT_EQ(KHM_CondPowerGating(&hwMgr_), 0);
}

}  // namespace
