/* The TX20 SMC state table: 736 bytes at SMC address 0xB000, every value
   most significant byte first, holding the initial, the ACPI and the driver
   state, each of three 80-byte levels built from the chip's saved PLL
   registers, the video BIOS's dividers and the power state's levels; the
   activity thresholds and sampling periods that drive the SMC's level
   changes; the memory-timing registers; and the set-power-state list.
   Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX20_KHWTX20STATETABLE_H
#define VELMORAN_POWER_BACKENDS_TX20_KHWTX20STATETABLE_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/core/KHM_Tables.h"
#include "power/backends/tx20/KhwTX20SmcLayout.h"
#include "power/backends/tx20/KhwTX20State.h"

#ifdef __cplusplus
extern "C" {
#endif


/* The 24-byte engine block: PLL words 1-3, spread-spectrum words 1-2, the
   clock. A clock or reference clock of 0 is refused. */
KT_Result KhwTX20_PopulateSCLKValue(KHM_HwMgr* hwMgr, uint32_t engineClock, uint8_t* out);
/* The 28-byte TX20 memory block: AD, AD 2, DQ, DQ 2, words A and B, the
   clock. A reference clock of 0 is refused. */
KT_Result KhwTX20_PopulateMCLKValue(KHM_HwMgr* hwMgr, uint32_t engineClock, uint32_t memoryClock, uint8_t* out);
KT_Result KhwTX20_PopulateLevel(KHM_HwMgr* hwMgr, const KhwTX20PerformanceLevel* level, uint8_t* out,
                                uint8_t highest);
/* Into a zeroed 244-byte state. */
KT_Result KhwTX20_ConvertToSmcState(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state, uint8_t* out);
/* Refuses engine clocks that leave a zero divisor. */
KT_Result KhwTX20_PopulateActivityThresholds(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state, uint8_t* out);
/* The encoded post divider: 1, 2, 4, 8, 16 give 0-4; any other fails. */
KT_Result KhwTX20_EncodePostDivider(uint32_t postDivider, uint32_t* code);
/* Fails on a reference clock of 0. */
KT_Result KhwTX20_CalculateMemoryFeedbackDivider(KHM_HwMgr* hwMgr, uint32_t memoryClock, uint32_t referenceDivider,
                                                 uint32_t postDivider, uint32_t* integer, uint32_t* fraction);
KT_Result KhwTX20_InitBootState(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state, uint8_t* table);
KT_Result KhwTX20_InitACPIState(KHM_HwMgr* hwMgr, uint8_t* table);
KT_Result Khw20_ProgramMemoryTimingParameters(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state);
/* The saved PLL words and the DQ flag, unless the setup list saved them. */
void KhwTX20_SaveClockRegistersOnce(KHM_HwMgr* hwMgr);

KT_Result TF_KhwTX20_SaveClockRegisters(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KhwTX20_ReadMemoryDQFlag(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                      KT_Result resultSoFar);
KT_Result TF_KhwTX20_CalculateSamplingPeriods(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTX20_InitSMCTable(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                  KT_Result resultSoFar);
KT_Result TF_KhwTX20_UploadDriverState(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTX20_ProgramMemoryTiming(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);
KT_Result TF_KhwTX20_SwitchToDriverState(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);

extern const KHM_MasterTableHeader KhwTX20_SetPowerStateMasterTable;

#ifdef __cplusplus
}
#endif

#endif
