/* The hardware manager and the records around it: KHM_HwMgr, the library's
   one object per device (chip identity, call-out handle, platform
   capabilities and limits, twelve runtime tables, forty-one hooks), the
   power state shared with callers, and the records the hooks pass. Every
   record is plain data: the library zero-fills and copies them with the
   call-outs. Back ends and thermal drivers fill the hooks and build the
   tables when a manager starts. Plain C. */
#ifndef VELMORAN_POWER_CORE_KHM_HWMGR_H
#define VELMORAN_POWER_CORE_KHM_HWMGR_H

#include <stdint.h>

#include "power/core/KECI.h"
#include "power/core/KT_Result.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KHM_HwMgr KHM_HwMgr;

/* Chip families of KHM_HwMgr.chipFamily. */
enum {
  KHM_ChipFamily_TX10 = 70,
  KHM_ChipFamily_TX1x = 71,
  KHM_ChipFamily_TX1xB = 72,
  KHM_ChipFamily_TN20 = 75,
  KHM_ChipFamily_TX20 = 81,
  KHM_ChipFamily_TX23 = 82
};

/* The magic in the first word of each back end's hardware power state. */
static const uint32_t KhwDummy_Magic = 0xAA5555AAu;
static const uint32_t KhwTX10_Magic = 0x58623949u;
static const uint32_t KhwTX1x_Magic = 0x93457AFBu;
static const uint32_t KhwTX20_Magic = 0xDCBAABCDu;
static const uint32_t KhwTN20_Magic = 0x78044780u;

/* Platform caps named by the library (bit numbers of the caps array). */
enum {
  KHM_PlatformCaps_ThermalController = 4,
  KHM_PlatformCaps_SMC = 31,
  KHM_PlatformCapsWords = 2
};

enum { KHM_PerformanceLevelDesignation_Activity = 0 };

/* A table function: one step of a runtime table. input and output are the
   dispatcher's arguments, storage the table's temporary storage (null when
   it asks for none), resultSoFar the run's result before this step. */
typedef KT_Result (*KHM_TableFunction)(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                       KT_Result resultSoFar);

/* A runtime table: a null-terminated list of table functions (null: no
   table). */
typedef struct KHM_RuntimeTable {
  uint32_t storageSize;
  uint8_t exitOnError;
  uint8_t synchronized;
  uint8_t syncModeFour;
  KHM_TableFunction* functionList;
} KHM_RuntimeTable;

typedef struct KHM_PerformanceLevel {
  uint32_t engineClock; /* 10 kHz */
  uint32_t memoryClock; /* 10 kHz */
  uint32_t vddc;
  uint32_t extra0; /* filled by the TN20 back end only */
  uint32_t extra1;
} KHM_PerformanceLevel;

typedef struct KHM_ClockInfo {
  uint32_t minMemoryClock;
  uint32_t maxMemoryClock;
  uint32_t minEngineClock;
  uint32_t maxEngineClock;
  uint32_t minExtraProduct;
  uint32_t maxExtraProduct;
} KHM_ClockInfo;

typedef struct KHM_Clocks {
  uint32_t engineClock;
  uint32_t memoryClock;
} KHM_Clocks;

typedef struct KHM_BusParameters {
  uint32_t busSpeed; /* 2500 or 5000 */
  uint32_t currentLanes;
  uint32_t maximumLanes;
} KHM_BusParameters;

typedef struct KHM_TemperatureRange {
  int32_t minTemperature; /* thousandths of a degree Celsius */
  int32_t maxTemperature;
} KHM_TemperatureRange;

typedef struct KHM_ThermalInterruptInfo {
  uint32_t word0;
  uint32_t word1;
} KHM_ThermalInterruptInfo;

/* The pending BIOS events, from the BIOS scratch registers 0, 2 and 6. */
typedef struct KHM_BiosEventInfo {
  uint8_t scratch6Bit10;
  uint8_t scratch0Bits26To28;
  uint8_t scratch6Bit28;
  uint32_t scratch0Code;
  uint8_t scratch2Bit28;
  uint8_t scratch2Bits26To27;
  uint32_t scratch2Code;
  uint8_t scratch6Bit30;
} KHM_BiosEventInfo;

