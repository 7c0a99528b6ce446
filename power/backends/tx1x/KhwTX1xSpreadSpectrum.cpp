/*
 * Programs spread spectrum for the engine PLL of each profile and for the memory PLL. Each path
 * first clears the register's enable, then rebuilds the VCO from the BIOS dividers and asks the
 * BIOS for a spread assignment at that VCO. It then writes the two computed fields and sets the
 * enable; any missing piece leaves the spread off. The clocks come from the stepping block that
 * the stepping init filled. The global engine enable bit is set and cleared separately by the two
 * table functions at the end.
 */
#include "power/backends/tx1x/KhwTX1xSpreadSpectrum.h"

#include <initializer_list>

#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/backends/tx1x/KhwTX1xState.h"

namespace {

constexpr uint32_t kCapMemorySS = 27;
constexpr uint32_t kCapEngineSS = 28;
constexpr uint32_t kEngineSSEnableBit = 21;

bool Cap(KHM_HwMgr* hwMgr, uint32_t cap) { return KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, cap) != 0; }

// This only warns: a mode other than down spread is still programmed.
void WarnUnlessDown(const KT_QupaCtrl_SSInfo& info) {
  kt::Warn(info.spreadSpectrumMode == KT_QupaCtrl_SpreadSpectrumMode_Down,
           "(ssInfo.spreadSpectrumMode == KT_QupaCtrl_SpreadSpectrumMode_Down)",
           "Spread spectrum mode not supported by TX1x");
}

// Fields and enable of one spread-spectrum register; nothing when a divisor
// would be 0.
void Enable(KHM_HwMgr* hwMgr, uint32_t index, uint32_t vco, uint32_t referenceDivider, const KT_QupaCtrl_SSInfo& info) {
  uint32_t high = 0;
  uint32_t low = 0;
  if (KhwTX1x_CalculateSpreadSpectrumFields(hwMgr, vco, referenceDivider, info.spreadSpectrumPercentage,
                                            info.spreadSpectrumRate, &high, &low) == 0) {
    return;
  }
  // The enable bit at bit 0 is written last, after both fields.
  KhwTX10_WriteRegisterField(hwMgr, index, 11, 11, high);
  KhwTX10_WriteRegisterField(hwMgr, index, 3, 8, low);
  KhwTX10_WriteRegisterField(hwMgr, index, 0, 1, 1);
}

}  // namespace

