/* The TX1x back end's state: the hardware part of a power state with its
   three performance levels, the stepping block last programmed, the private
   record of a manager and its accessor, and the checked casts (defined in
   KhwTX1x.cpp). The back end's helpers and its thermal driver include this,
   not the start-up header; the TX10 helpers come along for the graphics
   activity registrations and the thermal control register. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XSTATE_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XSTATE_H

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

/* A wrong magic is reported; the pointer comes back either way. */
KhwTX1xPowerState* cast_KhwTX1xPowerState(void* hardwareState);
const KhwTX1xPowerState* cast_const_KhwTX1xPowerState(const void* hardwareState);

#ifdef __cplusplus
}
#endif

#endif