/* What a fan can do (getFanSpeedInfo). */
typedef struct KT_FanSpeedInfo {
  uint32_t minPercent;
  uint32_t maxPercent;
  uint32_t minRPM;
  uint32_t maxRPM;
  uint8_t supportsPercentRead;
  uint8_t supportsPercentWrite;
  uint8_t supportsRPMRead;
  uint8_t supportsRPMWrite;
} KT_FanSpeedInfo;

/* A custom thermal-policy entry: the table entry's three bytes, widened. */
typedef struct KT_CustomThermalPolicyEntry {
  uint32_t values[3];
} KT_CustomThermalPolicyEntry;

/* A power state. Callers allocate offsetof(KT_PowerState, hardware) plus the
   back end's getPowerStateSize bytes; hooks and entry points that take a
   hardware state get the address of hardware, whose first word is the back
   end's magic. */
typedef struct KT_PowerState {
  uint32_t reserved[5]; /* neither read nor written by the library */
  uint32_t uiLabel;     /* 1 battery, 3 balanced, 5 performance */
  uint32_t internalFlags;
  uint32_t entryIndex;
  uint8_t flag0;
  uint8_t flag1;
  uint8_t internalDisplayOnly;
  uint8_t settingsBit14;
  uint8_t nonClockExtraByte;
  uint32_t pcieLanes;
  struct {
    uint8_t cleared;
    uint8_t refreshRateLimited;
    uint32_t refreshRateKind; /* 1: explicit */
    uint32_t explicitRefreshrate;
  } display;
  uint8_t settingsBit15;
  uint32_t minTemperature; /* thousandths of a degree */
  uint32_t maxTemperature;
  uint8_t disable3DLoadBalancing;
  uint8_t sleepForTimestamps;
  uint64_t hardware[];
} KT_PowerState;

/* Hooks; "hardware state" is the hardware member of a KT_PowerState. */
typedef uint32_t (*KHM_GetPowerStateSizeHook)(KHM_HwMgr*);
typedef uint32_t (*KHM_ComparePowerStatesHook)(KHM_HwMgr*, const void* state1, const void* state2);
typedef uint8_t (*KHM_IsBlankingNeededHook)(KHM_HwMgr*, const void* previous, const void* next);
typedef KT_Result (*KHM_GetTemperatureHook)(KHM_HwMgr*, int32_t* temperature);
typedef uint32_t (*KHM_GetPCIeLaneWidthHook)(KHM_HwMgr*);
typedef uint32_t (*KHM_GetNumberOfKinetraTableEntriesHook)(KHM_HwMgr*);
typedef KT_Result (*KHM_GetKinetraTableEntryHook)(KHM_HwMgr*, uint32_t index, KT_PowerState* state);
typedef KT_Result (*KHM_Action)(KHM_HwMgr*);
typedef KT_Result (*KHM_RegisterThermalInterruptHook)(KHM_HwMgr*, const KHM_ThermalInterruptInfo* info);
typedef KT_Result (*KHM_SetAsicBlockGatingHook)(KHM_HwMgr*, uint32_t block, uint32_t gate);
typedef uint8_t (*KHM_IsSafeForAsicBlockHook)(KHM_HwMgr*, const void* state, uint32_t block);
typedef uint8_t (*KHM_Query)(KHM_HwMgr*);
typedef KT_Result (*KHM_GetBiosEventInfoHook)(KHM_HwMgr*, KHM_BiosEventInfo* info);
typedef KT_Result (*KHM_WriteBiosEventFlagHook)(KHM_HwMgr*, uint8_t flag);
typedef uint32_t (*KHM_ReadBiosEventCodeHook)(KHM_HwMgr*);
typedef KT_Result (*KHM_GetFanSpeedInfoHook)(KHM_HwMgr*, KT_FanSpeedInfo* info);
typedef KT_Result (*KHM_GetValue)(KHM_HwMgr*, uint32_t* value);
typedef KT_Result (*KHM_SetValue)(KHM_HwMgr*, uint32_t value);
typedef KT_Result (*KHM_SetPerformanceLevelHook)(KHM_HwMgr*, void* state, uint32_t designation,
                                                 uint32_t levelIndex, const KHM_PerformanceLevel* level);
