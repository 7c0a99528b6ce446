/*
 * Fills the stepping block of the private record from a power state's three levels, then writes
 * the memory PLL levels, back-bias bits and memory timing from it. The Init functions run first.
 * They store clocks and voltages in low, medium, high, high order and pick per-profile indexes, so
 * profiles with equal settings share one entry unless a platform cap disables memory or voltage
 * transitions. The Program functions take their clocks and voltages from that block, and the
 * lowest entry is written by a call of its own. BIOS failures and zero clocks are reported through
 * Check and otherwise skipped; every KT_Result here is OK.
 */
#include "power/backends/tx1x/KhwTX1xStepping.h"

#include "power/core/KECI.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx10/KhwTX10Dpm.h"

namespace {

using kt::Check;

constexpr uint32_t kCapVoltageTransitionsDisabled = 6;
constexpr uint32_t kCapMemoryTransitionsDisabled = 8;
constexpr uint8_t kHighest = 2;

bool Cap(KHM_HwMgr* hwMgr, uint32_t cap) { return KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, cap) != 0; }

uint16_t BackBias(const KhwTX1xPerformanceLevel& level) {
  return (level.flags & KhwTX1x_LevelFlagBackBias) != 0 ? 1 : 0;
}

// Indexes [high, medium, low]: high uses the top entry, medium shares it
// when equal, low shares medium's when equal.
void ShareIndexes(uint8_t (&index)[3], bool mediumLikeHigh, bool lowLikeMedium) {
  index[0] = kHighest;
  // E.g. medium equal to high with a different low gives [2, 2, 0]; only low equal to medium gives
  // [2, 1, 1].
  index[1] = mediumLikeHigh ? kHighest : 1;
  index[2] = lowLikeMedium ? index[1] : 0;
}

uint32_t PackBytes(const uint32_t (&values)[4]) {
  // Takes the low byte of each value, with entry 0 in the lowest byte; anything above 255 keeps
  // only its low 8 bits.
  return (values[0] & 0xFF) | (values[1] & 0xFF) << 8 | (values[2] & 0xFF) << 16 | (values[3] & 0xFF) << 24;
}

}  // namespace

extern "C" {

KT_Result KhwTX1x_InitEngineClockSteps(KHM_HwMgr* hwMgr, const KhwTX1xPowerState* state) {
  KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  KECI_ZeroMemory(hwMgr->pKECI, stepping.engineClocks, sizeof stepping.engineClocks);
  stepping.engineClocks[0] = state->low.engineClock;
  stepping.engineClocks[1] = state->medium.engineClock;
  stepping.engineClocks[2] = state->high.engineClock;
  // engineStep keeps the fixed pattern 2, 1, 0 for the high, medium and low profile; unlike the
  // memory and voltage indexes, it is never shared.
  stepping.engineStep[0] = 2;
  stepping.engineStep[1] = 1;
  stepping.engineStep[2] = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    // pcieGen2 is in low, medium, high order, the reverse of engineStep.
    const KhwTX1xPerformanceLevel& level = i == 0 ? state->low : i == 1 ? state->medium : state->high;
    stepping.pcieGen2[i] = (level.flags & KhwTX1x_LevelFlagPCIeGen2) != 0 ? 1 : 0;
  }
  return KT_Result_OK;
}

KT_Result KhwTX1x_InitMemoryClockLevels(KHM_HwMgr* hwMgr, const KhwTX1xPowerState* state) {
  KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  stepping.memoryClocks[0] = state->low.memoryClock;
  stepping.memoryClocks[1] = state->medium.memoryClock;
  stepping.memoryClocks[2] = state->high.memoryClock;
  // Entry 3 repeats the high clock. The shared indexes never pick it, but memory PLL level 3 is
  // still programmed from it.
  stepping.memoryClocks[3] = state->high.memoryClock;
  // With memory transitions disabled, every profile uses entry 2, the high clock.
  if (Cap(hwMgr, kCapMemoryTransitionsDisabled)) {
    ShareIndexes(stepping.memoryLevel, true, true);
  } else {
    ShareIndexes(stepping.memoryLevel, state->medium.memoryClock == state->high.memoryClock,
                 state->low.memoryClock == state->medium.memoryClock);
  }
  return KT_Result_OK;
}

KT_Result KhwTX1x_InitVoltageSteps(KHM_HwMgr* hwMgr, const KhwTX1xPowerState* state) {
  KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  const KhwTX1xPerformanceLevel* levels[4] = {&state->low, &state->medium, &state->high, &state->high};
  for (uint32_t i = 0; i < 4; ++i) {
    stepping.voltages[i] = levels[i]->vddc;
    stepping.backBias[i] = BackBias(*levels[i]);
  }
  // Voltage entries are shared only when both the VDDC and the back-bias flag match.
  const auto same = [](const KhwTX1xPerformanceLevel& a, const KhwTX1xPerformanceLevel& b) {
    return a.vddc == b.vddc && BackBias(a) == BackBias(b);
  };
  if (Cap(hwMgr, kCapVoltageTransitionsDisabled)) {
    ShareIndexes(stepping.voltageStep, true, true);
  } else {
    ShareIndexes(stepping.voltageStep, same(state->medium, state->high), same(state->low, state->medium));
  }
  return KT_Result_OK;
}

