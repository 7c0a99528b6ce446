/* TN20 side-port memory clock switching: the north bridge's memory
   controller through the chip's index/data pair, the memory-PLL table, the
   copy of the primary timing set into the secondary one for a new clock,
   and the switch between the two sets. A memory-clock change makes sure the
   primary set is in use, programs the secondary PLL and timings, and
   switches to them; a failure before the switch keeps the primary set.
   Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TN20_KHWTN20SPMEMORY_H
#define VELMORAN_POWER_BACKENDS_TN20_KHWTN20SPMEMORY_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Chip register indexes of the memory controller's pair. */
enum { mmTN20_MC_INDEX = 0xA3E, mmTN20_MC_DATA = 0xA3F };

typedef struct KhwTN20_MPLLLookupItem {
  uint32_t clock;  /* 10 kHz; 0 ends the table */
  uint32_t period; /* picoseconds */
  uint8_t b8, b9, b10, b11, b12, b13, b14, b15;
} KhwTN20_MPLLLookupItem;

/* A row of the timing copy: a field of a primary (source) register into a
   field of a secondary (destination) register by one of eleven rules. */
typedef struct KhwTN20_MCPMItem {
  uint8_t type; /* rule 1-11; 0 ends the table */
  uint8_t flags;
  uint8_t sourceRegister;
  uint8_t sourceShift;
  uint32_t sourceMask;
  uint8_t destinationRegister;
  uint8_t destinationShift;
  uint8_t reserved[2];
  uint32_t destinationMask;
  uint32_t value;
} KhwTN20_MCPMItem;

enum {
  KhwTN20_MCPMFlag_RoundUp = 0x01,
  KhwTN20_MCPMFlag_Minimum = 0x04,
  KhwTN20_MCPMFlag_Type2Only = 0x10,
  KhwTN20_MCPMFlag_Type3Only = 0x20
};

extern const KhwTN20_MPLLLookupItem KhwTN20_MPLLLookupTable[16];
extern const KhwTN20_MCPMItem KhwTN20_MCPMTable[90];

uint32_t KhwTN20_ReadMCIndirectRegister(KHM_HwMgr* hwMgr, uint32_t index);
void KhwTN20_WriteMCIndirectRegister(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value, uint32_t keepMask);

KT_Result KhwTN20_InitializeMemoryClockSwitching(KHM_HwMgr* hwMgr);
KT_Result KhwTN20_UninitializeMemoryClockSwitching(KHM_HwMgr* hwMgr);
KT_Result KhwTN20_InitMemoryMode(KHM_HwMgr* hwMgr);
/* The MC 0x09 busy poll gives up after 100,000 reads 10 us apart; the
   MC 0x00 poll after 1,000,000 reads. */
KT_Result KhwTN20_SwitchMemClk(KHM_HwMgr* hwMgr, uint8_t toPrimary);
KT_Result KhwTN20_SetupMPLL(KHM_HwMgr* hwMgr, uint32_t memoryClock);
uint32_t KhwTN20_GetMemoryClockPeriod(uint32_t memoryClock);
/* *failed is set when the rule reports (the value is then not to be used). */
uint32_t KhwTN20_CalculateMCPMSettings(KHM_HwMgr* hwMgr, uint32_t memoryClock, const KhwTN20_MCPMItem* row,
                                       uint32_t* sourceValue, uint32_t defaultPeriod, uint32_t newPeriod,
                                       uint8_t* failed);
/* Fails at the first row whose rule reports. */
KT_Result KhwTN20_ProgramMCPMRegisters(KHM_HwMgr* hwMgr, uint32_t memoryClock);

KT_Result TF_KhwTN20_SPMemClk_WaitForVBlank(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                            KT_Result resultSoFar);
KT_Result TF_KhwTN20_SPMemClk_SetMCRegister09Bit0(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                  KT_Result resultSoFar);
KT_Result TF_KhwTN20_SPMemClk_SwitchToPrimary(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTN20_SPMemClk_ProgramSecondary(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                               KT_Result resultSoFar);
KT_Result TF_KhwTN20_SPMemClk_SwitchToSecondary(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
