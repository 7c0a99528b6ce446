/* TX1x spread spectrum of the engine PLL per profile and of the memory PLL,
   from the BIOS's internal spread-spectrum assignments. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XSPREADSPECTRUM_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XSPREADSPECTRUM_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { mmCG_SPLL_SPREAD_SPECTRUM_LOW = 0x208, mmCG_MPLL_SPREAD_SPECTRUM = 0x20C };
enum { KhwTX1x_LowProfile, KhwTX1x_MediumProfile, KhwTX1x_HighProfile };

uint32_t KhwTX1x_CalculateVCOFrequency(KHM_HwMgr* hwMgr, uint32_t feedbackDivider, uint32_t referenceDivider);
/* The two fields of a spread-spectrum register; false (fields untouched)
   when a divisor would be 0. */
uint8_t KhwTX1x_CalculateSpreadSpectrumFields(KHM_HwMgr* hwMgr, uint32_t vco, uint32_t referenceDivider,
                                              uint32_t percentage, uint32_t rate, uint32_t* highField,
                                              uint32_t* lowField);
/* Off unless the clock, cap 28, the dividers and an assignment are there. */
void KhwTX1x_ProgramEngineSpreadSpectrum(KHM_HwMgr* hwMgr, uint32_t engineClock, uint32_t profile);
void KhwTX1x_ProgramEngineSpreadSpectrumMediumHigh(KHM_HwMgr* hwMgr);
void KhwTX1x_ProgramEngineSpreadSpectrumLow(KHM_HwMgr* hwMgr);
/* From the highest VCO of the memory levels the profiles use; cap 27. */
KT_Result KhwTX1x_ProgramMCLKSpreadSpectrumParameters(KHM_HwMgr* hwMgr);

KT_Result TF_KhwTX1x_EnableEngineSpreadSpectrum(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                KT_Result resultSoFar);
KT_Result TF_KhwTX1x_DisableSpreadSpectrum(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                           KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
