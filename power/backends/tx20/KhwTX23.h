/* The TX23 variant of the TX20 back end (hardware revisions 21 to 40): its
   memory PLL is built like the engine PLL, with its own registers and a
   spread-spectrum pair, it takes SMC firmware image A and it has a
   power-gating bit. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX20_KHWTX23_H
#define VELMORAN_POWER_BACKENDS_TX20_KHWTX23_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/backends/tx20/KhwTX20State.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 32-byte TX23 memory block: words A and B, PLL words 1-3,
   spread-spectrum words 1-2, the clock. A reference clock of 0 is refused. */
KT_Result KhwTX23_PopulateMCLKValue(KHM_HwMgr* hwMgr, uint32_t engineClock, uint32_t memoryClock, uint8_t* out);
void KhwTX23_SaveClockRegisters(KHM_HwMgr* hwMgr);
KT_Result KhwTX23_InitBootState(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state, uint8_t* table);
KT_Result KhwTX23_InitACPIState(KHM_HwMgr* hwMgr, uint8_t* table);
KT_Result KhwTX23_ProgramMemoryTimingParameters(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state);

KT_Result TF_KhwTX23_EnablePowerGating(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTX23_DisablePowerGating(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
