/* The start-up and tear-down of a hardware manager: KHM_Initialize zeroes
   it, binds it to the instance's call-out handle and the chip identity,
   gives it its platform caps from the registry, its power-state table, its
   thermal set-up and its back end (the dummy for any family when
   KT_KhmUseDummyBackEnd is set), and checks it for completeness.
   KHM_Initialize undoes nothing on failure: KHM_UnInitialize takes apart
   whatever was built. Plain C. */
#ifndef VELMORAN_POWER_KHM_STARTUP_H
#define VELMORAN_POWER_KHM_STARTUP_H

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The instance's hwMgr must point at the allocated record. An unknown
   family, or one whose back end is not built, answers
   KT_Result_AsicNotSupported before anything is read. */
KT_Result KHM_Initialize(KT_Instance* instance, const KHM_InitInfo* initInfo);
KT_Result KHM_UnInitialize(KHM_HwMgr* hwMgr);

/* The steps of KHM_Initialize. */
void KHM_InitPlatformCapsFromRegistry(KHM_HwMgr* hwMgr);
void KHM_RebuildDebugTables(KHM_HwMgr* hwMgr);
/* Without the SMC cap, notifyHWOfPowerSource must be empty; it then gets
   the dummy's. */
KT_Result KHM_ConditionalInit(KHM_HwMgr* hwMgr);
/* Every required hook and table list present, and a performance-level
   count. */
KT_Result KHM_VerifyHwMgr(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
