/* TX1x DPM tuning: the registry-tuned parameters of the chip's activity
   logic and the enable-list functions that program them, the raising and
   lowering thresholds, the value-and-unit encoding (shared with the TX20),
   the DPM event sources, the PCI Express link power of the setup list and
   the block clock gating of the video engines. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XTUNING_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XTUNING_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/core/KHM_Tables.h"
#include "power/backends/tx1x/KhwTX1xState.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Indexes of the private record's tuning array, in registry order. */
enum {
  KhwTX1xTuning_RaisingLowPercentage,
  KhwTX1xTuning_RaisingMediumPercentage,
  KhwTX1xTuning_LoweringHighPercentage,
  KhwTX1xTuning_LoweringMediumPercentage,
  KhwTX1xTuning_GfxIdleThreshold,
  KhwTX1xTuning_TrendDetection,
  KhwTX1xTuning_VotingRightsClients,
  KhwTX1xTuning_ThermalProtectUnit,
  KhwTX1xTuning_ThermalProtectCounter,
  KhwTX1xTuning_StaticScreenThresholdUnit,
  KhwTX1xTuning_StaticScreenThreshold,
  KhwTX1xTuning_FreqChangeTimeoutUnit,
  KhwTX1xTuning_FreqChangeTimeout,
  KhwTX1xTuning_CtxRampPulseHiCount,
  KhwTX1xTuning_CtxRampStepDelayCount,
  KhwTX1xTuning_VddcRampPulseHiCount,
  KhwTX1xTuning_VddcRampStepDelayCount,
  KhwTX1xTuning_VddcRampStepUnit,
  KhwTX1xTuning_VoltageResponseDelay,
  KhwTX1xTuning_BackbiasResponseDelay,
  KhwTX1xTuning_VoltageResponseUnit,
  KhwTX1xTuning_Count
};

/* Block gating tables of the private record, and the blocks. */
enum {
  KhwTX1x_QVPClockOnTable,
  KhwTX1x_QVPClockOffTable,
  KhwTX1x_IDCTClockOnTable,
  KhwTX1x_IDCTClockOffTable,
  KhwTX1x_VXCClockOnTable,
  KhwTX1x_VXCClockOffTable,
  KhwTX1x_GFXClockOnTable,
  KhwTX1x_GFXClockOffTable
};
enum { KhwTX1x_BlockGFX, KhwTX1x_BlockQVP, KhwTX1x_BlockVXC, KhwTX1x_BlockIDCT };

enum {
  mmPCIE_INDEX = 0xC,
  mmSPLL_CNTL_MODE = 0x183,
  mmCG_VXCA_CLKS_CNTL_2 = 0x1FB,
  ixPCIE_LC_CNTL = 0xA0,
  ixPCIE_P_CNTL = 0x40
};

/* The unit above which a count no longer fits the encoding's 32 bits. */
enum { KhwTX1x_LargestUnit = 15 };

KT_Result KhwTX1x_ReadTuningParameters(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_ReadASPMParameters(KHM_HwMgr* hwMgr);

/* A count c in unit u stands for c * 4^u reference-clock ticks. Units above
   15 are reported and taken as 15. */
uint64_t KhwTX1x_ClocksPerUnit(KHM_HwMgr* hwMgr, uint32_t unit);
/* value / 4^unit, rounded up. */
uint32_t KhwTX1x_ScaleToUnit(KHM_HwMgr* hwMgr, uint32_t value, uint32_t unit);
uint32_t KhwTX1x_MicrosecondsToReferenceTicks(KHM_HwMgr* hwMgr, uint32_t microseconds, uint32_t unit);
/* interval (us) at referenceClock (10 kHz) as a period in a unit, the period
   fitting in `shift` bits. */
void KhwTX1x_CalculateValueAndUnit(uint32_t interval, uint32_t referenceClock, uint32_t shift, uint32_t* period,
                                   uint32_t* unit);

/* Signed 32-bit arithmetic; a zero denominator is reported and leaves the
   outputs as they were. */
void KhwTX1x_CalculateThresholds(int32_t lowerClock, int32_t higherClock, int32_t hysteresis, int32_t lowering,
                                 int32_t raising, uint8_t* loweringOut, uint8_t* raisingOut);
/* From the stepping block's engine clocks; a clock of 0 is reported and
   leaves the thresholds as they were. */
KT_Result KhwTX1x_InitThresholds(KHM_HwMgr* hwMgr);

KT_Result KhwTX1x_EnableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source);
KT_Result KhwTX1x_DisableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source);
KT_Result KhwTX1x_EnableDPMEventSource0(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_DisableDPMEventSource0(KHM_HwMgr* hwMgr);
void KhwTX1x_SetDPMEventSources(KHM_HwMgr* hwMgr, uint32_t mask);

KT_Result KhwTX1x_SetAsicBlockGating(KHM_HwMgr* hwMgr, uint32_t block, uint32_t gate);
uint8_t KhwTX1x_IsSafeForAsicBlock(KHM_HwMgr* hwMgr, const void* state, uint32_t block);

/* The setup list and the one-entry block gating lists, in table order. */
extern const KHM_MasterTableHeader KhwTX1x_SetupAsicMasterTable;
extern const KHM_MasterTableHeader KhwTX1x_BlockGatingMasterTables[KhwTX1x_BlockGatingTables];

/* Table functions (all return KT_Result_OK). */
KT_Result TF_KhwTX1x_ProgramMPLLTime(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                     KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramBusySampling(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramGfxIdleThreshold(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                             KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramTrendFilter(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramThermalProtection(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramStaticScreen(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramFreqChangeTimeout(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                              KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramRamps(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                  KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramVoltageResponseTime(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                                KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramSPLLStepUnit(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                         KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramThresholds(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramASPML0s(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                    KT_Result resultSoFar);
KT_Result TF_KhwTX1x_ProgramASPML1(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                   KT_Result resultSoFar);
KT_Result TF_KhwTX1x_EnablePLLOffInL1(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                      KT_Result resultSoFar);
KT_Result TF_KhwTX1x_QVPClockOn(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                KT_Result resultSoFar);
KT_Result TF_KhwTX1x_QVPClockOff(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                 KT_Result resultSoFar);
KT_Result TF_KhwTX1x_IDCTClockOn(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                 KT_Result resultSoFar);
KT_Result TF_KhwTX1x_IDCTClockOff(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                  KT_Result resultSoFar);
KT_Result TF_KhwTX1x_VXCClockOn(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                KT_Result resultSoFar);
KT_Result TF_KhwTX1x_VXCClockOff(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                 KT_Result resultSoFar);

#ifdef __cplusplus
}
#endif

#endif