typedef KT_Result (*KHM_GetPerformanceLevelHook)(KHM_HwMgr*, const void* state, uint32_t designation,
                                                 uint32_t levelIndex, KHM_PerformanceLevel* level);
typedef KT_Result (*KHM_GetCurrentPerformanceSettingsHook)(KHM_HwMgr*, const void* state,
                                                           KHM_PerformanceLevel* level, uint32_t* designation,
                                                           uint32_t* levelIndex);
typedef KT_Result (*KHM_GetBusParametersHook)(KHM_HwMgr*, KHM_BusParameters* parameters);
typedef KT_Result (*KHM_CheckStatesEqualHook)(KHM_HwMgr*, const void* stateA, const void* stateB, uint8_t* equal);
/* A caller's throttle or CTF callback, called with the caller's argument. */
typedef void (*KHM_InterruptCallback)(void* argument);
typedef KT_Result (*KHM_RegisterCallbackHook)(KHM_HwMgr*, KHM_InterruptCallback callback, void* argument);
typedef KT_Result (*KHM_PatchBootState)(KHM_HwMgr*, void* state);
typedef KT_Result (*KHM_GetCustomThermalPolicyEntryHook)(KHM_HwMgr*, uint32_t index,
                                                         KT_CustomThermalPolicyEntry* entry);

typedef struct KHM_PlatformDescriptor {
  uint32_t platformCaps[KHM_PlatformCapsWords];
  uint32_t hardwareCapabilities; /* 0x20000400 from the chip back ends; not read */
  uint32_t engineClockLimit;     /* 10 kHz, 0 when unknown */
  uint32_t memoryClockLimit;
  uint32_t maximumTemperature; /* thousandths of a degree */
  uint32_t backEndValue0;      /* set by back ends only; not read */
  uint32_t backEndValue1;
  uint32_t performanceLevels;
  uint32_t backEndValue2;
  uint32_t minimumVDDC; /* mV */
  uint32_t maximumVDDC;
  uint32_t vddcStep;
  uint32_t hardwarePerformanceLevels;
  uint16_t powerConnector;
} KHM_PlatformDescriptor;

struct KHM_HwMgr {
  uint32_t chipFamily;
  uint32_t chipId;
  uint32_t hwRevision;
  KECI_Handle pKECI;
  void* pBackEndPrivateData;
  void* pThermalPrivateData;
  void* pSoftKinetraTable;
  uint32_t* registerWriteRing; /* {register index, value} pairs */
  uint32_t registerWriteRingSize;
  uint32_t registerWriteRingPosition;
  uint8_t thermalControllerType;
  uint8_t thermalControllerI2CLine;
  uint8_t thermalControllerI2CAddress;
  uint8_t noFan;
  uint8_t fanTachometerPulses;
  uint32_t fanMinRPM;
  uint32_t fanMaxRPM;
  KHM_PlatformDescriptor platformDescriptor;

  KHM_RuntimeTable setupAsicTable;
  KHM_RuntimeTable powerDownAsicTable;
  KHM_RuntimeTable setPowerStateTable;
  KHM_RuntimeTable setPowerStateDeferrableTable;
  KHM_RuntimeTable resetAsicTable;
  KHM_RuntimeTable startThermalControllerTable;
  KHM_RuntimeTable setTemperatureRangeTable;
  KHM_RuntimeTable setPCIeLaneWidthTable;
  KHM_RuntimeTable enableDynamicStateManagementTable;
  KHM_RuntimeTable disableDynamicStateManagementTable;
  KHM_RuntimeTable restrictPerformanceLevelsTable;
  KHM_RuntimeTable displayConfigurationChangedTable;

