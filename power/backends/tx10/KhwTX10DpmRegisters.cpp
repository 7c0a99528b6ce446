/*
 * Bit-field access to the DPM registers by read-modify-write through KHM_ReadRegister and
 * KHM_WriteRegister, with the mask built from a shift and a width.
 */
#include "power/backends/tx10/KhwTX10DpmRegisters.h"

#include "power/core/KHM_RegisterAccess.h"

namespace {

uint32_t FieldMask(uint32_t shift, uint32_t width) {
  // A width of 32 or more gives a full mask without a 32-bit shift, and shift 24 with width 1
  // gives 0x01000000.
  const uint32_t bits = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  return bits << shift;
}

}  // namespace

extern "C" {

void KhwTX10_WriteRegisterField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t shift, uint32_t width, uint32_t value) {
  const uint32_t mask = FieldMask(shift, width);
  const uint32_t read = KHM_ReadRegister(hwMgr, index);
  KHM_WriteRegister(hwMgr, index, (read & ~mask) | ((value << shift) & mask));
}

uint32_t KhwTX10_ReadRegisterField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t shift, uint32_t width) {
  return (KHM_ReadRegister(hwMgr, index) & FieldMask(shift, width)) >> shift;
}

}  // extern "C"
