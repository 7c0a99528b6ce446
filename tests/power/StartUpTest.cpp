// Start-up and tear-down of the library on a fake host: the completeness
// check, the conditional step, the registry's caps, re-initialisation with a
// soft table, a failing uninitialisation, the dummy on an integrated chip and
// a registry-described table; and, on the device-library host, a start that
// writes no register.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "power/support/FakeKeciHost.h"
#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "power/core/KECI_Host.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KHM_StartUp.h"
#include "power/core/KT_Debug.h"
#include "power/KT_Instance.h"
#include "power/backends/dummy/KhwDummy.h"
#include "tools/QupaDataTables.h"

namespace {

using power_test::FakeKeciHost;
using tools::qupa::KinetraTable;

// The same two states as the end-to-end test: state 0 at 300/400 MHz and state 1 at 600/800 MHz,
// in 10 kHz units.
KinetraTable TwoStates() {
  KinetraTable table;
  table.states = {{0, 0}, {1, 1}};
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000}, {.engineClock = 60000, .memoryClock = 80000}};
  table.nonClocks = {{.classification = 1}, {.classification = 5}};
  return table;
}

// Prepends the 4-byte header a raw table handed to KT_ReInitialize carries: the total size low
// byte first, then two bytes of 1; a 60-byte body gives {64, 0, 1, 1}.
std::vector<uint8_t> WithHeader(std::vector<uint8_t> body) {
  const size_t size = body.size() + 4;
  body.insert(body.begin(), {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 1, 1});
  return body;
}

// emplace keeps an entry the caller already gave under 15 or 4, so a caller's power-state table
// replaces the default one.
std::vector<uint8_t> Bios(std::map<uint32_t, std::vector<uint8_t>> tables = {}) {
  tables.emplace(15, tools::qupa::KinetraTableBody(TwoStates()));
  tables.emplace(4, tools::qupa::FirmwareInfoBody(tools::qupa::FirmwareInfo{}));
  return power_test::ReaderBios(tables);
}

// An instance with its manager allocated through the host, as the library
// allocates it.
class Started {
 public:
  // The block is KHM_GetExtensionSize bytes from the host, so the reported size is the size the
  // test exercises; chip id 0x9420 matches the end-to-end dummy board.
  explicit Started(uint32_t family = 70) {
    instance_.hwMgr = static_cast<KHM_HwMgr*>(KECI_AllocateMemory(&instance_.keci, KHM_GetExtensionSize(), 2));
    info_.chipFamily = family;
    info_.chipId = 0x9420;
  }
  // Also runs after a test's own KHM_UnInitialize, as in the null-manager test, so a second
  // uninitialise has to be tolerated before the block is released.
  ~Started() {
    KHM_UnInitialize(instance_.hwMgr);
    KECI_ReleaseMemory(&instance_.keci, instance_.hwMgr);
  }
  // Kept apart from allocation so a test can check the start's result itself.
  KT_Result Initialize() { return KHM_Initialize(&instance_, &info_); }
  KHM_HwMgr* operator->() { return instance_.hwMgr; }
  KHM_HwMgr* get() { return instance_.hwMgr; }

 private:
  // Value-initialised: every field but the manager, family and chip id begins at 0.
  KT_Instance instance_{};
  KHM_InitInfo info_{};
};

// Each test starts with the two-state BIOS, the dummy back end chosen by registry key and log
// destination 1 in both the registry and the global debug settings; Traced searches the host's
// traces.
class StartUp : public ::testing::Test {
 protected:
  StartUp() {
    host_.rom = Bios();
    host_.keys["KT_KhmUseDummyBackEnd"] = 1;
    host_.keys["KT_LogDestinations"] = 1;
    KT_GetDebugSettings()->logDestinations = 1;
  }
  // Every block taken from the host must be returned, which is why tests uninitialise even
  // instances whose start failed.
  ~StartUp() override { EXPECT_EQ(host_.allocations, host_.releases) << "every block is released"; }
  bool Traced(const std::string& text) const { return host_.Traces().find(text) != std::string::npos; }
  FakeKeciHost host_;
};

