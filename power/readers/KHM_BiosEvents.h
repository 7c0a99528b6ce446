/* The BIOS-event hooks the discrete and integrated back ends install
   (getBiosEventInfo, writeBiosEventFlag, readBiosEventCode): the video BIOS
   and the library talk through BIOS scratch registers 0, 2 and 6. Plain C. */
#ifndef VELMORAN_POWER_READERS_KHM_BIOSEVENTS_H
#define VELMORAN_POWER_READERS_KHM_BIOSEVENTS_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Dword indexes. */
enum {
  mmBIOS_SCRATCH_0 = 0x5C9,
  mmBIOS_SCRATCH_2 = 0x5CB,
  mmBIOS_SCRATCH_6 = 0x5CF
};

/* Reads the pending events into the record and acknowledges them: scratch
   6 bits 10, 28 and 30 and scratch 2 bit 28 are cleared, nothing else. */
KT_Result KhwTX10_GetBiosEventInfo(KHM_HwMgr* hwMgr, KHM_BiosEventInfo* info);
/* Sets (flag non-zero) or clears bit 29 of scratch 2. */
KT_Result KhwTX10_WriteBiosEventFlag(KHM_HwMgr* hwMgr, uint8_t flag);
/* Bits 8-15 of scratch 2. */
uint32_t KhwTX10_ReadBiosEventCode(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
