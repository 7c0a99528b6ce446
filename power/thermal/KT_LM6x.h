/* The LM63 and LM64 remote-diode temperature sensors with fan control on the
   board's I2C bus (thermal controller types 1 and 5): one driver, lm6x,
   which reads the remote temperature, programs the remote limits and the
   ALERT mask, and reads and drives the fan by percent and tachometer. The
   two types differ only in the fan-speed description: the LM63's reports no
   RPM. The driver keeps no private data. Temperatures are millidegrees
   Celsius; the chip counts in eighths of a degree. Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_LM6X_H
#define VELMORAN_POWER_THERMAL_KT_LM6X_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

KT_Result KT_LM6x_Initialize(KHM_HwMgr* hwMgr);
KT_Result KT_LM63_Initialize(KHM_HwMgr* hwMgr);
KT_Result KT_LM64_Initialize(KHM_HwMgr* hwMgr);

/* The signed 16-bit (high << 8 | low & 0xE0) x 1000 / 256, toward zero. */
int32_t LM6x_RegistersToTemperature(uint8_t high, uint8_t low);
/* v = t x 256 / 1000 toward zero; high = v >> 8 (rounded down, so that a
   limit below zero reads back as itself), low = v & 0xE0. */
void LM6x_TemperatureToRegisters(int32_t temperature, uint8_t* high, uint8_t* low);
/* 10800000 / (pulses x count); count = high x 256 + (low & 0xFC). Bytes 0xFF,
   0xFF or a count of 0 fail. */
KT_Result LM6x_TachToRPM(uint8_t high, uint8_t low, uint32_t pulses, uint32_t* rpm);

KT_Result LM6x_ReadRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t* value);
KT_Result LM6x_WriteRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t value);
KT_Result LM6x_EnableAlert(KHM_HwMgr* hwMgr);
KT_Result LM6x_DisableAlert(KHM_HwMgr* hwMgr);
KT_Result LM6x_AutomaticFanCtrlOn(KHM_HwMgr* hwMgr);
KT_Result LM6x_AutomaticFanCtrlOff(KHM_HwMgr* hwMgr);

KT_Result LM6x_TF_Initialize(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                             KT_Result resultSoFar);
KT_Result LM6x_TF_SetTemperatureRange(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                      KT_Result resultSoFar);
KT_Result TF_LM6x_EnableAlert(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                              KT_Result resultSoFar);
KT_Result TF_LM6x_DisableAlert(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                               KT_Result resultSoFar);
KT_Result TF_LM6x_RewriteRegisters19And21(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);

KT_Result LM6x_GetTemperature(KHM_HwMgr* hwMgr, int32_t* temperature);
KT_Result LM6x_StopThermalController(KHM_HwMgr* hwMgr);
KT_Result LM6x_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* percent);
KT_Result LM6x_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent);
KT_Result LM6x_GetFanSpeedRPM(KHM_HwMgr* hwMgr, uint32_t* rpm);
KT_Result LM6x_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr);
KT_Result LM63_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info);
KT_Result LM64_GetFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info);

#ifdef __cplusplus
}
#endif

#endif
