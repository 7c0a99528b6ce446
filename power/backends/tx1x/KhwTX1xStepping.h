/* TX1x stepping block: the clocks, voltages and flags of the state being
   programmed, which engine step, memory level and voltage step each
   profile uses, and the memory-PLL levels, back-bias bits and memory timing
   the chip switches between. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XSTEPPING_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XSTEPPING_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/backends/tx1x/KhwTX1xState.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  mmRAMCFG = 0x902,
  mmSQM_RATIO = 0x909,
  mmARB_RFSH_RATE = 0x919,
  mmMC_SEQ_RESERVE_M = 0xA25
};

KT_Result KhwTX1x_InitEngineClockSteps(KHM_HwMgr* hwMgr, const KhwTX1xPowerState* state);
/* With platform cap 8 (memory transitions disabled) every profile uses level 2. */
KT_Result KhwTX1x_InitMemoryClockLevels(KHM_HwMgr* hwMgr, const KhwTX1xPowerState* state);
/* With platform cap 6 (voltage transitions disabled) every profile uses step 2. */
KT_Result KhwTX1x_InitVoltageSteps(KHM_HwMgr* hwMgr, const KhwTX1xPowerState* state);

/* A failed divider lookup is reported and writes nothing. */
KT_Result KhwTX1x_ProgramMCLKSteppingEntry(KHM_HwMgr* hwMgr, uint32_t level, uint32_t clock);
KT_Result KhwTX1x_ProgramMCLKSteppingParameters(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_ProgramMCLKSteppingParametersLowestEntry(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_ProgramBackBiasSteppingParameters(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_ProgramBackBiasSteppingParametersLowestEntry(KHM_HwMgr* hwMgr);

uint32_t KhwTX1x_CalculateRefreshRate(KHM_HwMgr* hwMgr, uint32_t engineClock);
/* Memory-clock ratios and refresh rates per profile; an engine clock of 0
   is reported and writes nothing. */
KT_Result KhwTX1x_ProgramMemoryTimingParameters(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
