/*
 * Shared TX10 helpers that drive registers through KHM_ReadRegister, KHM_WriteRegister,
 * KHM_WaitOnRegister and the DPM field writer. The vertical-blank wait and the CRTC save and
 * restore act on the two displays in kDisplays. The interrupt setup fills records the caller owns,
 * and the eFuse reads run a select, start and done handshake on the RCU registers. Nothing here
 * keeps state between calls.
 */
#include "power/backends/tx10/KhwTX10Helpers.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/backends/tx10/KhwTX10DpmRegisters.h"

namespace {

using kt::Check;

constexpr uint32_t kCrtcEnable = 1;
constexpr uint32_t kVBlank = 1;
constexpr uint32_t kFuseWordMask = 0x1FF;
constexpr uint32_t kFuseWordShift = 4;
constexpr uint32_t kFuseStart = 1u << 2;
constexpr uint32_t kFuseDone = 1u << 7;
constexpr uint32_t kGfxClockForcedOff = 10;
constexpr uint32_t kRlcRequestOn = 2;
constexpr uint32_t kRlcAnswerOn = 0x10;
constexpr uint32_t kRlcAnswerMask = 0xF0;
constexpr uint32_t kGrbmPowerOn = 1;

struct Display {
  uint32_t control;
  uint32_t status;
};
constexpr Display kDisplays[] = {{mmD1CRTC_CONTROL, mmD1CRTC_STATUS}, {mmD2CRTC_CONTROL, mmD2CRTC_STATUS}};

void ClearHandler(KECI_InterruptRecord& record) { record.words[0] = record.words[1] = 0; }

}  // namespace

