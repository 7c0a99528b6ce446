/* The adapter's identity as the library sees it: the device-ID table that
   turns the maker's device IDs into an ASIC index, the chip family that
   selects a back end, and the hardware revision. Hosts fill KHM_InitInfo
   with it. Plain C. */
#ifndef VELMORAN_POWER_CORE_KHM_ASICIDENTITY_H
#define VELMORAN_POWER_CORE_KHM_ASICIDENTITY_H

#include <stdint.h>

#include "power/core/KECI.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 unless the vendor is the maker's; else the ASIC index of the first row
   of the device-ID table holding the device ID, 0 when none does. */
uint32_t LookupAsicIndex(uint32_t vendorId, uint32_t deviceId);
/* Zeroes the record and fills chipId, chipFamily (6 -> 70, 7-12 -> 71,
   13-15 -> 81, else 0) and hwRevision (by device ID alone). */
void KHM_FillInitInfo(uint32_t vendorId, uint32_t deviceId, KHM_InitInfo* info);

#ifdef __cplusplus
}
#endif

#endif
