/*
 * Reaches the SMC's memory through an index register, written with a 4-aligned address plus
 * kAddressWrite, and a data register holding big-endian dwords. Firmware sections at or after
 * 0xFFC0 go straight to the vector registers, from SMC_ISR_FFD8 up. Upload zeroes all of memory
 * first, then copies each section, and the load step clears both control bits before it. Start
 * sets bits 0 and 11 of SMC_CNTL, stop clears them, and tx20_IsSmcStarted needs both. Messages use
 * SMC_MSG: the code goes in bits 0-7 and the answer comes back in bits 8-15.
 */
#include "power/backends/tx20/KhwTX20Smc.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_Tables.h"
#include "power/backends/tx20/KhwTX20State.h"
#include "power/backends/tx20/KhwTX20Firmware.h"
#include "power/backends/tx20/KhwTX20Registers.h"

namespace {

using kt::Check;
using namespace tx20;

constexpr uint32_t kAddressWrite = 0x10000;
constexpr uint32_t kControlBit0 = 1u << 0;
constexpr uint32_t kControlBit11 = 1u << 11;
constexpr uint32_t kMessageMask = 0xFF;
constexpr uint32_t kAnswerMask = 0xFF00;
constexpr uint32_t kAnswerShift = 8;
// Used when the tables report a response time of zero or cannot be read.
constexpr uint32_t kDefaultResponseTime = 1000;
// Divides time times reference clock to give the soft-register value.
constexpr uint32_t kResponseDivisor = 1600;
// One past the last vector register's SMC address; a vector section must end at or before it.
constexpr uint32_t kLastVectorEnd = 0x10000;

uint32_t BigEndian(const uint8_t* bytes, uint32_t count) {
  uint32_t word = 0;
  // The first byte becomes the most significant: 12 34 56 78 gives 0x12345678. A count of 0 gives
  // 0.
  for (uint32_t i = 0; i < count; ++i) word = word << 8 | bytes[i];
  return word;
}

void ChangeControl(KHM_HwMgr* hwMgr, uint32_t bit, bool set) {
  const uint32_t value = KHM_ReadRegister(hwMgr, mmSMC_CNTL);
  KHM_WriteRegister(hwMgr, mmSMC_CNTL, set ? value | bit : value & ~bit);
}

}  // namespace

