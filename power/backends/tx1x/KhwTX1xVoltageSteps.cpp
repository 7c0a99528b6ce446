/*
 * Programs the TX1x voltage-stepping profiles. For each step, the BIOS lookup turns the step's
 * voltage into a GPIO value, and that value is written into the step's profile. Steps 1-3 and step
 * 0 are programmed by separate calls, and the pad mask is the union of all four steps' masks. A
 * voltage change walks step 3 through intermediate voltages and waits after each write.
 */
#include "power/backends/tx1x/KhwTX1xVoltageSteps.h"

#include "power/core/KECI.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/backends/tx1x/KhwTX1xState.h"
#include "power/backends/tx1x/KhwTX1xTuning.h"

namespace {

using kt::Check;

constexpr uint8_t kVddc = 1;
constexpr uint32_t kWalkStep = 3;
constexpr uint32_t kLowestStep = 0;
constexpr uint32_t kSteps = 4;

}  // namespace

extern "C" {

KT_Result KhwTX1x_ProgramVoltageSteppingEntry(KHM_HwMgr* hwMgr, uint32_t step, uint32_t voltage) {
  uint32_t value = 0;
  uint32_t mask = 0;
  const KT_Result result =
      KT_QupaCtrl_GetVoltageGPIOSettings(hwMgr->pKECI, static_cast<uint16_t>(voltage), kVddc, &value, &mask);
  if (!Check(result == KT_Result_OK, "result == KT_Result_OK", "Error retrieving voltage GPIO settings from VBIOS.")) {
    return result;
  }
  KhwTX10_WriteVoltageGPIOControlForProfile(hwMgr, step, value);
  return KT_Result_OK;
}

KT_Result KhwTX1x_ProgramVoltageSteppingParameters(KHM_HwMgr* hwMgr) {
  const KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  KT_Result result = KT_Result_OK;
  // Starting at 1 leaves step 0 to the lowest-entry call. Every step is still tried after a
  // failure, and result keeps only the first failure.
  for (uint32_t step = 1; step < kSteps; ++step) {
    const KT_Result stepResult = KhwTX1x_ProgramVoltageSteppingEntry(hwMgr, step, stepping.voltages[step]);
    if (result == KT_Result_OK) result = stepResult;
  }
  return result;
}

KT_Result KhwTX1x_ProgramVoltageSteppingParametersLowestEntry(KHM_HwMgr* hwMgr) {
  return KhwTX1x_ProgramVoltageSteppingEntry(hwMgr, kLowestStep, KhwTX1x_Private(hwMgr)->stepping.voltages[kLowestStep]);
}

uint64_t KhwTX1x_GetMasterVoltageMask(KHM_HwMgr* hwMgr) {
  const KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  uint64_t master = 0;
  for (uint32_t step = 0; step < kSteps; ++step) {
    uint32_t value = 0;
    uint32_t mask = 0;
    // A failed lookup only leaves that step's mask out of the union; the remaining steps are still
    // added.
    if (Check(KT_QupaCtrl_GetVoltageGPIOSettings(hwMgr->pKECI, stepping.voltages[step], kVddc, &value, &mask) ==
                  KT_Result_OK,
              "0", "Error retrieving voltage GPIO settings from VBIOS.")) {
      master |= mask;
    }
  }
  return master;
}

void KhwTX1x_WaitForVoltageResponse(KHM_HwMgr* hwMgr) {
  const uint32_t delay = KhwTX1x_Private(hwMgr)->tuning[KhwTX1xTuning_VoltageResponseDelay];
  // Divides by 1000 and rounds up, so any nonzero delay sleeps at least 1: 1500 gives 2, 1000
  // gives 1 and 0 gives 0.
  KECI_Sleep(hwMgr->pKECI, (delay + 999) / 1000);
}

KT_Result KhwTX1x_StepVoltage(KHM_HwMgr* hwMgr, uint32_t fromVoltage, uint32_t toVoltage) {
  uint32_t step = 0;
  uint32_t a = fromVoltage;
  uint32_t b = toVoltage;
  KT_QupaCtrl_GetVoltageStep(hwMgr, kVddc, &step);
  KT_QupaCtrl_RoundVoltageToStep(hwMgr, kVddc, fromVoltage, &a);
  KT_QupaCtrl_RoundVoltageToStep(hwMgr, kVddc, toVoltage, &b);
  // Tested after rounding because a step of 0 would leave the loop below unable to reach the
  // target.
  if (!Check(step != 0, "(0 != voltageStep)", "Voltage step is zero.")) return KT_Result_Failed;
  while (a != b) {
    // Moves a one step toward b without passing it. The subtraction is always larger minus
    // smaller, so the unsigned values never wrap. With a=900, b=1000 and step 25 the walk writes
    // 925, 950, 975 and 1000; from 990 it goes straight to 1000.
    a = b > a ? (b - a > step ? a + step : b) : (a - b > step ? a - step : b);
    const KT_Result result = KhwTX1x_ProgramVoltageSteppingEntry(hwMgr, kWalkStep, a);
    if (result != KT_Result_OK) return result;
    KhwTX1x_WaitForVoltageResponse(hwMgr);
  }
  return KT_Result_OK;
}

}  // extern "C"
