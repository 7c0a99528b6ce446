/* What the drivers of the chips' own temperature sensors and fan
   controllers (TX20 and TX1x) share: their private record, the register
   field writes, the fan's way back to the mode it had at start, and the
   construction of their two tables. Registers are dword indexes. Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_INTERNALFAN_H
#define VELMORAN_POWER_THERMAL_KT_INTERNALFAN_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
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

/* The drivers' private data (the manager's pThermalPrivateData). */
typedef struct KT_InternalFanPrivate {
  uint8_t defaultMode;     /* 1 while the fan runs in the mode found at start */
  uint32_t savedFanMode;   /* fan-mode bits saved when leaving that mode */
  uint32_t savedFanValue;  /* fan value bits 0-7 saved then */
  const KT_TX20ThermalBackEnd* backEnd; /* TX20 only */
} KT_InternalFanPrivate;

enum {
  KT_InternalFan_ModeShift = 11,
  KT_InternalFan_ModeMask = 0x7u << 11,
  KT_InternalFan_ValueMask = 0xFFu
};

/* Register bits under mask = value << shift, the others kept. */
void KT_InternalFan_WriteField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t mask, uint32_t shift, uint32_t value);
/* Register bits (value >> shift) & mask. */
uint32_t KT_InternalFan_ReadField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t shift, uint32_t mask);
/* The duty in use (bits 9-16 of the status register) in percent of the full
   scale (bits 0-7 of its register), rounded and at most 100; no fan is
   KT_Result_NotSupported, a full scale of 0 KT_Result_Failed. */
KT_Result KT_InternalFan_GetPercent(KHM_HwMgr* hwMgr, uint32_t fullScaleRegister, uint32_t statusRegister,
                                    uint32_t* percent);
/* The 9-bit two's complement value of bits 0-8. */
int32_t KT_InternalFan_SignExtend9(uint32_t field);
/* The private data, or null after the assertion "(NULL != pPrivate)" with
   "Missing private data.". */
KT_InternalFanPrivate* KT_InternalFan_Private(KHM_HwMgr* hwMgr);
/* Back to the mode saved when the fan left its default mode (mode bits
   11-13, then value bits 0-7 of the control register); nothing while it is
   in it. */
KT_Result KT_InternalFan_SetDefaultMode(KHM_HwMgr* hwMgr, uint32_t controlRegister);
/* The set-up both drivers share: the private data, the range table, then
   the start table; on failure nothing stays, with the assertion "(KT_Result_OK
   == result)" and "Could not Initialize Thermal Controller!". */
KT_Result KT_InternalFan_Initialize(KHM_HwMgr* hwMgr, const KHM_MasterTableHeader* startTable,
                                    const KHM_MasterTableHeader* rangeTable, const KT_TX20ThermalBackEnd* backEnd);
/* The clamped range of both chips, 0 to 255000; a maximum below the minimum
   is the assertion "(maxTemperature >= minTemperature)" and false. */
uint8_t KT_InternalFan_Range(const KHM_TemperatureRange* range, uint32_t* lowDegrees, uint32_t* highDegrees);

#ifdef __cplusplus
}
#endif

#endif