extern "C" {

// The image section at 0x0100 goes through tx20_CopyBytesToSmc; the section at
// KhwTX20_VectorSectionStart goes through tx20_ProgramInterruptVectors.
const KhwTX20FirmwareDescriptor KhwTX20_FirmwareA = {
    2,
    {{0x0100, KhwTX20_FirmwareSizeA, KhwTX20_FirmwareImageA},
     {KhwTX20_VectorSectionStart, KhwTX20_FirmwareVectorSize, KhwTX20_FirmwareVectorsA}}};
const KhwTX20FirmwareDescriptor KhwTX20_FirmwareB = {
    2,
    {{0x0100, KhwTX20_FirmwareSizeB, KhwTX20_FirmwareImageB},
     {KhwTX20_VectorSectionStart, KhwTX20_FirmwareVectorSize, KhwTX20_FirmwareVectorsB}}};

KT_Result tx20_SetSmcSramAddress(KHM_HwMgr* hwMgr, uint32_t smcAddress) {
  if (!Check((smcAddress & 3) == 0, "(0 == (3 & smcAddress))", "SMC address must be 4 byte aligned.")) {
    return KT_Result_Failed;
  }
  // Only the low 16 bits are range-checked, and only those bits, aligned, reach the index
  // register.
  if (!Check((smcAddress & 0xFFFF) < SMC_RAM_END, "(SMC_RAM_END > smcAddress)",
             "SMC address is beyond the SMC RAM area.")) {
    return KT_Result_Failed;
  }
  KHM_WriteRegister(hwMgr, mmSMC_IND_INDEX, (smcAddress & 0xFFFC) | kAddressWrite);
  return KT_Result_OK;
}

KT_Result tx20_CopyBytesToSmc(KHM_HwMgr* hwMgr, uint32_t smcStartAddress, const uint8_t* source, uint32_t byteCount) {
  if (!Check((smcStartAddress & 3) == 0, "(0 == (3 & smcStartAddress))", "SMC address must be 4 byte aligned.")) {
    return KT_Result_Failed;
  }
  // The sum is taken in 64 bits so it cannot wrap, and the end must be strictly below SMC_RAM_END.
  if (!Check(uint64_t{smcStartAddress} + byteCount < SMC_RAM_END, "(SMC_RAM_END > (smcStartAddress + byteCount))",
             "SMC address is beyond the SMC RAM area.")) {
    return KT_Result_Failed;
  }
  uint32_t address = smcStartAddress;
  uint32_t left = byteCount;
  // The index is rewritten before every dword, and any error from setting it returns at once.
  for (; left >= 4; left -= 4, address += 4, source += 4) {
    const KT_Result result = tx20_SetSmcSramAddress(hwMgr, address & 0xFFFF);
    if (result != KT_Result_OK) return result;
    KHM_WriteRegister(hwMgr, mmSMC_IND_DATA, BigEndian(source, 4));
  }
  if (left == 0) return KT_Result_OK;
  KT_Result result = tx20_SetSmcSramAddress(hwMgr, address & 0xFFFF);
  if (result != KT_Result_OK) return result;
  const uint32_t old = KHM_ReadRegister(hwMgr, mmSMC_IND_DATA);
  result = tx20_SetSmcSramAddress(hwMgr, address & 0xFFFF);
  if (result != KT_Result_OK) return result;
  // For a 1- to 3-byte tail, the new bytes fill the high end of the dword and the old low bytes
  // are kept. For example, with 3 bytes left, keptBits is 8: the tail b0 b1 b2 becomes (b0b1b2 <<
  // 8) | (old & 0xFF).
  const uint32_t keptBits = 8 * (4 - left);
  const uint32_t kept = old & ((1u << keptBits) - 1);
  KHM_WriteRegister(hwMgr, mmSMC_IND_DATA, BigEndian(source, left) << keptBits | kept);
  return KT_Result_OK;
}

KT_Result tx20_ProgramInterruptVectors(KHM_HwMgr* hwMgr, uint32_t smcAddress, const uint8_t* data,
                                       uint32_t byteCount) {
  if (!Check(byteCount % 4 == 0, "(0 == (byteCount % 4))", "Invalid size for interrupt vector initialization data.")) {
    return KT_Result_Failed;
  }
  // Bytes before the first vector are skipped. A section at 0xFFC0 drops 0x18 = 24 bytes, and a
  // section shorter than that writes nothing and returns OK.
  if (smcAddress < KhwTX20_FirstVectorAddress) {
    const uint32_t skip = KhwTX20_FirstVectorAddress - smcAddress;
    if (byteCount < skip) return KT_Result_OK;
    data += skip;
    byteCount -= skip;
    smcAddress = KhwTX20_FirstVectorAddress;
  }
  if (!Check(uint64_t{smcAddress} + byteCount <= kLastVectorEnd && (smcAddress & 3) == 0,
             "((smcAddress + byteCount) <= 0x10000)", "Interrupt vectors lie beyond the vector registers.")) {
    return KT_Result_Failed;
  }
  // One register per dword from SMC_ISR_FFD8: address 0xFFFC maps to 134 + 36 / 4 = 143,
  // SMC_ISR_FFFC.
  const uint32_t first = mmSMC_ISR_FFD8 + (smcAddress - KhwTX20_FirstVectorAddress) / 4;
  for (uint32_t k = 0; k < byteCount / 4; ++k) KHM_WriteRegister(hwMgr, first + k, BigEndian(data + 4 * k, 4));
  return KT_Result_OK;
}

KT_Result tx20_ClearSmcSram(KHM_HwMgr* hwMgr) {
  // Writes 0 to each of the 0xC000 / 4 = 12288 dwords.
  for (uint32_t address = 0; address < SMC_RAM_END; address += 4) {
    if (tx20_SetSmcSramAddress(hwMgr, address) == KT_Result_OK) KHM_WriteRegister(hwMgr, mmSMC_IND_DATA, 0);
  }
  return KT_Result_OK;
}

KT_Result tx20_UploadSMCFirmware(KHM_HwMgr* hwMgr, const KhwTX20FirmwareDescriptor* descriptor) {
  tx20_ClearSmcSram(hwMgr);
  for (uint32_t i = 0; i < descriptor->sectionCount; ++i) {
    const KhwTX20FirmwareSection& section = descriptor->sections[i];
    // Sections are sent to memory or to the vector registers by start address. Loading stops at
    // the first failing section and returns its result; bytes no section covers stay zero from the
    // clear.
    if (section.smcAddress < KhwTX20_VectorSectionStart) {
      const KT_Result result = tx20_CopyBytesToSmc(hwMgr, section.smcAddress, section.data, section.byteCount);
      if (!Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to load SMC firmware!")) return result;
    } else {
      const KT_Result result =
          tx20_ProgramInterruptVectors(hwMgr, section.smcAddress, section.data, section.byteCount);
      if (!Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to load SMC interrupt vectors!")) {
        return result;
      }
    }
  }
  return KT_Result_OK;
}

KT_Result tx20_WriteSmcSramDword(KHM_HwMgr* hwMgr, uint32_t smcAddress, uint32_t value) {
  const KT_Result result = tx20_SetSmcSramAddress(hwMgr, smcAddress & 0xFFFF);
  if (result != KT_Result_OK) return result;
  // The value is byte-swapped before it reaches the data register. A caller that swaps first, as
  // InitSmcSoftRegisters does, therefore has its value written to the register unchanged.
  KHM_WriteRegister(hwMgr, mmSMC_IND_DATA, tx20_ByteSwap32(value));
  return KT_Result_OK;
}

KT_Result tx20_ReadSmcSramDword(KHM_HwMgr* hwMgr, uint32_t smcAddress, uint32_t* value) {
  const KT_Result result = tx20_SetSmcSramAddress(hwMgr, smcAddress & 0xFFFF);
  if (result != KT_Result_OK) return result;
  *value = tx20_ByteSwap32(KHM_ReadRegister(hwMgr, mmSMC_IND_DATA));
  return KT_Result_OK;
}

uint32_t tx20_ByteSwap32(uint32_t value) {
  return value >> 24 | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
}

KT_Result tx20_SetSmcControlBit0(KHM_HwMgr* hwMgr) {
  ChangeControl(hwMgr, kControlBit0, true);
  return KT_Result_OK;
}
KT_Result tx20_ClearSmcControlBit0(KHM_HwMgr* hwMgr) {
  ChangeControl(hwMgr, kControlBit0, false);
  return KT_Result_OK;
}
KT_Result tx20_SetSmcControlBit11(KHM_HwMgr* hwMgr) {
  ChangeControl(hwMgr, kControlBit11, true);
  return KT_Result_OK;
}
KT_Result tx20_ClearSmcControlBit11(KHM_HwMgr* hwMgr) {
  ChangeControl(hwMgr, kControlBit11, false);
  return KT_Result_OK;
}

uint8_t tx20_IsSmcStarted(KHM_HwMgr* hwMgr) {
  const uint32_t both = kControlBit0 | kControlBit11;
  return (KHM_ReadRegister(hwMgr, mmSMC_CNTL) & both) == both ? 1 : 0;
}

uint8_t tx20_SendMessageToSmc(KHM_HwMgr* hwMgr, uint8_t message) {
  // Clears the message and answer fields, keeps the other bits, and puts the code in bits 0-7. It
  // then waits for the answer field to differ from 0 and returns that byte.
  const uint32_t value = KHM_ReadRegister(hwMgr, mmSMC_MSG) & ~(kMessageMask | kAnswerMask);
  KHM_WriteRegister(hwMgr, mmSMC_MSG, value | message);
  KHM_WaitForRegisterUnequal(hwMgr, mmSMC_MSG, 0, kAnswerMask);
  return static_cast<uint8_t>((KHM_ReadRegister(hwMgr, mmSMC_MSG) & kAnswerMask) >> kAnswerShift);
}

KT_Result TF_KhwTX20_LoadSMCFirmware(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  tx20_ClearSmcControlBit0(hwMgr);
  tx20_ClearSmcControlBit11(hwMgr);
  // TX23 chips get image A and all others image B. Both control bits are cleared before the
  // upload.
  return tx20_UploadSMCFirmware(hwMgr, KhwTX20_IsTX23(hwMgr) ? &KhwTX20_FirmwareA : &KhwTX20_FirmwareB);
}

KT_Result TF_KhwTX20_StartSmc(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  tx20_SetSmcControlBit0(hwMgr);
  tx20_SetSmcControlBit11(hwMgr);
  return KT_Result_OK;
}

KT_Result TF_KhwTX20_StopSmc(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  tx20_ClearSmcControlBit0(hwMgr);
  tx20_ClearSmcControlBit11(hwMgr);
  return KT_Result_OK;
}

KT_Result TF_KhwTX20_InitSmcSoftRegisters(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  uint32_t voltageTime = 0;
  uint32_t backBiasTime = 0;
  if (KT_Tables_GetResponseTimes(hwMgr, &voltageTime, &backBiasTime) != KT_Result_OK) {
    voltageTime = 0;
    backBiasTime = 0;
  }
  // A failed lookup or a zero time falls back to 1000.
  if (voltageTime == 0) voltageTime = kDefaultResponseTime;
  if (backBiasTime == 0) backBiasTime = kDefaultResponseTime;
  const uint32_t referenceClock = KhwTX20_GetReferenceClock(hwMgr);
  // Integer scaling: 1000 with a reference clock of 2700 gives 2,700,000 / 1600 = 1687, the
  // remainder dropped.
  const uint32_t voltage = voltageTime * referenceClock / kResponseDivisor;
  const uint32_t backBias = backBiasTime * referenceClock / kResponseDivisor;
  // The write results are ignored, so the step always returns OK.
  tx20_WriteSmcSramDword(hwMgr, KhwTX20_SoftRegisterVoltage, tx20_ByteSwap32(voltage));
  tx20_WriteSmcSramDword(hwMgr, KhwTX20_SoftRegisterBackBias, tx20_ByteSwap32(backBias));
  return KT_Result_OK;
}

}  // extern "C"
