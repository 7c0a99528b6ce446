/* The one driver of the chips' own temperature sensors and fan controllers
   (TX20 and TX1x): one design over two register layouts, each chip a row.
   The driver keeps its row in its private record; the chip's file gives
   the row, the start of its fan controller and the decoding of its
   temperature and fan description. Registers are dword indexes. Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_INTERNALFAN_H
#define VELMORAN_POWER_THERMAL_KT_INTERNALFAN_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/core/KHM_RegisterField.h"
#include "power/core/KHM_Tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the TX20 driver needs of its back end: the SMC's mailbox (the
   response byte; 1 is success) and the reference clock (10 kHz). */
typedef struct KT_TX20ThermalBackEnd {
  uint8_t (*sendMessageToSmc)(KHM_HwMgr* hwMgr, uint8_t message);
  uint32_t (*getReferenceClock)(KHM_HwMgr* hwMgr);
} KT_TX20ThermalBackEnd;

/* A chip's row: its registers and what its design does its own way. */
typedef struct KT_InternalThermalLayout {
  uint32_t thermalControl;            /* the high temperature in `highTemperature` */
  KHM_RegisterField highTemperature;
  uint32_t thermalInterrupt;          /* 8-15 high, 16-23 low, 24-25 alert mask */
  uint32_t fanStatus;                 /* 9-16 the duty in use */
  uint32_t hostDuty;                  /* 0-7 */
  uint32_t fullScale;                 /* 0-7 */
  uint32_t fanControl;                /* 0-7 fan value, 11-13 fan mode */
  /* The static mode is entered only from the default mode, and before the
     host's duty is written (TX1x); else it is always written, after the
     duty (TX20). */
  uint8_t staticOnlyFromDefault;
  const KHM_MasterTableHeader* startTable; /* the chip's start, then range and alert as in the driver */
  KHM_GetTemperatureHook getTemperature;
  KHM_GetFanSpeedInfoHook getFanSpeedInfo;
  KHM_GetValue getFanSpeedRPM;        /* null: the default stays */
  KHM_SetValue setFanSpeedRPM;
} KT_InternalThermalLayout;

/* The drivers' private data (the manager's pThermalPrivateData). */
typedef struct KT_InternalFanPrivate {
  uint8_t defaultMode;     /* 1 while the fan runs in the mode found at start */
  uint32_t savedFanMode;   /* fan-mode bits saved when leaving that mode */
  uint32_t savedFanValue;  /* fan value bits 0-7 saved then */
  const KT_TX20ThermalBackEnd* backEnd; /* TX20 only: re-enabled alerts are told to its SMC */
  const KT_InternalThermalLayout* layout;
} KT_InternalFanPrivate;

enum { KT_InternalFan_FanStaticPercent = 1, KT_InternalFan_AlertsEnabledMessage = 0x16 };

/* The fields of the fan-control register. */
extern const KHM_RegisterField KT_InternalFan_FanMode;
extern const KHM_RegisterField KT_InternalFan_FanValue;

/* Register field writes: one read, one write, the other bits kept. */
void KT_InternalFan_WriteField(KHM_HwMgr* hwMgr, uint32_t index, KHM_RegisterField field, uint32_t value);
uint32_t KT_InternalFan_ReadField(KHM_HwMgr* hwMgr, uint32_t index, KHM_RegisterField field);
/* The 9-bit two's complement value of bits 0-8. */
int32_t KT_InternalFan_SignExtend9(uint32_t field);
/* The private data, or null after the assertion "(NULL != pPrivate)" with
   "Missing private data.". */
KT_InternalFanPrivate* KT_InternalFan_Private(KHM_HwMgr* hwMgr);

/* The set-up: the private data, the range table (disable the alert, set the
   range, enable it), then the row's start table; on failure nothing stays,
   with the assertion "(KT_Result_OK == result)" and "Could not Initialize
   Thermal Controller!". Then the hooks. */
KT_Result KT_InternalFan_Initialize(KHM_HwMgr* hwMgr, const KT_InternalThermalLayout* layout,
                                    const KT_TX20ThermalBackEnd* backEnd);

KT_Result TF_KT_InternalFan_SetTemperatureRange(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                KT_Result resultSoFar);
KT_Result TF_KT_InternalFan_EnableAlert(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KT_InternalFan_DisableAlert(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);

/* The clamped range, 0 to 255000, in whole degrees into both thresholds and
   the high temperature; a maximum below the minimum is the assertion
   "(maxTemperature >= minTemperature)" and bad input. */
KT_Result KT_InternalFan_SetTemperatureRange(KHM_HwMgr* hwMgr, const KHM_TemperatureRange* range);
/* Clears the alert mask; a TX20 then tells its SMC (message 0x16) and
   fails when the SMC does not answer 1. */
KT_Result KT_InternalFan_EnableAlert(KHM_HwMgr* hwMgr);
KT_Result KT_InternalFan_DisableAlert(KHM_HwMgr* hwMgr);
/* Back to the mode saved when the fan left its default mode (mode bits
   11-13, then value bits 0-7 of the control register); nothing while it is
   in it. */
KT_Result KT_InternalFan_SetDefaultMode(KHM_HwMgr* hwMgr);
/* A static mode of the host's, mode bits 11-13, the fan value cleared; the
   mode found at start is saved when leaving it. */
KT_Result KT_InternalFan_SetStaticMode(KHM_HwMgr* hwMgr, uint32_t mode);
KT_Result KT_InternalFan_StopThermalController(KHM_HwMgr* hwMgr);
/* The duty in use in percent of the full scale, rounded and at most 100;
   no fan is KT_Result_NotSupported, a full scale of 0 KT_Result_Failed. */
KT_Result KT_InternalFan_GetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t* percent);
/* The host's duty for the percent, in the static percent mode. */
KT_Result KT_InternalFan_SetFanSpeedPercent(KHM_HwMgr* hwMgr, uint32_t percent);
KT_Result KT_InternalFan_ResetFanSpeedToDefault(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
