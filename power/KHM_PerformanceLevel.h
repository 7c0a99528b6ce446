/* The entry point that sets one performance level of a power state through
   the back end's hook (the boot-state patch uses it). Plain C. */
#ifndef VELMORAN_POWER_KHM_PERFORMANCELEVEL_H
#define VELMORAN_POWER_KHM_PERFORMANCELEVEL_H

#include <stdint.h>

#include "power/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* KT_Result_BadInput for a null manager, state, level or hook (reported),
   else the hook's result. */
KT_Result KHM_SetPerformanceLevel(KHM_HwMgr* hwMgr, void* state, uint32_t designation, uint32_t levelIndex,
                                  const KHM_PerformanceLevel* level);

#ifdef __cplusplus
}
#endif

#endif
