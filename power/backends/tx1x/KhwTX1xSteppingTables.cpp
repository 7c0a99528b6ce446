/*
 * Table functions that fill the TX1x stepping block from a power state, then program engine steps,
 * stepping parameters and the voltage walk from it. Each TF_ function takes the full
 * table-function argument list but reads only hwMgr and, for some, input. Where input is read, it
 * is either a KhwTX1xPowerState or a KHM_PowerStateChange, unpacked by the checked helpers below.
 * The per-profile arrays live in KhwTX1x_Private(hwMgr)->stepping, shared with KhwTX1xTables.cpp,
 * and the tables there run an InitStepping function before the programming functions that use the
 * block. Where several calls are combined, the first non-OK result is returned.
 */
#include "power/backends/tx1x/KhwTX1xSteppingTables.h"

#include "power/core/KT_Check.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/backends/tx1x/KhwTX1xState.h"
#include "power/backends/tx1x/KhwTX1xEngineSteps.h"
#include "power/backends/tx1x/KhwTX1xSpreadSpectrum.h"
#include "power/backends/tx1x/KhwTX1xStepping.h"
#include "power/backends/tx1x/KhwTX1xTuning.h"
#include "power/backends/tx1x/KhwTX1xVoltageSteps.h"

namespace {

using kt::Check;

// Profile positions of the stepping block's index arrays.
constexpr uint32_t kHigh = 0;
constexpr uint32_t kMedium = 1;
constexpr uint32_t kLow = 2;

// Returns the input as a power state; on null it reports through Check and returns nullptr, which
// every caller turns into KT_Result_Failed.
const KhwTX1xPowerState* StateOf(const void* input) {
  if (!Check(input != nullptr, "(NULL != pInput)", "Invalid Parameter!")) return nullptr;
  return cast_const_KhwTX1xPowerState(input);
}

// Same check for a {current, new} state pair; only the pair pointer is checked here, not the two
// states inside it.
const KHM_PowerStateChange* ChangeOf(const void* input) {
  if (!Check(input != nullptr, "(NULL != pInput)", "Invalid Parameter!")) return nullptr;
  return static_cast<const KHM_PowerStateChange*>(input);
}

// A null state returns Failed before anything runs; otherwise all four initialisers run even after
// one fails, and the first non-OK result in call order is returned. Example: engine OK, memory
// Failed, voltage OK, thresholds Failed returns the memory Failed.
KT_Result InitStepping(KHM_HwMgr* hwMgr, const KhwTX1xPowerState* state) {
  if (state == nullptr) return KT_Result_Failed;
  KT_Result result = KhwTX1x_InitEngineClockSteps(hwMgr, state);
  // Braced initialisers are evaluated left to right, so memory levels, voltage steps and
  // thresholds run in that order after the engine steps.
  const KT_Result results[] = {KhwTX1x_InitMemoryClockLevels(hwMgr, state), KhwTX1x_InitVoltageSteps(hwMgr, state),
                               KhwTX1x_InitThresholds(hwMgr)};
  for (KT_Result next : results) {
    if (result == KT_Result_OK) result = next;
  }
  return result;
}

KT_Result ProgramEngineSteps(KHM_HwMgr* hwMgr, const KhwTX1xPowerState* state) {
  if (state == nullptr) return KT_Result_Failed;
  // Fills engineStep bottom up: low always starts at step 0, medium's index comes out of the
  // low-to-medium chain and high's out of the medium-to-high chain.
  uint8_t* index = KhwTX1x_Private(hwMgr)->stepping.engineStep;
  index[kLow] = 0;
  KhwTX1x_ProgramEngineClockStepping(hwMgr, state->low.engineClock, state->medium.engineClock, 0, &index[kMedium]);
  // Must follow the previous call, because it starts from the index that call has just stored in
  // index[kMedium].
  KhwTX1x_ProgramEngineClockStepping(hwMgr, state->medium.engineClock, state->high.engineClock, index[kMedium],
                                     &index[kHigh]);
  return KT_Result_OK;
}

// Steps between the two states' low-level vddc only in the wanted direction; otherwise it returns
// OK with nothing done. Example: from 1100 to 1150 steps when raising and does nothing when
// lowering; equal values step in neither direction.
KT_Result StepVoltageWhen(KHM_HwMgr* hwMgr, const void* input, bool raising) {
  const KHM_PowerStateChange* change = ChangeOf(input);
  if (change == nullptr) return KT_Result_Failed;
  const uint16_t from = cast_const_KhwTX1xPowerState(change->currentState)->low.vddc;
  const uint16_t to = cast_const_KhwTX1xPowerState(change->newState)->low.vddc;
  if (raising ? from >= to : to >= from) return KT_Result_OK;
  return KhwTX1x_StepVoltage(hwMgr, from, to);
}

// Once first is non-OK, later results are dropped, but the calls that produced them have already
// run.
void Keep(KT_Result& first, KT_Result next) {
  if (first == KT_Result_OK) first = next;
}

}  // namespace

