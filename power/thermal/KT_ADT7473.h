/* The ADT7473 temperature monitor and fan controller on the board's I2C bus
   (thermal controller type 9): reads the temperature of one of its sensors,
   programs that sensor's limits and alert mask, and reads and drives one of
   its three fans in percent. Temperatures are millidegrees Celsius; the chip
   counts in whole degrees + 64 with quarter degrees beside. Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_ADT7473_H
#define VELMORAN_POWER_THERMAL_KT_ADT7473_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The driver's private data (the manager's pThermalPrivateData). */
typedef struct ADT7473Private {
  uint32_t sensorSelect;     /* 0 or 1: the sensor and limit pair used */
  uint32_t fanSelect;        /* 0, 1 or 2: the PWM output and tachometer used */
  uint8_t savedPWMBehavior;  /* bits 7-5 of the fan's PWM configuration at start */
} ADT7473Private;

/* The selection passes sensor 0 and fan 0. */
KT_Result KT_ADT7473_Initialize(KHM_HwMgr* hwMgr, uint32_t sensorSelect, uint32_t fanSelect);

/* register x 1000 + extended bits x 250 - 64000. */
int32_t ADT7473_ConvertTemperature(uint8_t value, uint8_t extendedBits);
uint32_t ADT7473_ScaleRounded(uint32_t value, uint32_t multiplier, uint32_t divisor);

KT_Result ADT7473_ReadRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t* value);
KT_Result ADT7473_WriteRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t value);
KT_Result ADT7473_ChangeInterruptMask(KHM_HwMgr* hwMgr, uint32_t enable);
KT_Result ADT7473_EnableAlert(KHM_HwMgr* hwMgr);
KT_Result ADT7473_DisableAlert(KHM_HwMgr* hwMgr);
KT_Result ADT7473_AutomaticFanCtrlOn(KHM_HwMgr* hwMgr);
KT_Result ADT7473_AutomaticFanCtrlOff(KHM_HwMgr* hwMgr);

KT_Result TF_ADT7473_InitializeThermalController(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                 KT_Result resultSoFar);
KT_Result TF_ADT7473_SetTemperatureRange(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);
KT_Result TF_ADT7473_EnableAlert(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                 KT_Result resultSoFar);
KT_Result TF_ADT7473_DisableAlert(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                  KT_Result resultSoFar);

KT_Result ADT7473_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature);
KT_Result ADT7473_StopThermalController(KHM_HwMgr* hwMgr);
KT_Result ADT7473_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info);
KT_Result ADT7473_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* percent);
KT_Result ADT7473_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* rpm);
KT_Result ADT7473_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent);
KT_Result ADT7473_SetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t rpm);
KT_Result ADT7473_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr);
KT_Result ADT7473_UninitializeThermalController(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
