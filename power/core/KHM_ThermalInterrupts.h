/* A caller's thermal interrupts registered with the host: the records carry
   the caller's two words. The TX1x and TX20 back ends register the chip's
   internal high and low thermal interrupts as a pair. Plain C. */
#ifndef VELMORAN_POWER_CORE_KHM_THERMALINTERRUPTS_H
#define VELMORAN_POWER_CORE_KHM_THERMALINTERRUPTS_H

#include "power/core/KECI.h"
#include "power/core/KHM_HwMgr.h"
#include "power/core/KT_Result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The record of a thermal interrupt: the caller's words, no handler. */
KECI_InterruptRecord KHM_ThermalInterruptRecord(const KHM_ThermalInterruptInfo* info);
/* Sets both records from info and registers the high one, then (when that
   held) the low one; the first failure, else the low one's result. */
KT_Result KHM_RegisterInternalThermalInterrupts(KHM_HwMgr* hwMgr, KECI_InterruptRecord* high, KECI_InterruptRecord* low,
                                                const KHM_ThermalInterruptInfo* info);
/* Unregisters both, warning of each that fails; KT_Result_OK. */
KT_Result KHM_UnregisterInternalThermalInterrupts(KHM_HwMgr* hwMgr, KECI_InterruptRecord* high,
                                                  KECI_InterruptRecord* low);

#ifdef __cplusplus
}
#endif

#endif