extern "C" {

KT_Result TF_KhwTX1x_InitSteppingFromState(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  return InitStepping(hwMgr, StateOf(input));
}

// Initialises from the state being switched to; a null newState is reported by StateOf and gives
// Failed.
KT_Result TF_KhwTX1x_InitSteppingFromNewState(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = ChangeOf(input);
  if (change == nullptr) return KT_Result_Failed;
  return InitStepping(hwMgr, StateOf(change->newState));
}

KT_Result TF_KhwTX1x_ProgramEngineSteps(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  return ProgramEngineSteps(hwMgr, StateOf(input));
}

KT_Result TF_KhwTX1x_ProgramEngineStepsFromNewState(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = ChangeOf(input);
  if (change == nullptr) return KT_Result_Failed;
  return ProgramEngineSteps(hwMgr, StateOf(change->newState));
}

// Chains steps from the current state's low engine clock to the new one's, starting at step 0, and
// stores the end index in engineStep[kMedium]. The transition profile and
// DisableTransitionEngineSteps read that index later.
KT_Result TF_KhwTX1x_ProgramTransitionEngineSteps(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = ChangeOf(input);
  if (change == nullptr) return KT_Result_Failed;
  KhwTX1x_ProgramEngineClockStepping(hwMgr, cast_const_KhwTX1xPowerState(change->currentState)->low.engineClock,
                                     cast_const_KhwTX1xPowerState(change->newState)->low.engineClock, 0,
                                     &KhwTX1x_Private(hwMgr)->stepping.engineStep[kMedium]);
  return KT_Result_OK;
}

// Resets low's index to 0 and programs step 0 on its own at the new state's low engine clock.
KT_Result TF_KhwTX1x_ProgramLowestEngineStep(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = ChangeOf(input);
  if (change == nullptr) return KT_Result_Failed;
  KhwTX1x_Private(hwMgr)->stepping.engineStep[kLow] = 0;
  KhwTX1x_ProgramSingleEngineClockStep(hwMgr, cast_const_KhwTX1xPowerState(change->newState)->low.engineClock, 0);
  return KT_Result_OK;
}

// Disables steps from 0 up to the medium index stored by ProgramTransitionEngineSteps, so it must
// run before ProgramEngineStepsFromNewState rewrites that index.
KT_Result TF_KhwTX1x_DisableTransitionEngineSteps(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return KhwTX1x_DisableEngineClockSteps(hwMgr, 0, KhwTX1x_Private(hwMgr)->stepping.engineStep[kMedium]);
}

// Voltage stepping parameters are programmed only when voltage is GPIO-controlled. Memory,
// back-bias, memory spread-spectrum and memory-timing results fold into one result that keeps the
// first failure.
KT_Result TF_KhwTX1x_ProgramSteppingParameters(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KT_Result result = KhwTX1x_ProgramMCLKSteppingParameters(hwMgr);
  if (KhwTX1x_Private(hwMgr)->voltageControlledByGPIO != 0) Keep(result, KhwTX1x_ProgramVoltageSteppingParameters(hwMgr));
  Keep(result, KhwTX1x_ProgramBackBiasSteppingParameters(hwMgr));
  KhwTX1x_ProgramEngineSpreadSpectrumMediumHigh(hwMgr);
  Keep(result, KhwTX1x_ProgramMCLKSpreadSpectrumParameters(hwMgr));
  Keep(result, KhwTX1x_ProgramMemoryTimingParameters(hwMgr));
  return result;
}

// Lowest-entry counterpart of the full parameters, with the same GPIO gate; it programs no memory
// spread spectrum or memory timing.
KT_Result TF_KhwTX1x_ProgramLowestSteppingParameters(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KT_Result result = KhwTX1x_ProgramMCLKSteppingParametersLowestEntry(hwMgr);
  if (KhwTX1x_Private(hwMgr)->voltageControlledByGPIO != 0) {
    Keep(result, KhwTX1x_ProgramVoltageSteppingParametersLowestEntry(hwMgr));
  }
  Keep(result, KhwTX1x_ProgramBackBiasSteppingParametersLowestEntry(hwMgr));
  KhwTX1x_ProgramEngineSpreadSpectrumLow(hwMgr);
  return result;
}

// The enable list runs this before the steps are programmed and releases the pads only after
// dynamic power management starts.
KT_Result TF_KhwTX1x_EnableVoltageGPIOs(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteVoltageGPIOEnable(hwMgr, KhwTX1x_GetMasterVoltageMask(hwMgr));
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ReleaseVoltageGPIOPads(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_ClearGPIOPadBits(hwMgr, KhwTX1x_GetMasterVoltageMask(hwMgr));
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_WaitForVoltageResponse(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX1x_WaitForVoltageResponse(hwMgr);
  return KT_Result_OK;
}

// In the set-power-state list this runs before the chip leaves the low profile, and LowerVoltage
// runs after it is back in low at the new settings.
KT_Result TF_KhwTX1x_RaiseVoltage(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  return StepVoltageWhen(hwMgr, input, true);
}

KT_Result TF_KhwTX1x_LowerVoltage(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  return StepVoltageWhen(hwMgr, input, false);
}

}  // extern "C"
