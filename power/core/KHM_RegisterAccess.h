/* Register access of the back ends: reads, writes and waits by dword index
   through the call-outs, the chip's index/data register pairs in a direct
   form, and an optional ring of the most recent register writes for
   debugging (its size from the key KT_RegisterWriteRingSize, default 0: no
   ring). Every register write of the library goes through KHM_WriteRegister
   and so through the ring. Waits do not pass their outcome on. Plain C. */
#ifndef VELMORAN_POWER_CORE_KHM_REGISTERACCESS_H
#define VELMORAN_POWER_CORE_KHM_REGISTERACCESS_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A null manager reads 0 and writes nothing (each reported). */
uint32_t KHM_ReadRegister(KHM_HwMgr* hwMgr, uint32_t index);
void KHM_WriteRegister(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value);
/* Until (register & mask) == (value & mask), or != for the unequal wait;
   note value before mask. */
void KHM_WaitOnRegister(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value, uint32_t mask);
void KHM_WaitForRegisterUnequal(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value, uint32_t mask);

/* index to indexRegister, then the data register indexRegister + 1. */
uint32_t KHM_ReadIndirectRegister(KHM_HwMgr* hwMgr, uint32_t indexRegister, uint32_t index);
void KHM_WriteIndirectRegister(KHM_HwMgr* hwMgr, uint32_t indexRegister, uint32_t index, uint32_t value);
void KHM_WaitOnIndirectRegister(KHM_HwMgr* hwMgr, uint32_t indexRegister, uint32_t index, uint32_t value,
                                uint32_t mask);
void KHM_WaitForIndirectRegisterUnequal(KHM_HwMgr* hwMgr, uint32_t indexRegister, uint32_t index, uint32_t value,
                                        uint32_t mask);

/* One ring step: position = (position + 1) mod size, then the pair there. */
void KHM_LogRegisterWrite(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value);

/* Sets up the ring from the registry; a size whose byte count does not fit
   32 bits leaves the ring off with a warning. */
KT_Result KHM_RegAccessInitialize(KHM_HwMgr* hwMgr);
KT_Result KHM_RegAccessUninitialize(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