  KHM_GetPowerStateSizeHook getPowerStateSize;                           /* 0 */
  KHM_ComparePowerStatesHook comparePowerStates;                         /* 1 */
  KHM_IsBlankingNeededHook isBlankingNeeded;                             /* 2 */
  KHM_GetTemperatureHook getTemperature;                                 /* 3 */
  KHM_GetPCIeLaneWidthHook getPCIeLaneWidth;                             /* 4 */
  KHM_GetNumberOfKinetraTableEntriesHook getNumberOfKinetraTableEntries; /* 5 */
  KHM_GetKinetraTableEntryHook getKinetraTableEntry;                     /* 6 */
  KHM_Action stopThermalController;                                  /* 7 */
  KHM_Action uninitializeBackEnd;                                    /* 8 */
  KHM_Action uninitializeThermalController;                          /* 9 */
  KHM_RegisterThermalInterruptHook registerThermalInterrupt;             /* 10 */
  KHM_Action unregisterThermalInterrupt;                             /* 11 */
  KHM_SetAsicBlockGatingHook setAsicBlockGating;                         /* 12 */
  KHM_IsSafeForAsicBlockHook isSafeForAsicBlock;                         /* 13 */
  KHM_Query isHardwareReportedDCModeActive;                          /* 14 */
  KHM_GetBiosEventInfoHook getBiosEventInfo;                             /* 15 */
  KHM_WriteBiosEventFlagHook writeBiosEventFlag;                         /* 16 */
  KHM_ReadBiosEventCodeHook readBiosEventCode;                           /* 17 */
  KHM_GetFanSpeedInfoHook getFanSpeedInfo;                               /* 18 */
  KHM_GetValue getFanSpeedPercent;                                   /* 19 */
  KHM_GetValue getFanSpeedRPM;                                       /* 20 */
  KHM_SetValue setFanSpeedPercent;                                   /* 21 */
  KHM_SetValue setFanSpeedRPM;                                       /* 22 */
  KHM_Action resetFanSpeedToDefault;                                 /* 23 */
  KHM_SetPerformanceLevelHook setPerformanceLevel;                   /* 24 */
  KHM_GetPerformanceLevelHook getPerformanceLevel;                   /* 25 */
  KHM_GetValue getCurrentActivityPercent;                            /* 26 */
  KHM_GetCurrentPerformanceSettingsHook getCurrentPerformanceSettings;   /* 27 */
  KHM_GetBusParametersHook getBusParameters;                             /* 28 */
  KHM_CheckStatesEqualHook checkStatesEqual;                             /* 29 */
  KHM_SetValue enableDPMEventSource;                                 /* 30 */
  KHM_SetValue disableDPMEventSource;                                /* 31 */
  KHM_RegisterCallbackHook registerExternalThrottleInterrupt;        /* 32 */
  KHM_Action unregisterExternalThrottleInterrupt;                    /* 33 */
  KHM_PatchBootState patchBootState;                                 /* 34 */
  KHM_SetValue notifyHWOfPowerSource;                                /* 35 */
  KHM_Query isHardwareReportedCTFActive;                             /* 36 */
  KHM_RegisterCallbackHook registerCTFInterrupt;                     /* 37 */
  KHM_Action unregisterCTFInterrupt;                                 /* 38 */
  KHM_GetCustomThermalPolicyEntryHook getCustomThermalPolicyEntry;       /* 39 */
  KHM_GetValue getNumberOfCustomThermalPolicyEntry;                  /* 40 */
};

/* sizeof(KHM_HwMgr). */
uint32_t KHM_GetExtensionSize(void);

/* Cap n is bit n mod 32 of word n / 32; caps past the array read 0 and are
   not stored. */
uint32_t KHM_CapEnabled(const uint32_t* caps, uint32_t n);
void KHM_SetCap(uint32_t* caps, uint32_t n);
void KHM_UnsetCap(uint32_t* caps, uint32_t n);

/* The input of the set-power-state, deferrable and reset tables. */
typedef struct KHM_PowerStateChange {
  const void* currentState;
  const void* newState; /* the boot state for a reset */
} KHM_PowerStateChange;

/* The library instance: one record per graphics device, allocated and kept
   by the caller (power/KT_Instance.h starts and stops it). */
typedef struct KT_Instance {
  uint8_t active;           /* 1 while hwMgr is started and usable */
  KECI_Context keci;        /* the call-out context; its address is the call-out handle */
  KHM_HwMgr* hwMgr;         /* null when there is none */
  uint8_t disabledForLegacy; /* the chip is not supported and KT_DisableKTLibForLegacy keeps the library off */
  const struct KT_Instance* holder; /* the instance's own address while hwMgr is the library's; a start
                                       refuses an instance that holds a manager (memory the caller did not
                                       clear reads as holding none) */
} KT_Instance;

#ifdef __cplusplus
}
#endif

#endif
