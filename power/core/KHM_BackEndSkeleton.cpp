/*
 * Runs a back end's start-up from its KHM_BackEndSkeleton and supplies the chip-independent
 * helpers its tear-down and power-state code share: releasing the private record, destroying its
 * tables, tagging and checking hardware states with a leading magic, and ordering two states by
 * their clocks.
 */
#include "power/core/KHM_BackEndSkeleton.h"

#include <cstring>

#include "power/core/KECI.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"

namespace {

using kt::Check;

// The allocation is stored in the manager before it is tested, so a failed allocation leaves
// pBackEndPrivateData null and a later KHM_ReleaseBackEndPrivate releases nothing; the tear-down
// hook is recorded only on success. A non-null privateStart must hold at least privateSize bytes.
void* NewPrivate(KHM_HwMgr* hwMgr, const KHM_BackEndSkeleton* skeleton) {
  void* data = KECI_AllocateMemory(hwMgr->pKECI, skeleton->privateSize, skeleton->privateLifetime);
  hwMgr->pBackEndPrivateData = data;
  if (data == nullptr) return nullptr;
  if (skeleton->privateStart != nullptr) {
    std::memcpy(data, skeleton->privateStart, skeleton->privateSize);
  } else {
    KECI_ZeroMemory(hwMgr->pKECI, data, skeleton->privateSize);
  }
  hwMgr->uninitializeBackEnd = skeleton->uninitialize;
  return data;
}

}  // namespace

extern "C" {

KT_Result KHM_InitializeBackEnd(KHM_HwMgr* hwMgr, const KHM_BackEndSkeleton* skeleton) {
  if (!Check(hwMgr != nullptr, "(NULL != pHwMgr)", "Invalid Parameter!")) return KT_Result_Failed;
  if (skeleton->describe != nullptr) skeleton->describe(hwMgr);
  if (NewPrivate(hwMgr, skeleton) == nullptr) return skeleton->outOfMemory;
  KT_Result result = KT_Result_OK;
  if (skeleton->readTunables != nullptr) result = skeleton->readTunables(hwMgr);
  if (result != KT_Result_OK) return result;
  // build, install and uninitialize are called without a null test; only a build failure runs
  // uninitialize, while a tunables failure returns with the record still allocated.
  result = skeleton->build(hwMgr);
  if (result != KT_Result_OK) {
    skeleton->uninitialize(hwMgr);
    return result;
  }
  skeleton->install(hwMgr);
  return KT_Result_OK;
}

KT_Result KHM_ReleaseBackEndPrivate(KHM_HwMgr* hwMgr, const char* releaseCondition) {
  if (hwMgr->pBackEndPrivateData != nullptr) {
    Check(KECI_ReleaseMemory(hwMgr->pKECI, hwMgr->pBackEndPrivateData) == KT_Result_OK, releaseCondition,
          "Backend private data memory is not released!");
  }
  // Cleared even when the release failed, so this function never hands the same record back twice.
  hwMgr->pBackEndPrivateData = nullptr;
  return KT_Result_OK;
}

void KHM_DestroyBackEndTables(KHM_HwMgr* hwMgr, KHM_RuntimeTable* tables, const char* const* failures,
                              uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    kt::Warn(KHM_DestroyTable(hwMgr, &tables[i]) == KT_Result_OK, "(KT_Result_OK == result)", failures[i]);
  }
}

const void* KHM_CheckPowerStateType(const void* hardwareState, uint32_t magic, const char* condition) {
  uint32_t found = 0;
  // memcpy reads the leading 32-bit magic without assuming the state is aligned.
  std::memcpy(&found, hardwareState, sizeof found);
  Check(found == magic, condition, "Invalid Powerstate Type!");
  return hardwareState;
}

void KHM_StartHardwareState(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t size, uint32_t magic) {
  KECI_ZeroMemory(hwMgr->pKECI, hardwareState, size);
  std::memcpy(hardwareState, &magic, sizeof magic);
}

uint32_t KHM_PowerStateOrder(uint8_t notAbove, uint8_t notBelow) {
  if (notAbove != 0 && notBelow != 0) return 1;
  if (notAbove != 0) return 3;
  return notBelow != 0 ? 2 : 4;
}

// Example: first {300, 500}, second {400, 500}: not above is true and not below is false, so 3;
// levels with equal clocks are skipped, and 0 levels give 1.
uint32_t KHM_ComparePowerStateLevels(const KHM_LevelClocks* first, const KHM_LevelClocks* second, uint32_t levels) {
  for (uint32_t i = 0; i < levels; ++i) {
    const KHM_LevelClocks& a = first[i];
    const KHM_LevelClocks& b = second[i];
    const bool notAbove = a.engineClock <= b.engineClock && a.memoryClock <= b.memoryClock;
    const bool notBelow = a.engineClock >= b.engineClock && a.memoryClock >= b.memoryClock;
    if (notAbove && notBelow) continue;
    return KHM_PowerStateOrder(notAbove, notBelow);
  }
  return 1;
}

}  // extern "C"
