/* The library's reader of the video BIOS: the voltage regulator's range,
   step and GPIO control (data table 32), PLL dividers, clock and voltage
   settings and memory timings through command tables (10, 11, 58, 60, 63,
   67), the reference clock (data table 4), leakage-dependent voltages (data
   table 31) and spread spectrum (data table 26). Every data table is copied
   afresh through the call-outs and released before the function returns;
   every command table runs on a zeroed 16-byte parameter block. Walks over
   a table never read past its copy. Plain C. */
#ifndef VELMORAN_POWER_READERS_KT_QUPACTRL_H
#define VELMORAN_POWER_READERS_KT_QUPACTRL_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KT_QupaTable_FirmwareInfo = 4,
  KT_QupaTable_AsicInternalSS = 26,
  KT_QupaTable_AsicProfiling = 31,
  KT_QupaTable_VoltageObjectInfo = 32,
  KT_QupaCmd_SetEngineClock = 10,
  KT_QupaCmd_SetMemoryClock = 11,
  KT_QupaCmd_PowerConnectorDetection = 58,
  KT_QupaCmd_ComputeMemoryEnginePLL = 60,
  KT_QupaCmd_DynamicMemorySettings = 63,
  KT_QupaCmd_SetVoltage = 67
};

enum { KT_QupaCtrl_SetClockFreqMask = 0x00FFFFFF, KT_QupaCtrl_DefaultReferenceClock = 2700 };

typedef struct KT_QupaCtrl_Dividers {
  uint32_t pllPostDivider;
  uint32_t pllFeedbackDivider;
  uint32_t pllReferenceDivider;
  uint32_t oddFeedbackDivider;
} KT_QupaCtrl_Dividers;

typedef struct KT_QupaCtrl_DividersExt {
  uint32_t pllPostDivider;
  uint32_t pllFeedbackDivider;
  uint32_t pllReferenceDivider;
  uint32_t postDividerEnabled; /* bit 24 of the clock word the BIOS returns */
  uint32_t resultFlag25;       /* bit 25 */
} KT_QupaCtrl_DividersExt;

enum { KT_QupaCtrl_SpreadSpectrumMode_Down = 0, KT_QupaCtrl_SpreadSpectrumMode_Center = 1 };

typedef struct KT_QupaCtrl_SSInfo {
  uint32_t spreadSpectrumPercentage;
  uint32_t spreadSpectrumRate;
  uint32_t spreadSpectrumMode;
} KT_QupaCtrl_SSInfo;

/* Voltage object information (data table 32). An object lies wholly inside
   the table (0x1A bytes and its entries) or ends the walk. */
const uint8_t* KT_QupaCtrl_FindVoltageObject(const void* table, uint8_t voltageType);
uint8_t KT_QupaCtrl_IsVoltageControlledByGPIO(KHM_HwMgr* hwMgr, uint8_t voltageType);
/* An object with no entries has its base level as maximum. */
KT_Result KT_QupaCtrl_GetMaximumVoltage(KHM_HwMgr* hwMgr, uint8_t voltageType, uint32_t* millivolts);
KT_Result KT_QupaCtrl_GetMinimumVoltage(KHM_HwMgr* hwMgr, uint8_t voltageType, uint32_t* millivolts);
KT_Result KT_QupaCtrl_GetVoltageStep(KHM_HwMgr* hwMgr, uint8_t voltageType, uint32_t* millivolts);
/* Clamped to [minimum, maximum], rounded down to a whole step above the
   minimum; with a step of 0 only clamped. */
KT_Result KT_QupaCtrl_RoundVoltageToStep(KHM_HwMgr* hwMgr, uint8_t voltageType, uint32_t millivolts,
                                         uint32_t* result);

/* Command tables. */
KT_Result KT_QupaCtrl_SetVoltage(KECI_Handle handle, uint16_t level, uint8_t voltageType);
KT_Result KT_QupaCtrl_GetVoltageGPIOSettings(KECI_Handle handle, uint16_t level, uint8_t voltageType,
                                             uint32_t* gpioValue, uint32_t* gpioMask);
