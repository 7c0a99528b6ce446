/* The hardware manager's entry points: every operation a caller performs on
   a started manager. Each checks the manager, then its pointer arguments,
   then (where it calls an optional hook, or one a manager may lack) the
   hook; the first failed check is reported ("Invalid Input!" or "Missing
   Function Pointer!") and the entry point returns its failure value
   without calling anything. Then it calls one hook of the manager, or
   dispatches one of its runtime tables. "hardware state" is the hardware
   member of a KT_PowerState. Plain C. */
#ifndef VELMORAN_POWER_CORE_KHM_ENTRYPOINTS_H
#define VELMORAN_POWER_CORE_KHM_ENTRYPOINTS_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Failure values: 0 */
uint32_t KHM_GetPowerStateSize(KHM_HwMgr* hwMgr);
uint32_t KHM_GetPCIeLaneWidth(KHM_HwMgr* hwMgr);
uint32_t KHM_GetNumberOfKinetraTableEntries(KHM_HwMgr* hwMgr);
uint8_t KHM_IsHardwareReportedCTFActive(KHM_HwMgr* hwMgr);
uint8_t KHM_IsHardwareReportedDCModeActive(KHM_HwMgr* hwMgr);
uint32_t KHM_ReadBiosEventCode(KHM_HwMgr* hwMgr);
/* 5 (not comparable) */
uint32_t KHM_ComparePowerStates(KHM_HwMgr* hwMgr, const void* state1, const void* state2);
/* 1 (blanking needed) */
uint8_t KHM_IsBlankingNeeded(KHM_HwMgr* hwMgr, const void* previousState, const void* newState);
/* null */
const KHM_PlatformDescriptor* KHM_GetPlatformDescriptor(KHM_HwMgr* hwMgr);

/* KT_Result_Failed (a missing hook of the first two: 0) */
KT_Result KHM_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state);
KT_Result KHM_GetBiosEventInfo(KHM_HwMgr* hwMgr, KHM_BiosEventInfo* info);
KT_Result KHM_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature);
/* Levels 0 and (performance levels - 1). */
KT_Result KHM_GetClockInfo(KHM_HwMgr* hwMgr, const void* state, KHM_ClockInfo* clockInfo);
/* Changes only the highest level's engine and memory clocks. */
KT_Result KHM_SetClocks(KHM_HwMgr* hwMgr, void* state, const KHM_Clocks* clocks);
KT_Result KHM_WriteBiosEventFlag(KHM_HwMgr* hwMgr, uint8_t flag);
KT_Result KHM_StopThermalController(KHM_HwMgr* hwMgr);
KT_Result KHM_RegisterThermalInterrupt(KHM_HwMgr* hwMgr, const KHM_ThermalInterruptInfo* info);
KT_Result KHM_UnregisterThermalInterrupt(KHM_HwMgr* hwMgr);
KT_Result KHM_SetAsicBlockGating(KHM_HwMgr* hwMgr, uint32_t block, uint32_t gate);
/* A flag, but its failure value is 2. */
uint8_t KHM_IsSafeForAsicBlock(KHM_HwMgr* hwMgr, const void* state, uint32_t block);
KT_Result KHM_SetupAsic(KHM_HwMgr* hwMgr);
KT_Result KHM_PowerDownAsic(KHM_HwMgr* hwMgr);
KT_Result KHM_SetPowerState(KHM_HwMgr* hwMgr, const void* currentState, const void* newState);
/* The deferrable table, or the set-power-state table when it has none. */
KT_Result KHM_SetPowerStateDeferrable(KHM_HwMgr* hwMgr, const void* currentState, const void* newState);
/* The reset table, or the set-power-state table when it has none. */
KT_Result KHM_ResetAsic(KHM_HwMgr* hwMgr, const void* currentState, const void* bootState);
KT_Result KHM_SetTemperatureRange(KHM_HwMgr* hwMgr, const KHM_TemperatureRange* range);
KT_Result KHM_StartThermalController(KHM_HwMgr* hwMgr, const KHM_TemperatureRange* range);
KT_Result KHM_SetPCIeLaneWidth(KHM_HwMgr* hwMgr, uint32_t lanes);
KT_Result KHM_EnableDynamicStateManagement(KHM_HwMgr* hwMgr, const void* state);
KT_Result KHM_DisableDynamicStateManagement(KHM_HwMgr* hwMgr, const void* state);
KT_Result KHM_RestrictPerformanceLevels(KHM_HwMgr* hwMgr, uint32_t levels);
KT_Result KHM_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info);
KT_Result KHM_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* speed);
KT_Result KHM_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* speed);
KT_Result KHM_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent);
KT_Result KHM_SetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t rpm);
KT_Result KHM_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr);
KT_Result KHM_Test_GetKinetraTable(KHM_HwMgr* hwMgr, const void** tableAddress, uint32_t* tableLength);
KT_Result KHM_EnableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source);
KT_Result KHM_DisableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source);
/* The back end calls callback(argument) once right after the registration
   and again whenever the host raises the source. */
KT_Result KHM_RegisterExternalThrottleInterrupt(KHM_HwMgr* hwMgr, KHM_InterruptCallback callback, void* argument);
KT_Result KHM_UnregisterExternalThrottleInterrupt(KHM_HwMgr* hwMgr);
KT_Result KHM_RegisterCTFInterrupt(KHM_HwMgr* hwMgr, KHM_InterruptCallback callback, void* argument);
KT_Result KHM_UnregisterCTFInterrupt(KHM_HwMgr* hwMgr);
KT_Result KHM_DisplayConfigurationChanged(KHM_HwMgr* hwMgr);
/* OK without a call when the chip has no SMC (cap 31). */
KT_Result KHM_NotifyHWOfPowerSource(KHM_HwMgr* hwMgr, uint32_t source);
KT_Result KHM_GetNumberOfCustomThermalPolicyEntry(KHM_HwMgr* hwMgr, uint32_t* count);
KT_Result KHM_GetCustomThermalPolicyEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_CustomThermalPolicyEntry* entry);

/* KT_Result_BadInput */
KT_Result KHM_SetPerformanceLevel(KHM_HwMgr* hwMgr, void* state, uint32_t designation, uint32_t levelIndex,
                                  const KHM_PerformanceLevel* level);
/* Zeroes the level before the hook fills it. */
KT_Result KHM_GetPerformanceLevel(KHM_HwMgr* hwMgr, const void* state, uint32_t designation, uint32_t levelIndex,
                                  KHM_PerformanceLevel* level);
KT_Result KHM_GetCurrentActivityPercent(KHM_HwMgr* hwMgr, uint32_t* percent);
KT_Result KHM_GetCurrentPerformanceSettings(KHM_HwMgr* hwMgr, const void* state, KHM_PerformanceLevel* level,
                                            uint32_t* designation, uint32_t* levelIndex);
KT_Result KHM_GetBusParameters(KHM_HwMgr* hwMgr, KHM_BusParameters* parameters);
KT_Result KHM_CheckStatesEqual(KHM_HwMgr* hwMgr, const void* stateA, const void* stateB, uint8_t* equal);

/* Hooks for back ends without a thermal controller: OK, nothing done. */
KT_Result KHM_RegisterThermalInterruptNoOp(KHM_HwMgr* hwMgr, const KHM_ThermalInterruptInfo* info);
KT_Result KHM_UnregisterThermalInterruptNoOp(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
