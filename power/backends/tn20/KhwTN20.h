/* The TN20 back end (chip family 75): the integrated chip in the north
   bridge, on a HyperTransport link to the processor. A state has two
   performance levels (minimum and maximum) of memory clock, engine clock,
   link frequency, VDDC level and link width; the chip's DPM moves the engine
   clock between them. The video BIOS's integrated-system information (data
   table 30) gives the board's clocks, north-bridge voltages and link; an
   optional side-port memory has a clock of its own (KhwTN20SPMemory.h), the
   link settings follow each state (KhwTN20HTLink.h), and the runtime tables
   are in KhwTN20Tables.h. This header is the back end's start-up and its
   hooks; its state lies in KhwTN20State.h. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TN20_KHWTN20_H
#define VELMORAN_POWER_BACKENDS_TN20_KHWTN20_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/backends/tn20/KhwTN20State.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The system information is read to this byte (exclusive). */
enum { KhwTN20_SystemInfoSize = 0x74 };

KT_Result KhwTN20_Initialize(KHM_HwMgr* hwMgr);
/* OK at once without private data. */
KT_Result KhwTN20_UnInitialize(KHM_HwMgr* hwMgr);
KT_Result KhwTN20_GetSystemInfoData(KHM_HwMgr* hwMgr);
void KhwTN20_ReadRegistrySettings(KHM_HwMgr* hwMgr);
void KhwTN20_ReadCGIntGfxMisc2Setting(KHM_HwMgr* hwMgr);
void KhwTN20_SetPlatformCaps(KHM_HwMgr* hwMgr);

KT_Result KhwTN20_GetKinetraTableEntryCallBackFunction(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t clockIndex,
                                                       const uint8_t* clockInfo);
uint32_t KhwTN20_ComparePowerStates(KHM_HwMgr* hwMgr, const void* stateA, const void* stateB);
KT_Result KhwTN20_GetCurrentActivityPercent(KHM_HwMgr* hwMgr, uint32_t* percent);

#ifdef __cplusplus
}
#endif

#endif