/* A clock with any of bits 24-31 set is refused without running anything. */
KT_Result KT_QupaCtrl_SetEngineClock(KHM_HwMgr* hwMgr, uint32_t engineClock);
KT_Result KT_QupaCtrl_SetMemoryClock(KHM_HwMgr* hwMgr, uint32_t memoryClock);
/* Action 1 memory PLL, 2 engine PLL; out untouched on failure. */
KT_Result KT_QupaCtrl_ComputeClockDividers(KHM_HwMgr* hwMgr, uint32_t clock, uint8_t action,
                                           KT_QupaCtrl_Dividers* dividers);
KT_Result KT_QupaCtrl_GetMemoryClockDividers(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_Dividers* dividers);
KT_Result KT_QupaCtrl_GetEngineClockDividers(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_Dividers* dividers);
KT_Result KT_QupaCtrl_ComputeClockDividersExt(KHM_HwMgr* hwMgr, uint32_t clock, uint8_t action,
                                              KT_QupaCtrl_DividersExt* dividers);
KT_Result KT_QupaCtrl_GetMemoryClockDividersExt(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_DividersExt* dividers);
KT_Result KT_QupaCtrl_GetEngineClockDividersExt(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_DividersExt* dividers);
KT_Result KT_QupaCtrl_GetClockDividersExtAction3(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_DividersExt* dividers);
/* Run nothing and write nothing: the record keeps what it held. */
KT_Result KT_QupaCtrl_ComputeClockDividersNoOp(KHM_HwMgr* hwMgr, uint32_t clock, uint8_t action,
                                               KT_QupaCtrl_DividersExt* dividers);
KT_Result KT_QupaCtrl_GetMemoryClockDividersNoOp(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_DividersExt* dividers);
KT_Result KT_QupaCtrl_DynamicMemorySettings(KHM_HwMgr* hwMgr, uint32_t engineClock);
KT_Result KT_QupaCtrl_DynamicMemorySettingsWithMemoryClock(KHM_HwMgr* hwMgr, uint32_t engineClock,
                                                           uint32_t memoryClock);
/* 10 kHz units; 2700 when the firmware table is missing or too short for
   its field, 0 when the field is 0. */
uint32_t KT_QupaCtrl_GetReferenceClock(KHM_HwMgr* hwMgr);
/* Caps 17, 18, 19 from bits 7, 6, 5 of the answer (set, never cleared);
   its low four bits become the platform descriptor's power-connector word. */
KT_Result KT_QupaCtrl_DetectPowerConnector(KHM_HwMgr* hwMgr);

/* Leakage-dependent voltage (data table 31). A profile holds at least 0x16
   bytes and no more than the table has left, or ends the walk. */
typedef KT_Result (*KT_VariableVoltage_ReadFuse)(KHM_HwMgr* hwMgr, uint16_t fuseId, uint8_t* bit);
void* KT_VariableVoltage_GetASICProfilingTable(KECI_Handle handle);
const uint8_t* KT_VariableVoltage_FindProfile(const void* table, uint8_t profileId);
KT_Result KT_VariableVoltage_ReadLeakage(KHM_HwMgr* hwMgr, const uint8_t* profile, KT_VariableVoltage_ReadFuse readFuse,
                                         uint32_t* leakage);
KT_Result KT_VariableVoltage_FindVoltage(KHM_HwMgr* hwMgr, const uint8_t* profile, uint32_t leakage,
                                         uint32_t* millivolts);
/* A voltage whose high byte is not 0xFF is millivolts; else its low byte
   names a profile. */
KT_Result KT_VariableVoltage_MapVoltage(KHM_HwMgr* hwMgr, KT_VariableVoltage_ReadFuse readFuse, uint16_t voltage,
                                        uint32_t* millivolts);

/* Spread spectrum (data table 26): clock ID 1 memory, 2 engine. */
void* KT_AsicInternalSS_GetTable(KECI_Handle handle);
KT_Result KT_AsicInternalSS_GetSSAssignment(KHM_HwMgr* hwMgr, uint8_t clockId, uint32_t clock,
                                            KT_QupaCtrl_SSInfo* info);
KT_Result KT_AsicInternalSS_GetEngineClockSSAssignment(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_SSInfo* info);
KT_Result KT_AsicInternalSS_GetMemoryClockSSAssignment(KHM_HwMgr* hwMgr, uint32_t clock, KT_QupaCtrl_SSInfo* info);
uint8_t KT_AsicInternalSS_IsTablePresent(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
