/* The dummy back end: runs the library on any chip without touching its
   registers. It reads the power states from the power-state table like a
   real back end, keeps three performance levels per state in memory,
   accepts every operation, and stands in a thermal controller of its own
   with a fixed temperature and a fan that cannot be read or set. Selected by
   the registry key KT_KhmUseDummyBackEnd for any chip family. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_DUMMY_KHWDUMMY_H
#define VELMORAN_POWER_BACKENDS_DUMMY_KHWDUMMY_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { KhwDummy_PerformanceLevels = 3 };

/* The dummy's hardware power state. */
typedef struct KhwDummy_PowerState {
  uint32_t magic; /* KhwDummy_Magic */
  uint32_t memoryClock[KhwDummy_PerformanceLevels];
  uint32_t engineClock[KhwDummy_PerformanceLevels];
  uint32_t vddc[KhwDummy_PerformanceLevels];
} KhwDummy_PowerState;

/* The back end's private data. */
typedef struct KhwDummy_PrivateData {
  uint8_t pcieLanes;
  uint32_t fixedMemoryClock;
  uint8_t fixedMemoryClockValid;
} KhwDummy_PrivateData;

/* Installs the hooks and builds the tables; a failed table build releases
   what was built and returns its failure. */
KT_Result KhwDummy_Initialize(KHM_HwMgr* hwMgr);
KT_Result KhwDummy_UnInitialize(KHM_HwMgr* hwMgr);
/* The thermal set-up used in place of the controller-type table. */
KT_Result KhwDummy_InitializeThermalController(KHM_HwMgr* hwMgr);
/* The fixed memory clock of an integrated chip, from the integrated-system
   information table (data table 30, at least 24 bytes). */
KT_Result KhwDummy_InitSystemInfo_TN20(KHM_HwMgr* hwMgr);
/* What KHM_ConditionalInit installs when a back end has no SMC. */
KT_Result KhwDummy_NotifyHWOfPowerSource(KHM_HwMgr* hwMgr, uint32_t source);

/* The magic is checked (reported, not refused); the pointer comes back. */
KhwDummy_PowerState* cast_DummyPowerState(void* hardwareState);
const KhwDummy_PowerState* cast_const_DummyPowerState(const void* hardwareState);

uint32_t KhwDummy_GetPowerStateSize(KHM_HwMgr* hwMgr);
/* 1 equal, 2 first higher, 3 first lower, 4 not comparable; levels 2, 0, 1. */
uint32_t KhwDummy_ComparePowerStates(KHM_HwMgr* hwMgr, const void* state1, const void* state2);
KT_Result KhwDummy_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state);
/* Clock information of 16 bytes: clock index j fills levels j to 2. */
KT_Result KhwDummy_GetKinetraTableEntryCallBackFunction_TX10ClockInfo(KHM_HwMgr* hwMgr, void* hardwareState,
                                                                      uint32_t clockIndex, const uint8_t* clockInfo);
/* Clock information of 20 bytes: one clock index for all three levels. */
KT_Result KhwDummy_GetKinetraTableEntryCallBackFunction_TN20ClockInfo(KHM_HwMgr* hwMgr, void* hardwareState,
                                                                      uint32_t clockIndex, const uint8_t* clockInfo);
KT_Result KhwDummy_SetPerformanceLevel(KHM_HwMgr* hwMgr, void* state, uint32_t designation, uint32_t levelIndex,
                                       const KHM_PerformanceLevel* level);
KT_Result KhwDummy_GetPerformanceLevel(KHM_HwMgr* hwMgr, const void* state, uint32_t designation,
                                       uint32_t levelIndex, KHM_PerformanceLevel* level);
uint32_t KhwDummy_GetPCIeLaneWidth(KHM_HwMgr* hwMgr);
KT_Result KhwDummy_TF_SetPCIeLaneWidth(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result KhwDummy_TF_SetTemperatureRange(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