extern "C" {

uint32_t KhwTX1x_CalculateVCOFrequency(KHM_HwMgr* hwMgr, uint32_t feedbackDivider, uint32_t referenceDivider) {
  const KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  // The feedback divider's lowest bit is dropped before the shift. Feedback 81, shift 1, reference
  // clock 2700 and reference divider 1 give (80 << 1) * 2700 / 2 = 216000.
  return ((feedbackDivider & ~1u) << data->feedbackDividerShift) * data->referenceClock / (referenceDivider + 1);
}

uint8_t KhwTX1x_CalculateSpreadSpectrumFields(KHM_HwMgr* hwMgr, uint32_t vco, uint32_t referenceDivider,
                                              uint32_t percentage, uint32_t rate, uint32_t* highField,
                                              uint32_t* lowField) {
  const uint32_t shift = KhwTX1x_Private(hwMgr)->feedbackDividerShift;
  const uint32_t fref = KhwTX1x_Private(hwMgr)->referenceClock / (referenceDivider + 1);
  // scale is 0 whenever vco * 10 is below 4096 >> shift, and the check after it catches that.
  const uint32_t scale = ((vco * 10) / (4096u >> shift)) * 5375;
  if (fref == 0 || rate == 0 || scale == 0) return 0;
  // Integer VCO-to-reference ratio, squared below. Continuing the example with fref 1350,
  // percentage 50 and rate 30: scale = 1054 * 5375 = 5665250, ratio = 160, high = 25600 * 1500 * 4
  // / 5665250 = 27, low = (13500 / 60 - 1) >> 2 = 56.
  const uint32_t ratio = vco / fref;
  *highField = (ratio * ratio * (percentage * rate) * 4) / scale;
  *lowField = ((fref * 10) / (rate * 2) - 1) >> 2;
  return 1;
}

void KhwTX1x_ProgramEngineSpreadSpectrum(KHM_HwMgr* hwMgr, uint32_t engineClock, uint32_t profile) {
  // There is one register per profile, so low, medium and high are 0x208 to 0x20A. The enable is
  // cleared before any early return, so every failed path leaves this profile's spread off.
  const uint32_t index = mmCG_SPLL_SPREAD_SPECTRUM_LOW + profile;
  KhwTX10_WriteRegisterField(hwMgr, index, 0, 1, 0);
  KT_QupaCtrl_Dividers dividers{};
  if (engineClock == 0 || !Cap(hwMgr, kCapEngineSS) ||
      KT_QupaCtrl_GetEngineClockDividers(hwMgr, engineClock, &dividers) != KT_Result_OK) {
    return;
  }
  const uint32_t vco = KhwTX1x_CalculateVCOFrequency(hwMgr, dividers.pllFeedbackDivider, dividers.pllReferenceDivider);
  KT_QupaCtrl_SSInfo info{};
  // The assignment is looked up by the VCO, not by the engine clock.
  if (KT_AsicInternalSS_GetEngineClockSSAssignment(hwMgr, vco, &info) != KT_Result_OK) return;
  WarnUnlessDown(info);
  Enable(hwMgr, index, vco, dividers.pllReferenceDivider, info);
}

void KhwTX1x_ProgramEngineSpreadSpectrumMediumHigh(KHM_HwMgr* hwMgr) {
  const uint32_t* clocks = KhwTX1x_Private(hwMgr)->stepping.engineClocks;
  // Index 2 of engineClocks is the high level and 1 the medium, as KhwTX1x_InitEngineClockSteps
  // fills them.
  KhwTX1x_ProgramEngineSpreadSpectrum(hwMgr, clocks[2], KhwTX1x_HighProfile);
  KhwTX1x_ProgramEngineSpreadSpectrum(hwMgr, clocks[1], KhwTX1x_MediumProfile);
}

void KhwTX1x_ProgramEngineSpreadSpectrumLow(KHM_HwMgr* hwMgr) {
  KhwTX1x_ProgramEngineSpreadSpectrum(hwMgr, KhwTX1x_Private(hwMgr)->stepping.engineClocks[0], KhwTX1x_LowProfile);
}

KT_Result KhwTX1x_ProgramMCLKSpreadSpectrumParameters(KHM_HwMgr* hwMgr) {
  KT_QupaCtrl_Dividers best{};
  uint32_t bestVco = 0;
  KhwTX10_WriteRegisterField(hwMgr, mmCG_MPLL_SPREAD_SPECTRUM, 0, 1, 0);
  if (!Cap(hwMgr, kCapMemorySS)) return KT_Result_OK;
  const KhwTX1xStepping& stepping = KhwTX1x_Private(hwMgr)->stepping;
  // memoryLevel holds one clock index per profile, and the & 3 keeps it within the four memory
  // clocks. The highest VCO wins, the first one on ties; levels whose dividers fail are skipped.
  for (uint8_t level : stepping.memoryLevel) {
    KT_QupaCtrl_Dividers dividers{};
    if (KT_QupaCtrl_GetMemoryClockDividers(hwMgr, stepping.memoryClocks[level & 3], &dividers) != KT_Result_OK) {
      continue;
    }
    const uint32_t vco =
        KhwTX1x_CalculateVCOFrequency(hwMgr, dividers.pllFeedbackDivider, dividers.pllReferenceDivider);
    if (vco > bestVco) {
      bestVco = vco;
      best = dividers;
    }
  }
  KT_QupaCtrl_SSInfo info{};
  // No usable level or no assignment leaves the memory spread off and still counts as success.
  if (bestVco == 0 || KT_AsicInternalSS_GetMemoryClockSSAssignment(hwMgr, bestVco, &info) != KT_Result_OK) {
    return KT_Result_OK;
  }
  WarnUnlessDown(info);
  Enable(hwMgr, mmCG_MPLL_SPREAD_SPECTRUM, bestVco, best.pllReferenceDivider, info);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_EnableEngineSpreadSpectrum(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // This is the global engine spread enable; each per-profile register carries its own enable, set
  // by the programming above.
  KhwTX10_WriteRegisterField(hwMgr, mmGENERAL_PWRMGT, kEngineSSEnableBit, 1, 1);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_DisableSpreadSpectrum(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Every enable this file sets is cleared again (per profile, global and memory), while the field
  // values stay as they are.
  for (uint32_t profile : {KhwTX1x_LowProfile, KhwTX1x_MediumProfile, KhwTX1x_HighProfile}) {
    KhwTX10_WriteRegisterField(hwMgr, mmCG_SPLL_SPREAD_SPECTRUM_LOW + profile, 0, 1, 0);
  }
  KhwTX10_WriteRegisterField(hwMgr, mmGENERAL_PWRMGT, kEngineSSEnableBit, 1, 0);
  KhwTX10_WriteRegisterField(hwMgr, mmCG_MPLL_SPREAD_SPECTRUM, 0, 1, 0);
  return KT_Result_OK;
}

}  // extern "C"