extern "C" {

void KhwTX10_DisplayBlock_WaitForVBlank(KHM_HwMgr* hwMgr, uint32_t controllerMask) {
  if (!Check(controllerMask <= 3, "controllerMask >= 0 && controllerMask <= 3", "Bad controller mask.")) return;
  // Disabled displays are skipped and the first enabled one ends the loop. A mask of 3 with
  // display 1 disabled waits on display 2, and a mask of 0, or one with no enabled display,
  // returns without waiting.
  for (uint32_t i = 0; i < 2; ++i) {
    if ((controllerMask & (1u << i)) == 0) continue;
    if ((KHM_ReadRegister(hwMgr, kDisplays[i].control) & kCrtcEnable) == 0) continue;
    // Waiting for the blank bit to clear first keeps a call made during a blank from returning at
    // once.
    KHM_WaitOnRegister(hwMgr, kDisplays[i].status, 0, kVBlank);
    KHM_WaitOnRegister(hwMgr, kDisplays[i].status, kVBlank, kVBlank);
    return;
  }
}

void KhwTX10_DisplayBlock_SaveRegisters(KHM_HwMgr* hwMgr, uint32_t saved[2]) {
  saved[0] = KHM_ReadRegister(hwMgr, mmD1CRTC_CONTROL);
  saved[1] = KHM_ReadRegister(hwMgr, mmD2CRTC_CONTROL);
}

void KhwTX10_DisplayBlock_RestoreRegisters(KHM_HwMgr* hwMgr, const uint32_t saved[2]) {
  KHM_WriteRegister(hwMgr, mmD1CRTC_CONTROL, saved[0]);
  KHM_WriteRegister(hwMgr, mmD2CRTC_CONTROL, saved[1]);
}

void KhwTX10_DisplayBlock_SetCrtcControlBit24(KHM_HwMgr* hwMgr) {
  KhwTX10_WriteRegisterField(hwMgr, mmD1CRTC_CONTROL, 24, 1, 1);
  KhwTX10_WriteRegisterField(hwMgr, mmD2CRTC_CONTROL, 24, 1, 1);
}

KT_Result KhwTX10_GFXActivity_SetupInterrupts(KHM_HwMgr* hwMgr, KhwTX10_GFXActivityInterrupts* block) {
  ClearHandler(block->busy);
  KT_Result result = KECI_RegisterInterrupt(hwMgr->pKECI, &block->busy, KhwTX10_GraphicsBusySource, 0);
  if (!Check(result == KT_Result_OK, "result == KT_Result_OK", "Failed to register graphics busy interrupt.")) {
    return result;
  }
  ClearHandler(block->idle);
  result = KECI_RegisterInterrupt(hwMgr->pKECI, &block->idle, KhwTX10_GraphicsIdleSource, 0);
  if (!Check(result == KT_Result_OK, "result == KT_Result_OK", "Failed to register graphics idle interrupt.")) {
    // Undoing the busy registration leaves neither interrupt registered on failure; the result of
    // that unregister call is not checked.
    KECI_UnregisterInterrupt(hwMgr->pKECI, &block->busy, KhwTX10_GraphicsBusySource);
    return result;
  }
  return KT_Result_OK;
}

KT_Result KhwTX10_GFXActivity_CleanupInterrupts(KHM_HwMgr* hwMgr, KhwTX10_GFXActivityInterrupts* block) {
  // The Check results are ignored, so the idle record is unregistered even when the busy one
  // fails.
  Check(KECI_UnregisterInterrupt(hwMgr->pKECI, &block->busy, KhwTX10_GraphicsBusySource) == KT_Result_OK,
        "(KT_Result_OK == result)", "Failed to unregister graphics busy interrupt.");
  Check(KECI_UnregisterInterrupt(hwMgr->pKECI, &block->idle, KhwTX10_GraphicsIdleSource) == KT_Result_OK,
        "(KT_Result_OK == result)", "Failed to unregister graphics idle interrupt.");
  return KT_Result_OK;
}

KT_Result KhwTX10EFuse_ReadSpareEFuseWord(KHM_HwMgr* hwMgr, uint32_t word, uint32_t* value) {
  // Only the low 9 bits of word are used, shifted to bit 4. Word 5 gives select 0x50 and a start
  // write of 0x54, and word 0x205 selects the same as word 5.
  const uint32_t select = (word & kFuseWordMask) << kFuseWordShift;
  KHM_WriteRegister(hwMgr, mmRCU_FCTRL, select);
  // The select is written alone first, so it is already in place in the write that adds the start
  // bit.
  KHM_WriteRegister(hwMgr, mmRCU_FCTRL, select | kFuseStart);
  KHM_WaitOnRegister(hwMgr, mmRCU_STATUS, kFuseDone, kFuseDone);
  *value = KHM_ReadRegister(hwMgr, mmRCU_SPARE_EFUSE);
  return KT_Result_OK;
}

KT_Result KhwTX10EFuse_ReadOneSpareEFuse(KHM_HwMgr* hwMgr, uint16_t fuseIndex, uint8_t* bit) {
  if (!Check(fuseIndex >= KHWTX10_FIRST_SPARE_EFUSE && fuseIndex <= KHWTX10_LAST_SPARE_EFUSE,
             "( (fuseIndex >= KHWTX10_FIRST_SPARE_EFUSE) && (fuseIndex <= KHWTX10_LAST_SPARE_EFUSE) )",
             "eFuse Index is out of range!")) {
    return KT_Result_Failed;
  }
  // Fuse 0xA93 gives offset 19, which is bit 3 of word 2; the 384 fuses span words 0 to 47.
  const uint32_t offset = fuseIndex - KHWTX10_FIRST_SPARE_EFUSE;
  uint32_t value = 0;
  const KT_Result result = KhwTX10EFuse_ReadSpareEFuseWord(hwMgr, offset >> 3, &value);
  *bit = static_cast<uint8_t>((value >> (offset & 7)) & 1);
  return result;
}

KT_Result TF_KhwTX10_GFXClockOn(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // The forced-off bit is cleared first. Then the request nibble is set to 2, the answer 0x10 is
  // awaited in bits 4 to 7, and the request is cleared, and only then is the GRBM power nibble set
  // to 1.
  KhwTX10_WriteRegisterField(hwMgr, mmSCLK_PWRMGT_CNTL, kGfxClockForcedOff, 1, 0);
  KhwTX10_WriteRegisterField(hwMgr, mmCG_RLC_REQ_AND_RSP, 0, 4, kRlcRequestOn);
  KHM_WaitOnRegister(hwMgr, mmCG_RLC_REQ_AND_RSP, kRlcAnswerOn, kRlcAnswerMask);
  KhwTX10_WriteRegisterField(hwMgr, mmCG_RLC_REQ_AND_RSP, 0, 4, 0);
  KhwTX10_WriteRegisterField(hwMgr, mmGRBM_PWR_CNTL, 0, 4, kGrbmPowerOn);
  return KT_Result_OK;
}

KT_Result TF_KhwTX10_GFXClockOff(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteRegisterField(hwMgr, mmSCLK_PWRMGT_CNTL, kGfxClockForcedOff, 1, 1);
  return KT_Result_OK;
}

}  // extern "C"
