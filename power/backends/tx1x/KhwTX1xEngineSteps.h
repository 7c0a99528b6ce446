/* TX1x engine-clock stepping: the engine PLL settings the chip passes
   through between two engine clocks, in the 20 step registers, so that the
   VCO moves in bounded percentage steps. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XENGINESTEPS_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XENGINESTEPS_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { KhwTX1x_LastEngineStep = 19 };

/* The PLL's VCO frequency (engine clock x total post division) and the
   total post division. */
typedef struct KhwTX1xEngineClockStep {
  uint32_t vco;
  uint32_t postDivider;
} KhwTX1xEngineClockStep;

/* From the BIOS's engine dividers for the clock; their failure is returned. */
KT_Result KhwTX1x_GetEngineClockStep(KHM_HwMgr* hwMgr, uint32_t clock, KhwTX1xEngineClockStep* step);
/* Fails without writing while the reference clock is 0. */
KT_Result KhwTX1x_ProgramEngineClockStep(KHM_HwMgr* hwMgr, uint32_t stepIndex, const KhwTX1xEngineClockStep* step);
/* The walk from one clock to another from firstStep on: post divider first
   where that does not overshoot, then the VCO in steps of the VCO step
   percent, landing through the ending percent. It stops early when a step
   would not move the VCO or only the landing steps still fit below step
   20, and always ends on the target, whose index comes back. */
KT_Result KhwTX1x_ProgramEngineClockStepping(KHM_HwMgr* hwMgr, uint32_t fromClock, uint32_t toClock,
                                             uint32_t firstStep, uint8_t* lastStep);
KT_Result KhwTX1x_ProgramSingleEngineClockStep(KHM_HwMgr* hwMgr, uint32_t clock, uint32_t stepIndex);
/* Clears the valid bit of steps first + 1 to count - 1. */
KT_Result KhwTX1x_DisableEngineClockSteps(KHM_HwMgr* hwMgr, uint32_t first, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
