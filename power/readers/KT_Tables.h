/* The power-state table (video-BIOS data table 15, or a soft table a caller
   or the registry gives): fetched once per hardware manager, validated so
   that every array, entry and field read lies inside the copy, its platform
   flags, thermal-controller description and the firmware-information limits
   copied into the manager, and one state turned into a KT_PowerState (the
   generic fields here, the clock information through the back end's
   callback). Also the boot-state patch, the response times and the custom
   thermal-policy entries. Plain C. */
#ifndef VELMORAN_POWER_READERS_KT_TABLES_H
#define VELMORAN_POWER_READERS_KT_TABLES_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { KT_QupaTable_Kinetra = 15, KT_KinetraBasicHeaderSize = 37 };

/* Called once per clock-info index of a state, in order. */
typedef KT_Result (*KT_Tables_ClockInfoCallback)(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t clockIndex,
                                                 const uint8_t* clockInfo);

KT_Result KT_Tables_Initialize(KHM_HwMgr* hwMgr, const void* softTable, uint32_t softTableSize);
KT_Result KT_Tables_UnInitialize(KHM_HwMgr* hwMgr);

/* The steps of the initialisation. */
const uint8_t* getKinetraTable(KHM_HwMgr* hwMgr);
KT_Result readKinetraTableFromRegistry(KHM_HwMgr* hwMgr);
KT_Result initKinetraTables(KHM_HwMgr* hwMgr, const uint8_t* table);
/* An ordering test: a lies wholly before b or b wholly before a, by starts
   and ends. */
uint8_t checkForNotOverlap(uint32_t aStart, uint32_t aEnd, uint32_t bStart, uint32_t bEnd);
KT_Result KT_Tables_SetPlatformCaps(KHM_HwMgr* hwMgr, uint32_t platformFlags);
KT_Result KT_Tables_InitThermalController(KHM_HwMgr* hwMgr);
KT_Result KT_Tables_InitPlatformLimits(KHM_HwMgr* hwMgr);

KT_Result KT_Tables_GetNumberOfKinetraTableEntries(KHM_HwMgr* hwMgr, uint32_t* count);
KT_Result KT_Tables_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state,
                                         KT_Tables_ClockInfoCallback callback);
KT_Result initNonClockFields(KHM_HwMgr* hwMgr, KT_PowerState* state, const uint8_t* nonClock);
uint32_t KT_Tables_GetInternalClassification(KHM_HwMgr* hwMgr, uint16_t classification);
KT_Result KT_Tables_GetResponseTimes(KHM_HwMgr* hwMgr, uint32_t* voltageResponseTime,
                                     uint32_t* backBiasResponseTime);
/* Every back end's patchBootState hook: the firmware's default clocks and
   boot VDDC into every performance level of the state. */
KT_Result KT_Tables_PatchBootState(KHM_HwMgr* hwMgr, void* hardwareState);
KT_Result KT_Tables_GetNumberOfCustomThermalPolicyEntry(KHM_HwMgr* hwMgr, uint32_t* count);
KT_Result KT_Tables_GetCustomThermalPolicyEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_CustomThermalPolicyEntry* entry);

#ifdef __cplusplus
}
#endif

#endif