// With the dummy key off, families 0 and 99 find no back end; with it on every family starts, and
// no register-write ring is set up.
TEST_F(StartUp, AnUnknownFamilyIsNotSupportedAndTheDummyServesAnyFamily) {
  host_.keys["KT_KhmUseDummyBackEnd"] = 0;
  for (uint32_t family : {0u, 99u}) {
    Started manager(family);
    EXPECT_EQ(manager.Initialize(), KT_Result_AsicNotSupported) << family;
  }
  host_.keys["KT_KhmUseDummyBackEnd"] = 1;
  for (uint32_t family : {0u, 70u, 99u}) {
    Started manager(family);
    EXPECT_EQ(manager.Initialize(), KT_Result_OK) << family;
    EXPECT_EQ(manager->registerWriteRing, nullptr);
  }
}

TEST_F(StartUp, VerificationNeedsEveryRequiredHookAndTableList) {
  Started manager;
  ASSERT_EQ(manager.Initialize(), KT_Result_OK);
  // A snapshot of a fully started manager; each case changes one thing in a copy, so it differs
  // from a valid manager in exactly one place.
  const KHM_HwMgr started = *manager.get();
  const size_t optionalHooks[] = {offsetof(KHM_HwMgr, registerThermalInterrupt),
                                  offsetof(KHM_HwMgr, unregisterThermalInterrupt),
                                  offsetof(KHM_HwMgr, writeBiosEventFlag), offsetof(KHM_HwMgr, readBiosEventCode)};
  // Treats every pointer-sized slot from getPowerStateSize to the end as a hook, which holds only
  // while the hooks are the last members and pointer-aligned; a null in any slot fails
  // verification except the four optional hooks.
  for (size_t offset = offsetof(KHM_HwMgr, getPowerStateSize); offset < sizeof(KHM_HwMgr); offset += sizeof(void*)) {
    KHM_HwMgr copy = started;
    std::memset(reinterpret_cast<char*>(&copy) + offset, 0, sizeof(void*));
    const bool optional = std::find(std::begin(optionalHooks), std::end(optionalHooks), offset) !=
                          std::end(optionalHooks);
    EXPECT_EQ(KHM_VerifyHwMgr(&copy), optional ? KT_Result_OK : KT_Result_Failed) << "hook at " << offset;
  }
  struct TableCase {
    // A pointer to member lets one loop clear the function list of any table.
    KHM_RuntimeTable KHM_HwMgr::*table;
    bool required;
  };
  // Nine tables need a function list; the deferrable set-power-state, reset and display-change
  // tables may have none.
  for (const TableCase& c : {TableCase{&KHM_HwMgr::setupAsicTable, true},
                             {&KHM_HwMgr::powerDownAsicTable, true},
                             {&KHM_HwMgr::setPowerStateTable, true},
                             {&KHM_HwMgr::setPowerStateDeferrableTable, false},
                             {&KHM_HwMgr::resetAsicTable, false},
                             {&KHM_HwMgr::startThermalControllerTable, true},
                             {&KHM_HwMgr::setTemperatureRangeTable, true},
                             {&KHM_HwMgr::setPCIeLaneWidthTable, true},
                             {&KHM_HwMgr::enableDynamicStateManagementTable, true},
                             {&KHM_HwMgr::disableDynamicStateManagementTable, true},
                             {&KHM_HwMgr::restrictPerformanceLevelsTable, true},
                             {&KHM_HwMgr::displayConfigurationChangedTable, false}}) {
    KHM_HwMgr copy = started;
    (copy.*c.table).functionList = nullptr;
    EXPECT_EQ(KHM_VerifyHwMgr(&copy), c.required ? KT_Result_Failed : KT_Result_OK);
  }
  KHM_HwMgr copy = started;
  // A platform with zero performance levels fails verification as well.
  copy.platformDescriptor.performanceLevels = 0;
  EXPECT_EQ(KHM_VerifyHwMgr(&copy), KT_Result_Failed);
  EXPECT_EQ(KHM_VerifyHwMgr(nullptr), KT_Result_Failed);
  // Verifications that fail log this text; one match shows it reaches the trace.
  EXPECT_TRUE(Traced("Assertion 'valid' has failed: Kinetra Hardware Manager is not initialized properly."));
}

