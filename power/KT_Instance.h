/* The library instance: one record per graphics device, allocated and kept
   by the caller (KT_GetInstanceSize bytes), and the library's entry points
   that start and stop its hardware manager. After a start that returned 1
   the caller tests active before it uses hwMgr: a chip the library does not
   support starts successfully but inactive, without a manager. The entry
   points answer 1 for success and 0 for failure. Plain C. */
#ifndef VELMORAN_POWER_KT_INSTANCE_H
#define VELMORAN_POWER_KT_INSTANCE_H

#include <stdint.h>

#include "power/core/KECI.h"
#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* sizeof(KT_Instance). */
uint32_t KT_GetInstanceSize(void);
/* Starts the instance on the device library's current device; on failure
   the instance is torn down again. context is kept, not used. */
uint8_t KT_Initialize(KT_Instance* instance, uint32_t context);
/* The start itself; a soft table (non-null) replaces the video BIOS's
   power-state table. */
uint8_t KT_Initialize_internal(KT_Instance* instance, uint32_t context, const void* softKinetraTable,
                               uint32_t softKinetraTableSize);
/* Releases the manager; 0 when its uninitialisation or the call-out
   layer's failed (the manager is released all the same). */
uint8_t KT_UnInitialize(KT_Instance* instance);
/* Stops the instance and starts it again with the soft table given and the
   context word of the first start. */
uint8_t KT_ReInitialize(KT_Instance* instance, const void* softKinetraTable, uint32_t softKinetraTableSize);

#ifdef __cplusplus
}
#endif

#endif