KT_Result KhwTX1x_ProgramMCLKSteppingEntry(KHM_HwMgr* hwMgr, uint32_t level, uint32_t clock) {
  KT_QupaCtrl_Dividers dividers{};
  // A divider failure is reported and the level is left unwritten, but OK is still returned, so
  // callers carry on.
  if (!Check(KT_QupaCtrl_GetMemoryClockDividers(hwMgr, clock, &dividers) == KT_Result_OK,
             "KT_Result_OK == KT_QupaCtrl_GetMemoryClockDividers(pHwMgr, clock, &dividers)",
             "Error retrieving Memory Clock dividers from VBIOS.")) {
    return KT_Result_OK;
  }
  // The memory PLL level registers follow mmMPLL_FREQ_LEVEL_0, one per level.
  const uint32_t index = mmMPLL_FREQ_LEVEL_0 + level;
  KhwTX10_WriteRegisterField(hwMgr, index, 20, 6, dividers.pllReferenceDivider);
  KhwTX10_WriteRegisterField(hwMgr, index, 8, 12, dividers.pllFeedbackDivider);
  KhwTX10_WriteRegisterField(hwMgr, index, 0, 8, dividers.pllPostDivider);
  KhwTX10_WriteRegisterField(hwMgr, index, 28, 1, dividers.oddFeedbackDivider == 1 ? 1 : 0);
  return KT_Result_OK;
}

KT_Result KhwTX1x_ProgramMCLKSteppingParameters(KHM_HwMgr* hwMgr) {
  const KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  // Only levels 1 to 3 are written here, and zero clocks are skipped; level 0 is written by
  // KhwTX1x_ProgramMCLKSteppingParametersLowestEntry.
  for (uint32_t level = 1; level < 4; ++level) {
    if (stepping.memoryClocks[level] != 0) KhwTX1x_ProgramMCLKSteppingEntry(hwMgr, level, stepping.memoryClocks[level]);
  }
  return KT_Result_OK;
}

KT_Result KhwTX1x_ProgramMCLKSteppingParametersLowestEntry(KHM_HwMgr* hwMgr) {
  const uint32_t clock = KhwTX1x_Private(hwMgr)->stepping.memoryClocks[0];
  if (Check(clock != 0, "0", "Lowest state memory clock is not valid.")) {
    KhwTX1x_ProgramMCLKSteppingEntry(hwMgr, 0, clock);
  }
  return KT_Result_OK;
}

KT_Result KhwTX1x_ProgramBackBiasSteppingParameters(KHM_HwMgr* hwMgr) {
  const KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  // Entries 1 and 2 go to bits 14 and 13. Entry 0's bit 15 is written by the lowest-entry call,
  // and entry 3 is not written.
  KhwTX10_WriteRegisterField(hwMgr, mmVID_UPPER_GPIO_CNTL, 14, 1, stepping.backBias[1]);
  KhwTX10_WriteRegisterField(hwMgr, mmVID_UPPER_GPIO_CNTL, 13, 1, stepping.backBias[2]);
  return KT_Result_OK;
}

KT_Result KhwTX1x_ProgramBackBiasSteppingParametersLowestEntry(KHM_HwMgr* hwMgr) {
  KhwTX10_WriteRegisterField(hwMgr, mmVID_UPPER_GPIO_CNTL, 15, 1, KhwTX1x_Private(hwMgr)->stepping.backBias[0]);
  return KT_Result_OK;
}

uint32_t KhwTX1x_CalculateRefreshRate(KHM_HwMgr* hwMgr, uint32_t engineClock) {
  const uint32_t reserve = KHM_ReadRegister(hwMgr, mmMC_SEQ_RESERVE_M) & 3;
  const uint32_t columns = (KHM_ReadRegister(hwMgr, mmRAMCFG) >> 2) & 7;
  // The engine clock times 2^(reserve + 3) * 10, over 2^(columns + 10), less 32, divided by 64.
  // With 50000, reserve 0 and columns 0: 4000000 / 1024 = 3906, minus 32 is 3874, and >> 6 gives
  // 60.
  return ((engineClock * (1u << (reserve + 3)) * 10) / (1u << (columns + 10)) - 32) >> 6;
}

KT_Result KhwTX1x_ProgramMemoryTimingParameters(KHM_HwMgr* hwMgr) {
  const uint32_t* e = KhwTX1x_Private(hwMgr)->stepping.engineClocks;
  // Each engine clock is a divisor below, so a single zero skips the timing, the ratios and the
  // refresh rates.
  if (!Check(e[0] != 0 && e[1] != 0 && e[2] != 0, "(0 != engineClock)",
             "Engine clock is zero: memory timing is left as it is.")) {
    return KT_Result_OK;
  }
  const uint32_t lowScaled = (e[0] * 255) >> 6;
  // t is the high clock, capped at 255/64 of the low clock, so the low entry's ratio (t << 6) /
  // e[0] stays within one byte.
  const uint32_t t = e[2] < lowScaled ? e[2] : lowScaled;
  // A timing failure is only reported; the ratios and refresh rates are still written.
  Check(KT_QupaCtrl_DynamicMemorySettings(hwMgr, t) == KT_Result_OK, "(KT_Result_OK == result)",
        "Failed to set DRAM timings.");
  // E.g. clocks 30000, 50000 and 80000 give lowScaled 119531 and t 80000, so the ratios are 170,
  // 102, 64 and 64. Entry 3 repeats the high clock, as in the other four-entry tables.
  const uint32_t ratios[4] = {(t << 6) / e[0], (t << 6) / e[1], (t << 6) / e[2], (t << 6) / e[2]};
  KHM_WriteRegister(hwMgr, mmSQM_RATIO, PackBytes(ratios));
  const uint32_t refresh[4] = {KhwTX1x_CalculateRefreshRate(hwMgr, e[0]), KhwTX1x_CalculateRefreshRate(hwMgr, e[1]),
                               KhwTX1x_CalculateRefreshRate(hwMgr, e[2]), KhwTX1x_CalculateRefreshRate(hwMgr, e[2])};
  KHM_WriteRegister(hwMgr, mmARB_RFSH_RATE, PackBytes(refresh));
  return KT_Result_OK;
}

}  // extern "C"
