/* Access to the TX20 chips' SMC: its 48 KB memory through an address and a
   data register (big-endian dwords), its interrupt-vector registers, its
   control bits and its mailbox; the firmware upload and the table functions
   that load, start, stop and parametrise it. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX20_KHWTX20SMC_H
#define VELMORAN_POWER_BACKENDS_TX20_KHWTX20SMC_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/backends/tx20/KhwTX20State.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SMC_RAM_END = 0xC000,
  KTSMC_Result_OK = 1,
  KTSMC_Message_RestrictLevel0 = 0x13,
  KTSMC_Message_ForceLow = 0x15,
  KTSMC_Message_ThermalAlertEnabled = 0x16,
  KTSMC_Message_PowerSource0 = 0x17,
  KTSMC_Message_SwitchToDriverState = 0x20,
  KhwTX20_SoftRegisterBackBias = 0x0110,
  KhwTX20_SoftRegisterVoltage = 0x0114,
  KhwTX20_VectorSectionStart = 0xFFC0,
  KhwTX20_FirstVectorAddress = 0xFFD8,
  KhwTX20_VectorRegisters = 10
};

typedef struct KhwTX20FirmwareSection {
  uint32_t smcAddress;
  uint32_t byteCount;
  const uint8_t* data;
} KhwTX20FirmwareSection;

typedef struct KhwTX20FirmwareDescriptor {
  uint32_t sectionCount;
  KhwTX20FirmwareSection sections[2];
} KhwTX20FirmwareDescriptor;

/* Images A (TX23) and B. */
extern const KhwTX20FirmwareDescriptor KhwTX20_FirmwareA;
extern const KhwTX20FirmwareDescriptor KhwTX20_FirmwareB;

KT_Result tx20_SetSmcSramAddress(KHM_HwMgr* hwMgr, uint32_t smcAddress);
/* A copy must end below 0xC000. */
KT_Result tx20_CopyBytesToSmc(KHM_HwMgr* hwMgr, uint32_t smcStartAddress, const uint8_t* source, uint32_t byteCount);
/* Only the vector registers (SMC 0xFFD8-0xFFFF) are written: bytes before
   0xFFD8 are dropped, data past 0xFFFF is refused. */
KT_Result tx20_ProgramInterruptVectors(KHM_HwMgr* hwMgr, uint32_t smcAddress, const uint8_t* data,
                                       uint32_t byteCount);
KT_Result tx20_ClearSmcSram(KHM_HwMgr* hwMgr);
KT_Result tx20_UploadSMCFirmware(KHM_HwMgr* hwMgr, const KhwTX20FirmwareDescriptor* descriptor);
/* value in SMC byte order: its bytes reach SMC memory as they lie in host
   memory. */
KT_Result tx20_WriteSmcSramDword(KHM_HwMgr* hwMgr, uint32_t smcAddress, uint32_t value);
KT_Result tx20_ReadSmcSramDword(KHM_HwMgr* hwMgr, uint32_t smcAddress, uint32_t* value);
uint32_t tx20_ByteSwap32(uint32_t value);
KT_Result tx20_SetSmcControlBit0(KHM_HwMgr* hwMgr);
KT_Result tx20_ClearSmcControlBit0(KHM_HwMgr* hwMgr);
KT_Result tx20_SetSmcControlBit11(KHM_HwMgr* hwMgr);
KT_Result tx20_ClearSmcControlBit11(KHM_HwMgr* hwMgr);
uint8_t tx20_IsSmcStarted(KHM_HwMgr* hwMgr);

/* Table functions. */
KT_Result TF_KhwTX20_LoadSMCFirmware(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                     KT_Result resultSoFar);
KT_Result TF_KhwTX20_StartSmc(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                              KT_Result resultSoFar);
KT_Result TF_KhwTX20_StopSmc(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage, KT_Result resultSoFar);
KT_Result TF_KhwTX20_InitSmcSoftRegisters(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                          KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