// The dummy installs a power-source hook, which the conditional step accepts only once the
// platform has the SMC cap.
TEST_F(StartUp, APowerSourceHookNeedsTheSmcCap) {
  Started manager;
  ASSERT_EQ(manager.Initialize(), KT_Result_OK);
  EXPECT_EQ(manager->notifyHWOfPowerSource, KhwDummy_NotifyHWOfPowerSource);
  EXPECT_EQ(manager->notifyHWOfPowerSource(manager.get(), 1), KT_Result_NotSupported);
  // Without the cap a non-null hook is an error, not something silently ignored.
  EXPECT_EQ(KHM_ConditionalInit(manager.get()), KT_Result_Failed);
  EXPECT_TRUE(Traced("Assertion 'pHwMgr->notifyHWOfPowerSource == NULL' has failed: notifyHWOfPowerSource is not "
                     "NULL and KHM_PlatformCaps_SMC is not set."));
  KHM_SetCap(manager->platformDescriptor.platformCaps, KHM_PlatformCaps_SMC);
  EXPECT_EQ(KHM_ConditionalInit(manager.get()), KT_Result_OK);
  // With the SMC the entry point calls the hook.
  EXPECT_EQ(KHM_NotifyHWOfPowerSource(manager.get(), 1), KT_Result_NotSupported);
}

TEST_F(StartUp, RegistryKeysGiveThePlatformCaps) {
  struct Case {
    std::map<std::string, uint32_t> keys;
    uint32_t family;
    bool spreadSpectrumTable;
    std::vector<uint32_t> set;
    std::vector<uint32_t> clear;
  };
  // Every cap the registry or BIOS data can change here; each case checks all of them, so a cap
  // set by mistake fails too.
  const std::vector<uint32_t> keyed = {6, 7, 8, 20, 21, 22, 23, 24, 27, 28, 30, 40, 41, 43, 45};
  // Family 70 sets caps 20 and 30; table 26 adds 27 and 28, and KT_MemorySSEnabled 0 drops 27
  // only. Each Disable*Transition key sets 6, plus 7 for engine and 8 for memory. For family 81
  // KT_CGCGDisable clears 20 while KT_GFXClockGatingEnabled 0 does not.
  const Case cases[] = {
      {{}, 70, false, {20, 30}, {}},
      {{}, 70, true, {20, 27, 28, 30}, {}},
      {{{"KT_DisableEngineTransition", 1}}, 70, false, {6, 7, 20, 30}, {}},
      {{{"KT_DisableMemoryTransition", 1}}, 70, false, {6, 8, 20, 30}, {}},
      {{{"KT_DisableVoltageTransition", 1}}, 70, false, {6, 20, 30}, {}},
      {{{"KT_GFXClockGatingEnabled", 0}, {"KT_CGCGDisable", 1}}, 75, false, {30}, {}},
      {{{"KT_GFXClockGatingEnabled", 0}}, 81, false, {20, 30}, {}},
      {{{"KT_CGCGDisable", 1}}, 81, false, {30}, {}},
      {{{"KT_MMClockGatingEnabled", 1}, {"KT_DynamicPCIEGen2Enabled", 0}}, 71, false, {20, 21}, {}},
      {{{"KT_MemorySSEnabled", 0}}, 70, true, {20, 28, 30}, {}},
      {{{"KT_MGCGDisable", 1}, {"KT_MGCGCGTSSMDisable", 1}, {"KT_PowerGatingDisable", 1}, {"KT_StayInBootState", 1}},
       70,
       false,
       {20, 30, 40, 41, 43, 45},
       {}},
  };
  for (const Case& c : cases) {
    FakeKeciHost host;
    // Table 26 is the spread-spectrum table, with one entry at target clock 50000.
    host.rom = c.spreadSpectrumTable ? Bios({{26, tools::qupa::SpreadSpectrumBody({{.targetClock = 50000}})}}) : Bios();
    host.keys = c.keys;
    KECI_Context context{};
    KHM_HwMgr hwMgr = power_test::BoundManager(context);
    hwMgr.chipFamily = c.family;
    // Caps the registry clears first.
    for (uint32_t cap : {6u, 7u, 8u, 40u, 41u, 43u}) KHM_SetCap(hwMgr.platformDescriptor.platformCaps, cap);
    KHM_InitPlatformCapsFromRegistry(&hwMgr);
    for (uint32_t cap : keyed) {
      const bool expected = std::find(c.set.begin(), c.set.end(), cap) != c.set.end();
      EXPECT_EQ(KHM_CapEnabled(hwMgr.platformDescriptor.platformCaps, cap), expected ? 1u : 0u)
          << "cap " << cap << " of case " << (&c - cases);
    }
  }
  FakeKeciHost host;
  host.rom = Bios();
  // With these ASIC caps cap 22 is set whatever VGA says, and VGA picks exactly one of caps 23 and
  // 24.
  host.asicCaps = {0xE7};
  for (bool vga : {true, false}) {
    host.vgaEnabled = vga;
    KECI_Context context{};
    KHM_HwMgr hwMgr = power_test::BoundManager(context);
    KHM_InitPlatformCapsFromRegistry(&hwMgr);
    EXPECT_EQ(KHM_CapEnabled(hwMgr.platformDescriptor.platformCaps, 22), 1u);
    EXPECT_EQ(KHM_CapEnabled(hwMgr.platformDescriptor.platformCaps, 23), vga ? 1u : 0u);
    EXPECT_EQ(KHM_CapEnabled(hwMgr.platformDescriptor.platformCaps, 24), vga ? 0u : 1u);
  }
}

