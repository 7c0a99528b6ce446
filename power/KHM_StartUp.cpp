/*
 * Builds and tears down a hardware manager. KHM_Initialize zeroes the record, picks a back end and
 * runs its steps in a fixed order: platform caps from the registry, the table readers' set-up, the
 * back end's thermal set-up and initialisation, registry replacements for runtime tables, the
 * conditional hook fill and a final completeness check. Each step runs only while the ones before
 * it returned KT_Result_OK. The completeness check and KHM_UnInitialize both treat the hooks as
 * one contiguous run of function pointers, from getPowerStateSize to the end of the record, walked
 * by byte offset.
 */
#include "power/KHM_StartUp.h"

#include <cstddef>
#include <cstring>

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/readers/KT_Tables.h"
#include "power/KHM_BackEnds.h"
#include "power/backends/dummy/KhwDummy.h"

namespace {

using kt::Check;

constexpr uint32_t kCapVoltageTransitions = 6;
constexpr uint32_t kCapEngineTransitions = 7;
constexpr uint32_t kCapMemoryTransitions = 8;
constexpr uint32_t kCapGfxClockGating = 20;
constexpr uint32_t kCapAsicCapE7 = 22;
constexpr uint32_t kCapVgaEnabled = 23;
constexpr uint32_t kCapNotVgaEnabled = 24;
// The ASIC cap asked of the call-out layer; when it is enabled, kCapAsicCapE7 and one of the two
// VGA caps are set.
constexpr uint32_t kAsicCapE7 = 0xE7;
// The three transition caps and the caps of KT_MGCGDisable, KT_MGCGCGTSSMDisable and
// KT_PowerGatingDisable, so these six end up set only when their registry key asks for it.
constexpr uint32_t kClearedFirst[] = {6, 7, 8, 40, 41, 43};

// A registry key that sets a cap when its value is non-zero; a spread
// spectrum cap is cleared again when the video BIOS has no spread spectrum
// table.
struct CapKey {
  const char* key;
  uint32_t defaultValue;
  uint32_t cap;
  bool needsSpreadSpectrumTable;
};

// Read before the transition rule in KHM_InitPlatformCapsFromRegistry, which adds the voltage cap
// whenever the engine or memory cap is set.
constexpr CapKey kTransitionKeys[] = {
    {"KT_DisableEngineTransition", 0, kCapEngineTransitions, false},
    {"KT_DisableMemoryTransition", 0, kCapMemoryTransitions, false},
    {"KT_DisableVoltageTransition", 0, kCapVoltageTransitions, false},
};

// A zero value skips the row without clearing its cap; 40, 41 and 43 are cleared beforehand by
// kClearedFirst, while the others rely on the record that KHM_Initialize zeroes.
constexpr CapKey kFeatureKeys[] = {
    {"KT_MMClockGatingEnabled", 0, 21, false}, {"KT_MemorySSEnabled", 1, 27, true},
    {"KT_EngineSSEnabled", 1, 28, true},       {"KT_DynamicPCIEGen2Enabled", 1, 30, false},
    {"KT_MGCGDisable", 0, 40, false},          {"KT_MGCGCGTSSMDisable", 0, 41, false},
    {"KT_PowerGatingDisable", 0, 43, false},   {"KT_StayInBootState", 0, 45, false},
};

// Families whose graphics clock gating is switched on by its own key; the
// others have it unless KT_CGCGDisable is set.
constexpr uint32_t kGfxClockGatingKeyFamilies[] = {KHM_ChipFamily_TX10, KHM_ChipFamily_TX1x, KHM_ChipFamily_TX1xB,
                                                   KHM_ChipFamily_TN20};

// The byte-block keys that may describe a runtime table in place of the back
// end's, in the order they are read.
struct DebugTable {
  const char* key;
  // A pointer to member, so one loop can reach the same table in any manager.
  KHM_RuntimeTable KHM_HwMgr::*table;
};

// KHM_RebuildDebugTables runs after the back end's initialisation, so a key that describes a table
// replaces the list the back end built for it.
constexpr DebugTable kDebugTables[] = {
    {"KT_Table_SetPowerState", &KHM_HwMgr::setPowerStateTable},
    {"KT_Table_StartThermalController", &KHM_HwMgr::startThermalControllerTable},
    {"KT_Table_SetTemperatureRange", &KHM_HwMgr::setTemperatureRangeTable},
    {"KT_Table_SetPCIeLaneWidth", &KHM_HwMgr::setPCIeLaneWidthTable},
};

// Runtime tables that must have a function list.
constexpr KHM_RuntimeTable KHM_HwMgr::*kRequiredTables[] = {
    &KHM_HwMgr::setupAsicTable,
    &KHM_HwMgr::powerDownAsicTable,
    &KHM_HwMgr::setPowerStateTable,
    &KHM_HwMgr::startThermalControllerTable,
    &KHM_HwMgr::setTemperatureRangeTable,
    &KHM_HwMgr::setPCIeLaneWidthTable,
    &KHM_HwMgr::enableDynamicStateManagementTable,
    &KHM_HwMgr::disableDynamicStateManagementTable,
    &KHM_HwMgr::restrictPerformanceLevelsTable,
};

// Every runtime table, in the order the manager destroys them.
constexpr KHM_RuntimeTable KHM_HwMgr::*kAllTables[] = {
    &KHM_HwMgr::setupAsicTable,
    &KHM_HwMgr::powerDownAsicTable,
    &KHM_HwMgr::setPowerStateTable,
    &KHM_HwMgr::setPowerStateDeferrableTable,
    &KHM_HwMgr::resetAsicTable,
    &KHM_HwMgr::startThermalControllerTable,
    &KHM_HwMgr::setTemperatureRangeTable,
    &KHM_HwMgr::setPCIeLaneWidthTable,
    &KHM_HwMgr::enableDynamicStateManagementTable,
    &KHM_HwMgr::disableDynamicStateManagementTable,
    &KHM_HwMgr::displayConfigurationChangedTable,
    &KHM_HwMgr::restrictPerformanceLevelsTable,
};

// Hooks a back end may leave empty (every other one is required).
constexpr size_t kOptionalHooks[] = {
    offsetof(KHM_HwMgr, registerThermalInterrupt),
    offsetof(KHM_HwMgr, unregisterThermalInterrupt),
    offsetof(KHM_HwMgr, writeBiosEventFlag),
    offsetof(KHM_HwMgr, readBiosEventCode),
};

// The static_assert below fails the build when the run from getPowerStateSize to the end of the
// record is not forty-one pointers long.
constexpr size_t kFirstHook = offsetof(KHM_HwMgr, getPowerStateSize);
constexpr size_t kHooksEnd = sizeof(KHM_HwMgr);
using AnyHook = void (*)();
static_assert((kHooksEnd - kFirstHook) / sizeof(AnyHook) == 41, "the manager has forty-one hooks, last in the record");

// Reads the pointer at a byte offset with memcpy rather than through a cast; every hook is read as
// the one type AnyHook, because only its null test matters.
bool HookSet(const KHM_HwMgr* hwMgr, size_t offset) {
  AnyHook hook = nullptr;
  std::memcpy(&hook, reinterpret_cast<const char*>(hwMgr) + offset, sizeof hook);
  return hook != nullptr;
}

// A linear scan over the four optional offsets.
bool Optional(size_t offset) {
  for (size_t optional : kOptionalHooks) {
    if (optional == offset) return true;
  }
  return false;
}

uint32_t ReadKey(KHM_HwMgr* hwMgr, const char* key, uint32_t defaultValue) {
  // The value is preset to the default as well as passing the default, so a value the registry
  // read leaves untouched still comes back as the default.
  uint32_t value = defaultValue;
  KECI_ReadRegistry(hwMgr->pKECI, key, &value, defaultValue);
  return value;
}

// The steps' test of their manager.
bool ManagerPresent(const KHM_HwMgr* hwMgr) {
  // Reports a null manager through kt::Check; the void steps then simply return.
  return Check(hwMgr != nullptr, "(NULL != pHwMgr)", "Invalid Hardware Manager!");
}

bool GfxClockGatingByKey(uint32_t chipFamily) {
  for (uint32_t family : kGfxClockGatingKeyFamilies) {
    if (family == chipFamily) return true;
  }
  return false;
}

}  // namespace

