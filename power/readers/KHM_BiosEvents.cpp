/*
 * Reads and acknowledges BIOS scratch registers 6, 2 and 0 through KHM register access, and
 * unpacks their bits into a zeroed event record. It also sets or clears the library flag in
 * scratch 2 and reads its code byte.
 */
#include "power/readers/KHM_BiosEvents.h"

#include "power/core/KHM_RegisterAccess.h"

namespace {

// Scratch 6 is cleared by writing back its value without these bits, and scratch 2 the same way
// without bit 28.
constexpr uint32_t kScratch6Acknowledge = 0x50000400;  // bits 10, 28, 30
constexpr uint32_t kBit28 = 1u << 28;
constexpr uint32_t kLibraryFlag = 1u << 29;

uint8_t Bit(uint32_t value, int bit) { return static_cast<uint8_t>(value >> bit & 1u); }

// Bits 29-31 of scratch 0: 1, 2, 3 give 0, 1, 2; anything else 0.
uint32_t Scratch0Code(uint32_t code) { return code >= 1 && code <= 3 ? code - 1 : 0; }

}  // namespace

extern "C" {

KT_Result KhwTX10_GetBiosEventInfo(KHM_HwMgr* hwMgr, KHM_BiosEventInfo* info) {
  KECI_ZeroMemory(hwMgr->pKECI, info, sizeof *info);
  const uint32_t s6 = KHM_ReadRegister(hwMgr, mmBIOS_SCRATCH_6);
  KHM_WriteRegister(hwMgr, mmBIOS_SCRATCH_6, s6 & ~kScratch6Acknowledge);
  const uint32_t s2 = KHM_ReadRegister(hwMgr, mmBIOS_SCRATCH_2);
  KHM_WriteRegister(hwMgr, mmBIOS_SCRATCH_2, s2 & ~kBit28);
  const uint32_t s0 = KHM_ReadRegister(hwMgr, mmBIOS_SCRATCH_0);

  // The top three bits of scratch 0, in the range 0-7.
  const uint32_t code = s0 >> 29;
  info->scratch6Bit10 = Bit(s6, 10);
  info->scratch0Bits26To28 = (s0 >> 26 & 7u) != 0;
  // Bit 28 of scratch 6 is reported only when the code is 1-3; for example s0 = 0x40000000 gives
  // code 2, which passes this test and makes scratch0Code 1.
  info->scratch6Bit28 = code >= 1 && code <= 3 ? Bit(s6, 28) : 0;
  info->scratch0Code = Scratch0Code(code);
  info->scratch2Bit28 = Bit(s2, 28);
  info->scratch2Bits26To27 = (s2 >> 26 & 3u) != 0;
  // Bits 8-15 of the value read before the acknowledge write.
  info->scratch2Code = s2 >> 8 & 0xFFu;
  info->scratch6Bit30 = Bit(s6, 30);
  return KT_Result_OK;
}

KT_Result KhwTX10_WriteBiosEventFlag(KHM_HwMgr* hwMgr, uint8_t flag) {
  const uint32_t s2 = KHM_ReadRegister(hwMgr, mmBIOS_SCRATCH_2);
  KHM_WriteRegister(hwMgr, mmBIOS_SCRATCH_2, flag != 0 ? s2 | kLibraryFlag : s2 & ~kLibraryFlag);
  return KT_Result_OK;
}

uint32_t KhwTX10_ReadBiosEventCode(KHM_HwMgr* hwMgr) { return KHM_ReadRegister(hwMgr, mmBIOS_SCRATCH_2) >> 8 & 0xFFu; }

}  // extern "C"
