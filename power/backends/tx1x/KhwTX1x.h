/* The TX1x back end (chip families 71 and 72): three performance levels per
   state (low, medium, high). The chip moves between them by itself: four
   hardware profiles (low, medium, high, context switch) each point at an
   engine-clock step, a memory-PLL level and a voltage step, and the chip's
   activity logic runs in the enabled profile it selects. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1X_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1X_H

#include <stdint.h>

#include "power/core/KECI.h"
#include "power/core/KHM_CallbackInterrupt.h"
#include "power/core/KHM_HwMgr.h"
#include "power/backends/tx10/KhwTX10Helpers.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KhwTX1x_PerformanceLevels = 3,
  KhwTX1x_LevelFlagEntryBit1 = 0x1,
  KhwTX1x_LevelFlagBackBias = 0x2,
  KhwTX1x_LevelFlagPCIeGen2 = 0x4
};

typedef struct KhwTX1xPerformanceLevel {
  uint32_t memoryClock;
  uint32_t engineClock;
  uint16_t vddc; /* mV */
  uint8_t flags;
} KhwTX1xPerformanceLevel;

/* The hardware part of a TX1x power state; levels lie high first. */
typedef struct KhwTX1xPowerState {
  uint32_t magic; /* KhwTX1x_Magic */
  KhwTX1xPerformanceLevel high;
  KhwTX1xPerformanceLevel medium;
  KhwTX1xPerformanceLevel low;
} KhwTX1xPowerState;

/* The engine steps, memory levels and voltage steps last programmed. */
typedef struct KhwTX1xStepping {
  uint32_t engineClocks[3]; /* low, medium, high */
  uint32_t memoryClocks[4];
  uint16_t voltages[4];
  uint16_t backBias[4];
  uint8_t pcieGen2[3];
  uint8_t engineStep[3]; /* high, medium, low profile */
  uint8_t memoryLevel[3];
  uint8_t voltageStep[3];
  uint8_t raisingThresholds[3];
  uint8_t loweringThresholds[3];
} KhwTX1xStepping;

enum { KhwTX1x_BlockGatingTables = 8 };

typedef struct KhwTX1xPrivate {
  uint32_t busySamplingPeriod;
  uint32_t busySamplingUnit;
  uint32_t tuning[21]; /* KhwTX1xTuning_* */
  uint8_t voltageControlledByGPIO;
  uint32_t spllStepTime;
  uint32_t spllStepUnit;
  uint32_t spllStepTimeInUnits;
  uint32_t mpllLockTime;
  uint32_t mpllResetTime;
  uint32_t memoryReferenceDividerPlus1;
  uint32_t activityHysteresis;
  uint32_t upTrendCoefficients[15];
  uint32_t downTrendCoefficients[15];
  KhwTX1xStepping stepping;
  KECI_InterruptRecord externalThermalInterrupt;
  KECI_InterruptRecord highThermalInterrupt;
  KECI_InterruptRecord lowThermalInterrupt;
  KhwTX10_GFXActivityInterrupts gfxActivity;
  uint32_t dpmEventSources;
  uint32_t vcoStepPercent;
  uint32_t endingVcoStepPercent;
  uint32_t engineReferenceDividerPlus1;
  uint32_t referenceClock;
  uint32_t feedbackDividerShift;
  KHM_CallbackInterrupt throttle;
  KHM_CallbackInterrupt ctf;
  /* QVP, IDCT, VXC and GFX clock on / off. */
  KHM_RuntimeTable blockGating[KhwTX1x_BlockGatingTables];
  uint32_t aspmL0sInactivity;
  uint32_t aspmL1Inactivity;
  uint32_t performanceLevelRestriction;
} KhwTX1xPrivate;

/* The back end's private data of a manager. */
KhwTX1xPrivate* KhwTX1x_Private(KHM_HwMgr* hwMgr);

KT_Result KhwTX1x_Initialize(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_UnInitialize(KHM_HwMgr* hwMgr);
/* The handlers registered for the external-throttle and CTF sources, with
   the manager as context: each calls the caller's callback with its
   argument. */
void KhwTX1x_InvokeThrottleCallback(void* hwMgr);
void KhwTX1x_InvokeCTFCallback(void* hwMgr);

/* A wrong magic is reported; the pointer comes back either way. */
KhwTX1xPowerState* cast_KhwTX1xPowerState(void* hardwareState);
const KhwTX1xPowerState* cast_const_KhwTX1xPowerState(const void* hardwareState);

uint32_t KhwTX1x_GetPowerStateSize(KHM_HwMgr* hwMgr);
/* Levels in the order high, low, medium: 1 equal, 2 higher, 3 lower, 4 not
   comparable, at the first level that is not equal. */
uint32_t KhwTX1x_ComparePowerStates(KHM_HwMgr* hwMgr, const void* state1, const void* state2);
KT_Result KhwTX1x_CheckStatesEqual(KHM_HwMgr* hwMgr, const void* stateA, const void* stateB, uint8_t* equal);
KT_Result KhwTX1x_GetKinetraTableEntry(KHM_HwMgr* hwMgr, uint32_t index, KT_PowerState* state);
/* Clock index j fills level j and the levels above it. */
KT_Result KhwTX1x_GetKinetraTableEntryCallBackFunction(KHM_HwMgr* hwMgr, void* hardwareState, uint32_t clockIndex,
                                                       const uint8_t* clockInfo);
/* Up to hardware revision 40 a level runs PCI Express gen 2 exactly when its
   VDDC is above 1099 mV. */
KT_Result KhwTX1x_ApplyVoltageGen2Rule(KHM_HwMgr* hwMgr, KhwTX1xPowerState* state);
KT_Result KhwTX1x_SetPerformanceLevel(KHM_HwMgr* hwMgr, void* state, uint32_t designation, uint32_t levelIndex,
                                      const KHM_PerformanceLevel* level);
KT_Result KhwTX1x_GetPerformanceLevel(KHM_HwMgr* hwMgr, const void* state, uint32_t designation, uint32_t levelIndex,
                                      KHM_PerformanceLevel* level);
/* Busy count * 200 / sample period; 0 while the period is 0 (DPM never
   enabled). */
KT_Result KhwTX1x_GetCurrentActivityPercent(KHM_HwMgr* hwMgr, uint32_t* percent);
KT_Result KhwTX1x_GetCurrentPerformanceSettings(KHM_HwMgr* hwMgr, const void* state, KHM_PerformanceLevel* level,
                                                uint32_t* designation, uint32_t* levelIndex);
uint8_t KhwTX1x_IsCTFSupported(KHM_HwMgr* hwMgr);
uint8_t KhwTX1x_IsHardwareReportedCTFActive(KHM_HwMgr* hwMgr);
uint8_t KhwTX1x_IsHardwareReportedDCModeActive(KHM_HwMgr* hwMgr);
uint8_t KhwTX1x_IsHardwareReportedDCModeNeverActive(KHM_HwMgr* hwMgr);
KT_Result KhwTX1x_DisableDynamicStateManagement(KHM_HwMgr* hwMgr, const void* state);

#ifdef __cplusplus
}
#endif

#endif
