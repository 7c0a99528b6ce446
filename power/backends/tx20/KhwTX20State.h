/* The TX20 back end's state: the hardware part of a power state with its
   three performance levels, the private record of a manager and its
   accessor, the checked casts, the variant and reference clock the chip
   reports, and the one service the back end gives its thermal driver: a
   message to the chip's SMC. The message is defined with the SMC access in
   KhwTX20Smc.cpp, the rest in KhwTX20.cpp. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX20_KHWTX20STATE_H
#define VELMORAN_POWER_BACKENDS_TX20_KHWTX20STATE_H

#include <stdint.h>

#include "power/core/KECI.h"
#include "power/core/KHM_CallbackInterrupt.h"
#include "power/core/KHM_HwMgr.h"
#include "power/backends/tx10/KhwTX10Helpers.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KhwTX20_PerformanceLevels = 3,
  KhwTX20_BlockGatingTables = 8,
  KhwTX20_TrendCoefficients = 15,
  KhwTX20_SavedEngineWords = 5,
  KhwTX20_SavedMemoryWords = 7
};

typedef struct KhwTX20PerformanceLevel {
  uint32_t memoryClock; /* 10 kHz */
  uint32_t engineClock; /* 10 kHz */
  uint16_t vddc;        /* mV */
  uint8_t backBias;
  uint8_t pcieGen2;
} KhwTX20PerformanceLevel;

/* The hardware part of a TX20 power state; levels lie high first. */
typedef struct KhwTX20PowerState {
  uint32_t magic; /* KhwTX20_Magic */
  KhwTX20PerformanceLevel high;
  KhwTX20PerformanceLevel medium;
  KhwTX20PerformanceLevel low;
  uint8_t stateFlag; /* 1 when the table's settings bit 14 is clear */
} KhwTX20PowerState;

typedef struct KhwTX20Private {
  uint32_t activitySamplingInterval; /* us */
  uint32_t highSamplingInterval;
  uint32_t activitySamplingCount;
  uint32_t activitySamplingUnit;
  uint32_t highSamplingCount;
  uint32_t highSamplingUnit;
  uint32_t samplingPeriod[2]; /* bits 0-15 count, 16-19 unit: levels 0-1, level 2 */
  uint32_t raisingLowPercentage;
  uint32_t raisingMediumPercentage;
  uint32_t loweringHighPercentage;
  uint32_t loweringMediumPercentage;
  uint32_t trendDetection;
  uint32_t votingRightsClients;
  uint32_t thermalProtectCounter;
  uint32_t staticScreenThresholdUnit;
  uint32_t staticScreenThreshold;
  uint32_t gfxIdleThreshold;
  uint32_t freqChangeTimeoutUnit;
  uint32_t freqChangeTimeout;
  uint8_t voltageControlledByGPIO;
  uint32_t mpllLockTime;
  uint32_t mpllResetTime;
  uint32_t activityHysteresis;
  uint32_t upTrendCoefficients[KhwTX20_TrendCoefficients];
  uint32_t downTrendCoefficients[KhwTX20_TrendCoefficients];
  KECI_InterruptRecord externalThermalInterrupt;
  KECI_InterruptRecord highThermalInterrupt;
  KECI_InterruptRecord lowThermalInterrupt;
  KhwTX10_GFXActivityInterrupts gfxActivity;
  uint32_t dpmEventSources; /* bit n: source n enabled */
  uint32_t engineReferenceDividerPlus1;
  KHM_CallbackInterrupt throttle;
  KHM_CallbackInterrupt ctf;
  /* QVP, IDCT, VXC and GFX clock on / off. */
  KHM_RuntimeTable blockGating[KhwTX20_BlockGatingTables];
  uint32_t aspmL0sInactivity;
  uint32_t aspmL1Inactivity;
  uint32_t savedEngine[KhwTX20_SavedEngineWords]; /* registers 384, 385, 386, 484, 485 */
  uint32_t savedMemory[KhwTX20_SavedMemoryWords]; /* TX20: 393-396, 402, 403; TX23: 402, 403, 393-395, 397, 398 */
  uint32_t mgcgLocal0;
  uint32_t mgcgLocal1;
  uint32_t mgcgSsmCtrl;
  uint8_t memoryDQFlag;
  uint16_t acpiVddc; /* 0: none */
  uint8_t bootPCIeGen2;
  uint8_t clockRegistersSaved; /* the saved words above hold the chip's */
} KhwTX20Private;

KhwTX20Private* KhwTX20_Private(KHM_HwMgr* hwMgr);
/* Hardware revisions 21 to 40. */
uint8_t KhwTX20_IsTX23(const KHM_HwMgr* hwMgr);

/* A wrong magic is reported; the pointer comes back either way. */
KhwTX20PowerState* cast_KhwTX20PowerState(void* hardwareState);
const KhwTX20PowerState* cast_const_KhwTX20PowerState(const void* hardwareState);
/* Index 0 low, 1 medium, 2 high. */
const KhwTX20PerformanceLevel* KhwTX20_Level(const KhwTX20PowerState* state, uint32_t index);

/* 10 kHz; a quarter of the BIOS's when register 408 bit 9 is set. */
uint32_t KhwTX20_GetReferenceClock(KHM_HwMgr* hwMgr);
/* Posts the message with the answer byte cleared and returns the SMC's
   answer, 0 when it gave none in time. */
uint8_t tx20_SendMessageToSmc(KHM_HwMgr* hwMgr, uint8_t message);

#ifdef __cplusplus
}
#endif

#endif
