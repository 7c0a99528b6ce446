/* The PCI Express link width of the TX10-family chips, through port
   register 0xA2 behind the index/data pair mmPCIE_PORT_INDEX and
   mmPCIE_PORT_DATA: bits 0-2 the requested width code, bits 4-6 the width
   the link runs at, bits 7 and 8 set with a new request. The getter is the
   back ends' getPCIeLaneWidth hook, the table function their lane-width
   table. Plain C. */
#ifndef VELMORAN_POWER_READERS_KT_PCIELANES_H
#define VELMORAN_POWER_READERS_KT_PCIELANES_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { mmPCIE_PORT_INDEX = 0xE, mmPCIE_PORT_DATA = 0xF, ixPCIE_LC_LINK_WIDTH_CNTL = 0xA2 };

/* Indexed by lane count 0-16: set for 1, 2, 4, 8 and 16. */
extern const uint8_t KT_TX10_LanesSupported[17];

uint32_t KT_TX10_GetPCIeLaneWidth(KHM_HwMgr* hwMgr);
KT_Result KT_TX10_SetPCIeLaneWidth(KHM_HwMgr* hwMgr, int32_t lanes);
/* input: the uint32 lane count. */
KT_Result TF_KT_TX10_SetPCIeLaneWidth(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                      KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
