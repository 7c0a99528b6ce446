/*
 * Forwards register reads, writes and masked waits on a hardware manager to its KECI interface,
 * builds index/data accesses from them, and keeps an optional ring of recent writes.
 * KHM_RegAccessInitialize sizes and allocates the ring from a registry value, and
 * KHM_RegAccessUninitialize frees it. Every KHM_WriteRegister, including the index half of each
 * indirect access, records its pair through KHM_LogRegisterWrite. Logging does nothing while the
 * ring is off.
 */
#include "power/core/KHM_RegisterAccess.h"

#include "power/core/KT_Check.h"

namespace {

constexpr const char* kRingSizeKey = "KT_RegisterWriteRingSize";
constexpr uint32_t kLongLived = 2;
constexpr uint32_t kEntryWords = 2;
// Each ring slot holds an index and a value, so a slot is 8 bytes.
constexpr uint32_t kEntryBytes = kEntryWords * sizeof(uint32_t);

bool Valid(KHM_HwMgr* hwMgr) { return kt::Check(hwMgr != nullptr, "(NULL != pHwMgr)", "Invalid Hardware Manager!"); }

void ClearRing(KHM_HwMgr* hwMgr) {
  hwMgr->registerWriteRing = nullptr;
  hwMgr->registerWriteRingSize = 0;
  hwMgr->registerWriteRingPosition = 0;
}

}  // namespace

extern "C" {

uint32_t KHM_ReadRegister(KHM_HwMgr* hwMgr, uint32_t index) {
  if (!Valid(hwMgr)) return 0;
  return KECI_ReadRegister(hwMgr->pKECI, index);
}

void KHM_WriteRegister(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value) {
  if (!Valid(hwMgr)) return;
  KECI_WriteRegister(hwMgr->pKECI, index, value);
  // The pair is logged only after the write has been issued to the hardware.
  KHM_LogRegisterWrite(hwMgr, index, value);
}

void KHM_WaitOnRegister(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value, uint32_t mask) {
  if (!Valid(hwMgr)) return;
  // The arguments go on to KECI in mask-then-value order, the reverse of this function's own
  // order.
  KECI_WaitOnRegister(hwMgr->pKECI, index, mask, value);
}

void KHM_WaitForRegisterUnequal(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value, uint32_t mask) {
  if (!Valid(hwMgr)) return;
  KECI_WaitForRegisterUnequal(hwMgr->pKECI, index, mask, value);
}

uint32_t KHM_ReadIndirectRegister(KHM_HwMgr* hwMgr, uint32_t indexRegister, uint32_t index) {
  // This write goes through the index register, so it lands in the ring; the data read that
  // follows does not.
  KHM_WriteRegister(hwMgr, indexRegister, index);
  return KHM_ReadRegister(hwMgr, indexRegister + 1);
}

void KHM_WriteIndirectRegister(KHM_HwMgr* hwMgr, uint32_t indexRegister, uint32_t index, uint32_t value) {
  KHM_WriteRegister(hwMgr, indexRegister, index);
  KHM_WriteRegister(hwMgr, indexRegister + 1, value);
}

void KHM_WaitOnIndirectRegister(KHM_HwMgr* hwMgr, uint32_t indexRegister, uint32_t index, uint32_t value,
                                uint32_t mask) {
  KHM_WriteRegister(hwMgr, indexRegister, index);
  KHM_WaitOnRegister(hwMgr, indexRegister + 1, value, mask);
}

void KHM_WaitForIndirectRegisterUnequal(KHM_HwMgr* hwMgr, uint32_t indexRegister, uint32_t index, uint32_t value,
                                        uint32_t mask) {
  KHM_WriteRegister(hwMgr, indexRegister, index);
  KHM_WaitForRegisterUnequal(hwMgr, indexRegister + 1, value, mask);
}

void KHM_LogRegisterWrite(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value) {
  if (!Valid(hwMgr)) return;
  if (hwMgr->registerWriteRing == nullptr || hwMgr->registerWriteRingSize == 0) return;
  // The position moves before the store. From a fresh ring of size 4, writes land in slots 1, 2, 3
  // and then 0, so the slot at the position always holds the newest write.
  hwMgr->registerWriteRingPosition = (hwMgr->registerWriteRingPosition + 1) % hwMgr->registerWriteRingSize;
  uint32_t* entry = hwMgr->registerWriteRing + kEntryWords * hwMgr->registerWriteRingPosition;
  entry[0] = index;
  entry[1] = value;
}

KT_Result KHM_RegAccessInitialize(KHM_HwMgr* hwMgr) {
  if (!Valid(hwMgr)) return KT_Result_Failed;
  // Clearing first makes every early return below leave the ring off rather than holding stale
  // values.
  ClearRing(hwMgr);
  uint32_t size = 0;
  KECI_ReadRegistry(hwMgr->pKECI, kRingSizeKey, &size, 0);
  if (size == 0) return KT_Result_OK;
  // This keeps size * 8 within 32 bits, so the largest accepted size is UINT32_MAX / 8.
  if (!kt::Warn(size <= UINT32_MAX / kEntryBytes, "(ringSize <= 0x1FFFFFFF)",
                "Register write ring size is too large; the ring stays off.")) {
    return KT_Result_OK;
  }
  void* buffer = KECI_AllocateMemory(hwMgr->pKECI, size * kEntryBytes, kLongLived);
  // The ring stays cleared from above, so logging remains off.
  if (buffer == nullptr) return KT_Result_OutOfMemory;
  hwMgr->registerWriteRing = static_cast<uint32_t*>(buffer);
  hwMgr->registerWriteRingSize = size;
  return KT_Result_OK;
}

KT_Result KHM_RegAccessUninitialize(KHM_HwMgr* hwMgr) {
  if (!Valid(hwMgr)) return KT_Result_Failed;
  KT_Result result = KT_Result_OK;
  if (hwMgr->registerWriteRing != nullptr) result = KECI_ReleaseMemory(hwMgr->pKECI, hwMgr->registerWriteRing);
  // The ring is cleared even when the release failed, and that release result is what is returned.
  ClearRing(hwMgr);
  return result;
}

}  // extern "C"
