/*
 * Checks the manager, power state, level and the manager's setPerformanceLevel hook, then hands
 * the call to that hook unchanged, so the back end that filled the hook decides how the level is
 * stored.
 */
#include "power/KHM_PerformanceLevel.h"

#include "power/KT_Check.h"

extern "C" KT_Result KHM_SetPerformanceLevel(KHM_HwMgr* hwMgr, void* state, uint32_t designation,
                                             uint32_t levelIndex, const KHM_PerformanceLevel* level) {
  constexpr const char* kInvalidInput = "Invalid Input!";
  // The checks stop at the first failure, so only one missing argument is reported.
  if (!kt::Check(hwMgr != nullptr, "(NULL != pHwMgr)", kInvalidInput) ||
      !kt::Check(state != nullptr, "(NULL != pState)", kInvalidInput) ||
      !kt::Check(level != nullptr, "(NULL != pPerformanceLevel)", kInvalidInput) ||
      !kt::Check(hwMgr->setPerformanceLevel != nullptr, "(NULL != pHwMgr->setPerformanceLevel)",
                 "Missing Function Pointer!")) {
    return KT_Result_BadInput;
  }
  return hwMgr->setPerformanceLevel(hwMgr, state, designation, levelIndex, level);
}
