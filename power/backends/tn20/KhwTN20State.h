/* The TN20 back end's state: the hardware part of a power state with its
   two performance levels, the tuning read from the registry, the private
   record of a manager and its accessor, the checked casts, and what the
   chip and its host report (a special device, the refresh rate). Its
   helpers include this, not the start-up header; the functions are defined
   in KhwTN20.cpp. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TN20_KHWTN20STATE_H
#define VELMORAN_POWER_BACKENDS_TN20_KHWTN20STATE_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/backends/tx10/KhwTX10Helpers.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KhwTN20PerformanceLevel {
  uint32_t memoryClock; /* 10 kHz */
  uint32_t engineClock; /* 10 kHz */
  uint32_t HTLinkFreq;  /* 10 kHz: 120000 is 1.2 GHz */
  uint32_t vddcLevel;   /* 0, 1 or 2 */
  uint32_t HTLinkWidth; /* lanes: 2, 4, 8 or 16 */
} KhwTN20PerformanceLevel;

typedef struct KhwTN20PowerState {
  uint32_t magic; /* KhwTN20_Magic */
  KhwTN20PerformanceLevel max; /* level 1 */
  KhwTN20PerformanceLevel min; /* level 0 */
} KhwTN20PowerState;

/* The tuning keys, in the order they are read. */
typedef struct KhwTN20Tuning {
  uint32_t freqTranVoting;
  uint32_t fbDivTimerVal;
  uint32_t upTrendCoef[5];
  uint32_t downTrendCoef[5];
  uint32_t fbUpStep[2];
  uint32_t fbDownStep[2];
  uint32_t pwmUpStep[2];
  uint32_t pwmDownStep[2];
  uint32_t pwmFbDivRange[3];
  uint32_t pwmRange[4];
  uint32_t slowClockFeedbackDiv;
  uint32_t cgClkGating;
  uint32_t cgIntGfxMisc2;
} KhwTN20Tuning;

enum {
  KhwTN20_QvpClockOn,
  KhwTN20_QvpClockOff,
  KhwTN20_IdctClockOn,
  KhwTN20_IdctClockOff,
  KhwTN20_VxcClockOn,
  KhwTN20_VxcClockOff,
  KhwTN20_GfxClockOn,
  KhwTN20_GfxClockOff,
  KhwTN20_ClockGatingTables
};

typedef struct KhwTN20PrivateData {
  uint32_t bootEngineClock;
  uint32_t defaultMemoryClock;
  uint32_t lowMemoryClock;
  uint32_t highMemoryClock;
  uint32_t nbVoltageHigh;
  uint32_t reserved[2];
  uint32_t nbVoltageLow;
  uint32_t nbVoltageAux;
  uint32_t nbVoltageControl;
  uint32_t defaultHTLinkFreq;
  uint32_t minHTLinkWidth;
  uint32_t maxHTLinkWidth;
  uint32_t memoryMode;
  uint32_t sidePortMemoryType; /* 1, 2, 3 or 0 */
  KhwTX10_GFXActivityInterrupts gfxActivity;
  /* Flags: the first three start as platform caps and, once cleared, stay
     cleared. */
  uint8_t voltageSwitching;
  uint8_t pwmPolarityFlag;
  uint8_t memoryClockSwitching;
  uint8_t singlePowerState;
  uint8_t sysInfoVoltageMode3;
  uint8_t sysInfoFlag2;
  uint8_t sysInfoFlag3;
  uint8_t updateHTLink;
  uint8_t driverProgramsHTLink;
  uint8_t clampHTLinkWidth;
  uint8_t forceHighVddc;
  KhwTN20Tuning tuning;
  uint32_t HTLinkFreqSelector2;
  uint32_t HTLinkFreqSelector1;
  KHM_RuntimeTable clockGating[KhwTN20_ClockGatingTables];
  KHM_RuntimeTable memoryClockSwitchTable;
  KHM_RuntimeTable HTLinkTable;
  uint8_t HTLinkDriverTableBuilt; /* the link table is the driver-programmed one */
} KhwTN20PrivateData;

/* A wrong magic is reported; the pointer comes back either way. */
KhwTN20PowerState* cast_KhwTN20PowerState(void* hardwareState);
const KhwTN20PowerState* cast_const_KhwTN20PowerState(const void* hardwareState);
KhwTN20PrivateData* KhwTN20_Private(KHM_HwMgr* hwMgr);

uint8_t KhwTN20_IsSpecialDeviceId(KHM_HwMgr* hwMgr);
uint32_t KhwTN20_GetRefreshRate(KHM_HwMgr* hwMgr);

#ifdef __cplusplus
}
#endif

#endif