extern "C" {

KT_Result KHM_Initialize(KT_Instance* instance, const KHM_InitInfo* initInfo) {
  // The checks run in order: initInfo, then the instance, then its manager. The first null returns
  // KT_Result_BadInput before the record is touched.
  if (!Check(initInfo != nullptr, "(NULL != pInitInfo)", "Invalid InitInfo!") ||
      !Check(instance != nullptr, "(NULL != pKTInstance)", "Invalid Kinetra Instance!") ||
      !Check(instance->hwMgr != nullptr, "(NULL != pHwMgr)", "Invalid Hardware Manager!")) {
    return KT_Result_BadInput;
  }
  KHM_HwMgr* hwMgr = instance->hwMgr;
  // Zeroing first gives every hook, table and cap an empty state; KHM_VerifyHwMgr and
  // KHM_UnInitialize rely on unset hooks reading as null.
  KECI_ZeroMemory(&instance->keci, hwMgr, sizeof *hwMgr);
  hwMgr->pKECI = &instance->keci;
  hwMgr->chipFamily = initInfo->chipFamily;
  hwMgr->chipId = initInfo->chipId;
  hwMgr->hwRevision = initInfo->hwRevision;

  // The dummy is taken when KT_KhmUseDummyBackEnd is non-zero, whatever the family; otherwise the
  // family's row must exist and have an initialisation. The key is read through pKECI, so the
  // binding above has to come first.
  const KHM_BackEnd* backEnd = KHM_DummyBackEnd();
  if (ReadKey(hwMgr, "KT_KhmUseDummyBackEnd", 0) == 0) {
    backEnd = KHM_FindBackEnd(hwMgr->chipFamily);
    if (backEnd == nullptr || backEnd->initialize == nullptr) return KT_Result_AsicNotSupported;
  }
  // Only back ends whose row asks for it get the register-write ring, while KHM_UnInitialize calls
  // KHM_RegAccessUninitialize either way.
  if (backEnd->registerWriteRing != 0) KHM_RegAccessInitialize(hwMgr);

  // Caps are set before the back end runs, so its initialisation can read and override them, as
  // the dummy's Install does with two caps.
  KHM_InitPlatformCapsFromRegistry(hwMgr);
  KT_Result result = KT_Tables_Initialize(hwMgr, initInfo->softKinetraTable, initInfo->softKinetraTableSize);
  // On failure nothing built so far is undone here; the caller's KHM_UnInitialize takes it apart.
  if (result == KT_Result_OK) result = backEnd->initializeThermal(hwMgr);
  if (result == KT_Result_OK) result = backEnd->initialize(hwMgr);
  // KHM_RebuildDebugTables returns nothing, so it cannot stop the start.
  if (result == KT_Result_OK) KHM_RebuildDebugTables(hwMgr);
  if (result == KT_Result_OK) result = KHM_ConditionalInit(hwMgr);
  // This check runs last, so it sees the hook that KHM_ConditionalInit may have filled.
  if (result == KT_Result_OK) result = KHM_VerifyHwMgr(hwMgr);
  return result;
}

KT_Result KHM_UnInitialize(KHM_HwMgr* hwMgr) {
  // A manager that was never bound, or was already torn down, has a null pKECI and answers
  // KT_Result_BadInput.
  if (hwMgr == nullptr || hwMgr->pKECI == nullptr) return KT_Result_BadInput;
  bool ok = true;
  if (hwMgr->uninitializeBackEnd != nullptr) {
    ok = hwMgr->uninitializeBackEnd(hwMgr) == KT_Result_OK;
    // The hook is cleared whether or not it succeeded.
    hwMgr->uninitializeBackEnd = nullptr;
  }
  if (hwMgr->uninitializeThermalController != nullptr) {
    // A thermal failure is only reported; it does not change the result.
    Check(hwMgr->uninitializeThermalController(hwMgr) == KT_Result_OK,
          "(KT_Result_OK == pHwMgr->uninitializeThermalController(pHwMgr))",
          "Thermal controller uninitialization failed!");
    hwMgr->uninitializeThermalController = nullptr;
  }
  KHM_RegAccessUninitialize(hwMgr);
  KT_Tables_UnInitialize(hwMgr);
  for (KHM_RuntimeTable KHM_HwMgr::*table : kAllTables) {
    // KHM_DestroyTable is called before ok is tested, so an earlier failure never skips the
    // remaining tables.
    ok = KHM_DestroyTable(hwMgr, &(hwMgr->*table)) == KT_Result_OK && ok;
  }
  // Clears all forty-one hooks at once as one byte range.
  std::memset(reinterpret_cast<char*>(hwMgr) + kFirstHook, 0, kHooksEnd - kFirstHook);
  // With pKECI null, a repeated call returns KT_Result_BadInput.
  hwMgr->pKECI = nullptr;
  return ok ? KT_Result_OK : KT_Result_Failed;
}

void KHM_InitPlatformCapsFromRegistry(KHM_HwMgr* hwMgr) {
  if (!ManagerPresent(hwMgr)) return;
  uint32_t* caps = hwMgr->platformDescriptor.platformCaps;
  for (uint32_t cap : kClearedFirst) KHM_UnsetCap(caps, cap);
  for (const CapKey& row : kTransitionKeys) {
    if (ReadKey(hwMgr, row.key, row.defaultValue) != 0) KHM_SetCap(caps, row.cap);
  }
  // For example, KT_DisableEngineTransition = 1 sets cap 7; this test then sets cap 6 as well,
  // even when KT_DisableVoltageTransition is 0.
  if (KHM_CapEnabled(caps, kCapEngineTransitions) != 0 || KHM_CapEnabled(caps, kCapMemoryTransitions) != 0) {
    KHM_SetCap(caps, kCapVoltageTransitions);
  }
  if (KECI_IsAsicCapEnabled(hwMgr->pKECI, kAsicCapE7) != 0) {
    KHM_SetCap(caps, kCapAsicCapE7);
    KHM_SetCap(caps, KECI_IsVGAEnabledAdapter(hwMgr->pKECI) != 0 ? kCapVgaEnabled : kCapNotVgaEnabled);
  }
  // Families listed in kGfxClockGatingKeyFamilies read KT_GFXClockGatingEnabled with default 1;
  // the others read KT_CGCGDisable with default 0. Either way the cap is on when no key is set.
  const bool gfxClockGating = GfxClockGatingByKey(hwMgr->chipFamily)
                                  ? ReadKey(hwMgr, "KT_GFXClockGatingEnabled", 1) != 0
                                  : ReadKey(hwMgr, "KT_CGCGDisable", 0) == 0;
  if (gfxClockGating) KHM_SetCap(caps, kCapGfxClockGating);
  for (const CapKey& row : kFeatureKeys) {
    if (ReadKey(hwMgr, row.key, row.defaultValue) == 0) continue;
    KHM_SetCap(caps, row.cap);
    // For example, an unset KT_MemorySSEnabled reads as 1, so cap 27 is set, then cleared again
    // when KT_AsicInternalSS_IsTablePresent answers 0.
    if (row.needsSpreadSpectrumTable && KT_AsicInternalSS_IsTablePresent(hwMgr) == 0) KHM_UnsetCap(caps, row.cap);
  }
  KT_QupaCtrl_DetectPowerConnector(hwMgr);
}

void KHM_RebuildDebugTables(KHM_HwMgr* hwMgr) {
  if (!ManagerPresent(hwMgr)) return;
  for (const DebugTable& row : kDebugTables) {
    KHM_RebuildRunTimeTableBasedOnRegistry(hwMgr, row.key, &(hwMgr->*row.table));
  }
}

KT_Result KHM_ConditionalInit(KHM_HwMgr* hwMgr) {
  if (!ManagerPresent(hwMgr)) return KT_Result_BadInput;
  // With the SMC cap set, whatever the back end put in notifyHWOfPowerSource, null included, is
  // left as it is.
  if (KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, KHM_PlatformCaps_SMC) == 0) {
    if (!Check(hwMgr->notifyHWOfPowerSource == nullptr, "pHwMgr->notifyHWOfPowerSource == NULL",
               "notifyHWOfPowerSource is not NULL and KHM_PlatformCaps_SMC is not set.")) {
      return KT_Result_Failed;
    }
    hwMgr->notifyHWOfPowerSource = KhwDummy_NotifyHWOfPowerSource;
  }
  return KT_Result_OK;
}

KT_Result KHM_VerifyHwMgr(KHM_HwMgr* hwMgr) {
  if (hwMgr == nullptr) return KT_Result_Failed;
  // A zero performance-level count fails the check just as a missing hook does.
  bool valid = hwMgr->pKECI != nullptr && hwMgr->platformDescriptor.performanceLevels != 0;
  for (KHM_RuntimeTable KHM_HwMgr::*table : kRequiredTables) {
    valid = valid && (hwMgr->*table).functionList != nullptr;
  }
  // For example, on a 64-bit build the offset kFirstHook + 8 is the second hook; it passes only if
  // it is optional or non-null.
  for (size_t offset = kFirstHook; offset < kHooksEnd; offset += sizeof(AnyHook)) {
    // The && keeps valid false after the first gap, so a single report covers every gap.
    valid = valid && (Optional(offset) || HookSet(hwMgr, offset));
  }
  if (!Check(valid, "valid", "Kinetra Hardware Manager is not initialized properly.")) return KT_Result_Failed;
  return KT_Result_OK;
}

}  // extern "C"