TEST_F(StartUp, ReInitialisationServesTheSoftTableAndKeepsTheContextWord) {
  KT_Instance instance{};
  // The start returns 1 on success, not KT_Result_OK.
  ASSERT_EQ(KT_Initialize(&instance, 0x77), 1);
  ASSERT_EQ(instance.active, 1);
  EXPECT_EQ(KHM_GetNumberOfKinetraTableEntries(instance.hwMgr), 2u);
  KinetraTable soft = TwoStates();
  // Three states; state 0 is {0, 1}, and below its level 2 reads the second clock info's 60000.
  soft.states = {{0, 1}, {1, 0}, {0, 0}};
  const std::vector<uint8_t> table = WithHeader(tools::qupa::KinetraTableBody(soft));
  // The size given includes the 4-byte header WithHeader added.
  ASSERT_EQ(KT_ReInitialize(&instance, table.data(), static_cast<uint32_t>(table.size())), 1);
  // The context word passed to the first start survives re-initialisation.
  EXPECT_EQ(instance.keci.contextWord, 0x77u);
  ASSERT_EQ(instance.active, 1);
  EXPECT_EQ(KHM_GetNumberOfKinetraTableEntries(instance.hwMgr), 3u);
  // 128 bytes of 8-byte-aligned storage backs the state the library fills.
  std::vector<uint64_t> storage(16);
  auto* state = reinterpret_cast<KT_PowerState*>(storage.data());
  ASSERT_EQ(KHM_GetKinetraTableEntry(instance.hwMgr, 0, state), KT_Result_OK);
  KHM_PerformanceLevel level;
  ASSERT_EQ(KHM_GetPerformanceLevel(instance.hwMgr, state->hardware, 0, 2, &level), KT_Result_OK);
  EXPECT_EQ(level.engineClock, 60000u);
  EXPECT_EQ(KT_UnInitialize(&instance), 1);
  // KT_UnInitialize clears the instance's manager pointer as well as returning 1.
  EXPECT_EQ(instance.hwMgr, nullptr);
}

// Still frees the dummy's own state so the allocation check balances, then reports failure.
KT_Result FailingUninitialisation(KHM_HwMgr* hwMgr) {
  KhwDummy_UnInitialize(hwMgr);
  return KT_Result_Failed;
}

TEST_F(StartUp, AFailingUninitialisationStillReleasesTheManager) {
  KT_Instance instance{};
  ASSERT_EQ(KT_Initialize(&instance, 0), 1);
  instance.hwMgr->uninitializeBackEnd = FailingUninitialisation;
  // A failing back end makes KT_UnInitialize return 0, yet the manager is released and the
  // instance is left inactive.
  EXPECT_EQ(KT_UnInitialize(&instance), 0);
  EXPECT_EQ(instance.hwMgr, nullptr);
  EXPECT_EQ(instance.active, 0);
  EXPECT_TRUE(Traced("'result' is false: Kinetra uninitialization failed."));
  // Without a manager there is nothing to fail.
  EXPECT_EQ(KT_UnInitialize(&instance), 1);
  // A null instance fails both the stop and the start, and the start logs the invalid-instance
  // assertion.
  EXPECT_EQ(KT_UnInitialize(nullptr), 0);
  EXPECT_EQ(KT_Initialize(nullptr, 0), 0);
  EXPECT_TRUE(Traced("Assertion '(NULL != pInstance)' has failed: Invalid Kinetra Instance."));
}

