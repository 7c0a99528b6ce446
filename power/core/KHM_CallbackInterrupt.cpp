/*
 * Keeps a caller's callback beside a host interrupt record that is registered with the manager as
 * its handler's context.
 */
#include "power/core/KHM_CallbackInterrupt.h"

extern "C" {

KT_Result KHM_RegisterCallbackInterrupt(KHM_HwMgr* hwMgr, KHM_CallbackInterrupt* interrupt, uint32_t source,
                                        KECI_InterruptHandler handler, KHM_InterruptCallback callback,
                                        void* argument) {
  interrupt->callback = callback;
  interrupt->argument = argument;
  interrupt->record = {{0, 0, 0}, handler, hwMgr};
  const KT_Result result = KECI_RegisterInterrupt(hwMgr->pKECI, &interrupt->record, source, 0);
  // The handler runs once right after registration, whatever the registration answered.
  handler(hwMgr);
  return result;
}

void KHM_InvokeCallback(const KHM_CallbackInterrupt* interrupt) {
  if (interrupt->callback != nullptr) interrupt->callback(interrupt->argument);
}

}  // extern "C"
