/* A caller's throttle or CTF callback registered with the host: the
   registration record names the back end's handler with the manager as its
   context, and the callback and its argument wait beside it until the
   handler runs. The TX1x and TX20 back ends keep one per source in their
   private data. Plain C. */
#ifndef VELMORAN_POWER_CORE_KHM_CALLBACKINTERRUPT_H
#define VELMORAN_POWER_CORE_KHM_CALLBACKINTERRUPT_H

#include <stdint.h>

#include "power/core/KECI.h"
#include "power/core/KHM_HwMgr.h"
#include "power/core/KT_Result.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KHM_CallbackInterrupt {
  KECI_InterruptRecord record;
  KHM_InterruptCallback callback;
  void* argument;
} KHM_CallbackInterrupt;

/* Stores callback and argument, sets the record to {handler, hwMgr},
   registers it for the source, then calls handler(hwMgr) once; the
   registration's result. */
KT_Result KHM_RegisterCallbackInterrupt(KHM_HwMgr* hwMgr, KHM_CallbackInterrupt* interrupt, uint32_t source,
                                        KECI_InterruptHandler handler, KHM_InterruptCallback callback,
                                        void* argument);
/* callback(argument); nothing when no callback was given. */
void KHM_InvokeCallback(const KHM_CallbackInterrupt* interrupt);

#ifdef __cplusplus
}
#endif

#endif