TEST_F(StartUp, AStartedInstanceRefusesASecondStartAndKeepsItsManager) {
  KT_Instance instance{};
  ASSERT_EQ(KT_Initialize(&instance, 0), 1);
  KHM_HwMgr* const first = instance.hwMgr;
  // Counts host allocations so the check below shows neither refused start allocated anything.
  const int allocations = host_.allocations;
  EXPECT_EQ(KT_Initialize(&instance, 0), 0);
  // The internal start with null and zero arguments refuses in the same way.
  EXPECT_EQ(KT_Initialize_internal(&instance, 0, nullptr, 0), 0);
  EXPECT_EQ(host_.allocations, allocations) << "nothing is started again";
  EXPECT_TRUE(Traced("Assertion '(NULL == pInstance->hwMgr)' has failed: Kinetra Instance is already initialized."));
  EXPECT_EQ(instance.active, 1);
  EXPECT_EQ(instance.hwMgr, first);
  // The refused starts left the first manager serving its two states.
  EXPECT_EQ(KHM_GetNumberOfKinetraTableEntries(instance.hwMgr), 2u) << "the first start still serves";
  EXPECT_EQ(KT_UnInitialize(&instance), 1);
  // Once stopped it starts again.
  ASSERT_EQ(KT_Initialize(&instance, 0), 1);
  EXPECT_EQ(KT_UnInitialize(&instance), 1);
}

// Every byte is 0xA5, so hwMgr reads as non-null; the start still succeeding shows uncleared
// memory is not taken for an already-started instance.
TEST_F(StartUp, MemoryTheCallerDidNotClearStartsAsAFreshInstance) {
  std::vector<uint8_t> storage(KT_GetInstanceSize(), 0xA5);
  auto* instance = reinterpret_cast<KT_Instance*>(storage.data());
  ASSERT_EQ(KT_Initialize(instance, 0), 1);
  EXPECT_EQ(instance->active, 1);
  EXPECT_EQ(KT_UnInitialize(instance), 1);
}

// The entry points that call a hook of the manager, each with its failure
// value.
struct HookCall {
  // Used in failure messages.
  const char* name;
  // Wraps the entry point so calls with different arguments share one signature.
  uint32_t (*call)(KHM_HwMgr*);
  // The result expected when the call is refused: 0 for the two yes/no queries, KT_Result_Failed
  // for the rest.
  uint32_t failure;
};

// The back end's hooks.
const HookCall kBackEndHookCalls[] = {
    {"KHM_IsHardwareReportedCTFActive", [](KHM_HwMgr* m) -> uint32_t { return KHM_IsHardwareReportedCTFActive(m); }, 0},
    {"KHM_IsHardwareReportedDCModeActive",
     [](KHM_HwMgr* m) -> uint32_t { return KHM_IsHardwareReportedDCModeActive(m); }, 0},
    {"KHM_RegisterCTFInterrupt", [](KHM_HwMgr* m) -> uint32_t { return KHM_RegisterCTFInterrupt(m, nullptr, nullptr); },
     KT_Result_Failed},
    {"KHM_UnregisterCTFInterrupt", [](KHM_HwMgr* m) -> uint32_t { return KHM_UnregisterCTFInterrupt(m); },
     KT_Result_Failed},
    {"KHM_RegisterExternalThrottleInterrupt",
     [](KHM_HwMgr* m) -> uint32_t { return KHM_RegisterExternalThrottleInterrupt(m, nullptr, nullptr); }, KT_Result_Failed},
    {"KHM_UnregisterExternalThrottleInterrupt",
     [](KHM_HwMgr* m) -> uint32_t { return KHM_UnregisterExternalThrottleInterrupt(m); }, KT_Result_Failed},
};

// The thermal set-up's.
const HookCall kFanHookCalls[] = {
    {"KHM_GetFanSpeedInfo",
     [](KHM_HwMgr* m) -> uint32_t {
       // A zeroed output; a refused call is expected to leave it unused.
       KT_FanSpeedInfo info{};
       return KHM_GetFanSpeedInfo(m, &info);
     },
     KT_Result_Failed},
    {"KHM_GetFanSpeedPercent",
     [](KHM_HwMgr* m) -> uint32_t {
       uint32_t speed = 0;
       return KHM_GetFanSpeedPercent(m, &speed);
     },
     KT_Result_Failed},
    {"KHM_GetFanSpeedRPM",
     [](KHM_HwMgr* m) -> uint32_t {
       uint32_t speed = 0;
       return KHM_GetFanSpeedRPM(m, &speed);
     },
     KT_Result_Failed},
    {"KHM_SetFanSpeedPercent", [](KHM_HwMgr* m) -> uint32_t { return KHM_SetFanSpeedPercent(m, 50); },
     KT_Result_Failed},
    {"KHM_SetFanSpeedRPM", [](KHM_HwMgr* m) -> uint32_t { return KHM_SetFanSpeedRPM(m, 2000); }, KT_Result_Failed},
    {"KHM_ResetFanSpeedToDefault", [](KHM_HwMgr* m) -> uint32_t { return KHM_ResetFanSpeedToDefault(m); },
     KT_Result_Failed},
};

