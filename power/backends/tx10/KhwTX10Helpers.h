/* Helpers of the TX10 back end that the TX1x and TN20 back ends share: the
   wait for a display's vertical blank, the graphics busy and idle
   interrupts, the spare eFuses, the display block's CRTC controls around a
   memory-clock change, and the graphics clock gating. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX10_KHWTX10HELPERS_H
#define VELMORAN_POWER_BACKENDS_TX10_KHWTX10HELPERS_H

#include <stdint.h>

#include "power/core/KECI.h"
#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  mmRCU_FCTRL = 0x44,
  mmRCU_STATUS = 0x47,
  mmCC_RCU_CG_STRAPS = 0x4C,
  mmRCU_SPARE_EFUSE = 0x4F,
  mmCG_RLC_REQ_AND_RSP = 0x1F1,
  mmCG_THERMAL_CTRL = 0x1FC,
  mmD1CRTC_CONTROL = 0x1820,
  mmD1CRTC_STATUS = 0x1827,
  mmD2CRTC_CONTROL = 0x1A20,
  mmD2CRTC_STATUS = 0x1A27,
  mmGRBM_PWR_CNTL = 0x2003
};

enum {
  KHWTX10_FIRST_SPARE_EFUSE = 0xA80,
  KHWTX10_LAST_SPARE_EFUSE = 0xBFF,
  KhwTX10_GraphicsBusySource = 0x60000001,
  KhwTX10_GraphicsIdleSource = 0x40
};

/* The graphics busy and idle interrupt registrations. */
typedef struct KhwTX10_GFXActivityInterrupts {
  KECI_InterruptRecord busy;
  KECI_InterruptRecord idle;
} KhwTX10_GFXActivityInterrupts;

/* Mask bit 0 display 1, bit 1 display 2: the first enabled display of the
   mask leaves its vertical blank and enters the next one. */
void KhwTX10_DisplayBlock_WaitForVBlank(KHM_HwMgr* hwMgr, uint32_t controllerMask);
/* The two CRTC controls into / out of saved[0] and saved[1]. */
void KhwTX10_DisplayBlock_SaveRegisters(KHM_HwMgr* hwMgr, uint32_t saved[2]);
void KhwTX10_DisplayBlock_RestoreRegisters(KHM_HwMgr* hwMgr, const uint32_t saved[2]);
void KhwTX10_DisplayBlock_SetCrtcControlBit24(KHM_HwMgr* hwMgr);

/* A failed idle registration unregisters the busy one again. */
KT_Result KhwTX10_GFXActivity_SetupInterrupts(KHM_HwMgr* hwMgr, KhwTX10_GFXActivityInterrupts* block);
/* Always OK; each failed unregistration is reported. */
KT_Result KhwTX10_GFXActivity_CleanupInterrupts(KHM_HwMgr* hwMgr, KhwTX10_GFXActivityInterrupts* block);

KT_Result KhwTX10EFuse_ReadSpareEFuseWord(KHM_HwMgr* hwMgr, uint32_t word, uint32_t* value);
/* Fuses 0xA80-0xBFF: bit (fuse - 0xA80) & 7 of word (fuse - 0xA80) >> 3. */
KT_Result KhwTX10EFuse_ReadOneSpareEFuse(KHM_HwMgr* hwMgr, uint16_t fuseIndex, uint8_t* bit);

/* The graphics clock forced on through the RLC handshake / left to gating. */
KT_Result TF_KhwTX10_GFXClockOn(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                KT_Result resultSoFar);
KT_Result TF_KhwTX10_GFXClockOff(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                 KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
