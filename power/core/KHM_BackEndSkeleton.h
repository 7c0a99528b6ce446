/* The start-up and tear-down every back end shares, and the pieces of its
   power-state handling that do not depend on the chip. A back end gives
   its own steps and its own check texts; the skeleton runs them in one
   order:

     the hardware-manager check, describe, the private record (allocated,
     then zeroed or copied from its start), the tear-down hook, the
     tunables (a failure returns as it is), the build (a failure tears the
     back end down again), install.

   Plain C. */
#ifndef VELMORAN_POWER_CORE_KHM_BACKENDSKELETON_H
#define VELMORAN_POWER_CORE_KHM_BACKENDSKELETON_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KHM_BackEndSkeleton {
  uint32_t privateSize;                   /* the private record's bytes */
  uint32_t privateLifetime;               /* KECI_AllocateMemory's kind */
  const void* privateStart;               /* the record's first contents; null: zeroed through the host */
  KT_Result outOfMemory;                  /* the answer when the record cannot be had */
  void (*describe)(KHM_HwMgr* hwMgr);     /* before the record; may be null */
  KT_Result (*readTunables)(KHM_HwMgr* hwMgr); /* may be null */
  KT_Result (*build)(KHM_HwMgr* hwMgr);
  void (*install)(KHM_HwMgr* hwMgr);
  KT_Result (*uninitialize)(KHM_HwMgr* hwMgr);
} KHM_BackEndSkeleton;

/* A null manager is the assertion "(NULL != pHwMgr)" with "Invalid
   Parameter!" and KT_Result_Failed. */
KT_Result KHM_InitializeBackEnd(KHM_HwMgr* hwMgr, const KHM_BackEndSkeleton* skeleton);

/* Gives the private record back to the host (a failure is the assertion
   `releaseCondition` with "Backend private data memory is not released!")
   and forgets it; without a record nothing is released. KT_Result_OK. */
KT_Result KHM_ReleaseBackEndPrivate(KHM_HwMgr* hwMgr, const char* releaseCondition);

/* Destroys each of the count tables of a back end's private record; one
   that fails is a warning with its own message from failures. */
void KHM_DestroyBackEndTables(KHM_HwMgr* hwMgr, KHM_RuntimeTable* tables, const char* const* failures,
                              uint32_t count);

/* The checked cast of a back end's hardware state: a leading magic other
   than `magic` is the assertion `condition` with "Invalid Powerstate Type!"
   (reported, not refused). The state comes back. */
const void* KHM_CheckPowerStateType(const void* hardwareState, uint32_t magic, const char* condition);

/* A hardware state to be filled from the power-state table: `size` bytes
   zeroed through the host, then the back end's magic in front. */
void KHM_StartHardwareState(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t size, uint32_t magic);

/* The answer of a state comparison from one level's clocks of the first
   against the second: 1 the same, 3 lower, 2 higher, 4 neither. */
uint32_t KHM_PowerStateOrder(uint8_t notAbove, uint8_t notBelow);

/* One level's clocks, for comparing states level by level. */
typedef struct KHM_LevelClocks {
  uint32_t engineClock;
  uint32_t memoryClock;
} KHM_LevelClocks;

/* The comparison of two states whose levels are listed most telling first:
   the first level whose clocks differ decides; all the same is 1. */
uint32_t KHM_ComparePowerStateLevels(const KHM_LevelClocks* first, const KHM_LevelClocks* second, uint32_t levels);

#ifdef __cplusplus
}
#endif

#endif