void ExpectRefused(const HookCall& c, KHM_HwMgr* hwMgr, const char* manager) {
  EXPECT_EQ(c.call(hwMgr), c.failure) << c.name << " on " << manager;
}

// Runs all twelve refusals: six back-end hooks and six fan hooks.
void ExpectEveryHookCallRefused(KHM_HwMgr* hwMgr, const char* manager) {
  for (const HookCall& c : kBackEndHookCalls) ExpectRefused(c, hwMgr, manager);
  for (const HookCall& c : kFanHookCalls) ExpectRefused(c, hwMgr, manager);
}

TEST_F(StartUp, NullAndHalfBuiltManagersAreRefusedWithoutCallingAHook) {
  // Both return nothing, so calling them with null only shows they return.
  KHM_InitPlatformCapsFromRegistry(nullptr);
  KHM_RebuildDebugTables(nullptr);
  // The conditional step returns BadInput for null, where verification returns Failed.
  EXPECT_EQ(KHM_ConditionalInit(nullptr), KT_Result_BadInput);
  EXPECT_TRUE(Traced("Assertion '(NULL != pHwMgr)' has failed: Invalid Hardware Manager!"));
  ExpectEveryHookCallRefused(nullptr, "no manager");

  // A start that fails on a BIOS without a power-state table leaves its
  // manager to the caller.
  host_.rom = power_test::ReaderBios({{4, tools::qupa::FirmwareInfoBody(tools::qupa::FirmwareInfo{})}});
  KT_Instance failed{};
  // The start returns 0 but leaves its half-built manager on the instance.
  ASSERT_EQ(KT_Initialize_internal(&failed, 0, nullptr, 0), 0);
  ASSERT_NE(failed.hwMgr, nullptr);
  ExpectEveryHookCallRefused(failed.hwMgr, "a failed start's manager");
  // This assertion shows the hook was null and refused, not called.
  EXPECT_TRUE(Traced("Assertion '(NULL != pHwMgr->isHardwareReportedCTFActive)' has failed: Missing Function Pointer!"));
  // Releases the half-built manager so the allocation check balances; its result is not checked.
  KT_UnInitialize(&failed);

  // A thermal controller of an unknown type fails the start after the
  // power-state table was read.
  KinetraTable unknownController = TwoStates();
  // A controller type no thermal set-up accepts.
  unknownController.thermal.type = 200;
  host_.rom = Bios({{15, tools::qupa::KinetraTableBody(unknownController)}});
  // With the dummy off the start reaches the thermal set-up that rejects the type.
  host_.keys["KT_KhmUseDummyBackEnd"] = 0;
  KT_Instance thermal{};
  ASSERT_EQ(KT_Initialize_internal(&thermal, 0, nullptr, 0), 0);
  ASSERT_NE(thermal.hwMgr, nullptr);
  // (its fan hooks are the defaults the thermal set-up installs first)
  for (const HookCall& c : kBackEndHookCalls) ExpectRefused(c, thermal.hwMgr, "a manager without a thermal controller");
  KT_UnInitialize(&thermal);

  // And after the manager was taken apart.
  host_.rom = Bios();
  host_.keys["KT_KhmUseDummyBackEnd"] = 1;
  Started manager;
  ASSERT_EQ(manager.Initialize(), KT_Result_OK);
  // The block stays allocated until Started releases it, so these calls reach a manager that has
  // been taken apart.
  ASSERT_EQ(KHM_UnInitialize(manager.get()), KT_Result_OK);
  ExpectEveryHookCallRefused(manager.get(), "an uninitialised manager");
}

TEST_F(StartUp, TheDummyOnAnIntegratedChipRunsEveryLevelAtTheFixedMemoryClock) {
  std::vector<uint8_t> systemInfo(20, 0);
  const uint32_t bootMemoryClock = 66600;
  // Writes 66600 low byte first into bytes 16 to 19 (0x28, 0x04, 0x01, 0x00), so a body needs at
  // least 20 bytes; the 16-byte case has no room for it.
  for (int i = 0; i < 4; ++i) systemInfo[16 + i] = static_cast<uint8_t>(bootMemoryClock >> (8 * i));
  struct Case {
    std::vector<uint8_t> body;
    uint32_t memoryClock;
  };
  // A table too short for the clock at byte 20 is refused: the table's clocks stay.
  for (const Case& c : {Case{systemInfo, bootMemoryClock}, Case{std::vector<uint8_t>(16, 0x11), 40000}}) {
    // Data table 30 carries the system information read on this chip.
    host_.rom = Bios({{30, c.body}});
    // Family 75 is the integrated chip this test runs the dummy on.
    Started manager(75);
    ASSERT_EQ(manager.Initialize(), KT_Result_OK);
    std::vector<uint64_t> storage(16);
    auto* state = reinterpret_cast<KT_PowerState*>(storage.data());
    ASSERT_EQ(KHM_GetKinetraTableEntry(manager.get(), 0, state), KT_Result_OK);
    for (uint32_t i = 0; i < 3; ++i) {
      KHM_PerformanceLevel level;
      ASSERT_EQ(KHM_GetPerformanceLevel(manager.get(), state->hardware, 0, i, &level), KT_Result_OK);
      // Every level takes the fixed memory clock while the engine keeps state 0's 30000; with the
      // short table memory stays at the table's 40000.
      EXPECT_EQ(level.memoryClock, c.memoryClock) << i;
      EXPECT_EQ(level.engineClock, 30000u) << i;
    }
  }
}

TEST_F(StartUp, ARegistryDescriptionReplacesTheSetPowerStateTable) {
  // Two zeroed 128-byte states used as the from and to states.
  std::vector<uint64_t> a(16), b(16);
  {
    // This first manager is destroyed at the brace, before the key below is set.
    Started manager;
    ASSERT_EQ(manager.Initialize(), KT_Result_OK);
    EXPECT_EQ(KHM_SetPowerState(manager.get(), a.data(), b.data()), KT_Result_OK);
  }
  // Storage 0, flags 0, the one function at index 1 (TF_KHM_Fail).
  host_.byteKeys["KT_Table_SetPowerState"] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  // A manager started after the key is set takes the replacement table, while PCIe lane width
  // still runs its own table.
  Started manager;
  ASSERT_EQ(manager.Initialize(), KT_Result_OK);
  EXPECT_EQ(KHM_SetPowerState(manager.get(), a.data(), b.data()), KT_Result_Failed);
  EXPECT_EQ(KHM_SetPCIeLaneWidth(manager.get(), 4), KT_Result_OK);
}

// Runs on the simulated board rather than the fake host, so registry and BIOS come from the device
// library.
TEST(StartUpOnTheChip, StartingWithTheDummyWritesNoRegister) {
  KECI_SetHost(nullptr);
  power_test::Select(power_test::kBoard);
  power_test::ScopedBios bios(power_test::kBoard, Bios());
  uint32_t previous = 0;
  // Keeps the board's key value so it can be restored at the end and later tests see the registry
  // as it was.
  KECI_ReadRegistry(nullptr, "KT_KhmUseDummyBackEnd", &previous, 0);
  KECI_WriteRegistry(nullptr, "KT_KhmUseDummyBackEnd", 1);
  KT_Instance instance{};
  sim::SimMachine& machine = power_test::Machine();
  // Logging only across KT_Initialize counts start-up accesses alone.
  machine.memory_log().Clear();
  machine.memory_log().Enable(true);
  const uint8_t started = KT_Initialize(&instance, 0);
  machine.memory_log().Enable(false);
  const uint32_t base = power_test::RegisterBase(power_test::kBoard);
  int writes = 0;
  for (const sim::Access& access : machine.memory_log().entries()) {
    // Only memory writes inside the 0x20000-byte window from the register base count; reads and
    // writes elsewhere do not.
    if (access.kind == sim::Access::Kind::MemoryWrite && access.address >= base && access.address < base + 0x20000) {
      ++writes;
    }
  }
  machine.memory_log().Clear();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(instance.active, 1);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(KT_UnInitialize(&instance), 1);
  // Restores the saved key value.
  KECI_WriteRegistry(nullptr, "KT_KhmUseDummyBackEnd", previous);
}

}  // namespace
