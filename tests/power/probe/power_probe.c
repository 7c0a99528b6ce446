/* A program in C against the power library's public headers and the flat
   device interface alone, for the library's end-to-end tests: it installs
   the simulated PC named by VELMORAN_MACHINE, raises the tool log to the
   level its argument gives (when it has one), starts the library on the
   first adapter, calls every entry point of the hardware manager on the
   table's states, prints one line per call, stops the library and writes
   the machine back. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "devlib/devices/Tool.h"
#include "devlib/machine/ToolMachine.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"

static KT_PowerState* NewState(KHM_HwMgr* hwMgr) {
  /* Zeroed, sized for the fields before `hardware` plus the manager's hardware-state size. The
     caller frees it. */
  return calloc(1, offsetof(KT_PowerState, hardware) + KHM_GetPowerStateSize(hwMgr));
}

/* Prints the result code and the three fields. The line always appears, whatever the call
   returned. */
static void PrintLevel(KHM_HwMgr* hwMgr, const char* name, const KT_PowerState* state, uint32_t index) {
  KHM_PerformanceLevel level;
  KT_Result r =
      KHM_GetPerformanceLevel(hwMgr, state->hardware, KHM_PerformanceLevelDesignation_Activity, index, &level);
  printf("%s level %u = %u: engine %u memory %u vddc %u\n", name, (unsigned)index, (unsigned)r,
         (unsigned)level.engineClock, (unsigned)level.memoryClock, (unsigned)level.vddc);
}

/* Prints every table entry and its first three levels. It then loads entry 0 into both a and b so
   they start equal, changes a's level 1 and b's clocks, and prints each comparison and operation
   against that pair. */
static void States(KHM_HwMgr* hwMgr) {
  uint32_t count = KHM_GetNumberOfKinetraTableEntries(hwMgr);
  KT_PowerState* a = NewState(hwMgr);
  KT_PowerState* b = NewState(hwMgr);
  KHM_PerformanceLevel level = {50000, 60000, 1100, 0, 0};
  KHM_Clocks clocks = {33333, 44444};
  KHM_ClockInfo info;
  /* 9 is a sentinel: a printed 9 shows the call left the output alone. */
  uint8_t equal = 9;
  uint32_t i, j;
  printf("KHM_GetPowerStateSize = %u\n", (unsigned)KHM_GetPowerStateSize(hwMgr));
  printf("KHM_GetNumberOfKinetraTableEntries = %u\n", (unsigned)count);
  for (i = 0; i < count; ++i) {
    KT_Result r = KHM_GetKinetraTableEntry(hwMgr, i, a);
    printf("KHM_GetKinetraTableEntry %u = %u: label %u\n", (unsigned)i, (unsigned)r, (unsigned)a->uiLabel);
    for (j = 0; j < 3; ++j) PrintLevel(hwMgr, "entry", a, j);
  }
  KHM_GetKinetraTableEntry(hwMgr, 0, a);
  KHM_GetKinetraTableEntry(hwMgr, 0, b);
  /* The order in which C evaluates a call's arguments is unspecified. Printing `equal` in a second
     printf makes sure it is read after KHM_CheckStatesEqual has written it. */
  printf("KHM_CheckStatesEqual = %u", (unsigned)KHM_CheckStatesEqual(hwMgr, a->hardware, b->hardware, &equal));
  printf(": %u\n", (unsigned)equal);
  printf("KHM_SetPerformanceLevel 1 = %u\n",
         (unsigned)KHM_SetPerformanceLevel(hwMgr, a->hardware, KHM_PerformanceLevelDesignation_Activity, 1, &level));
  PrintLevel(hwMgr, "set", a, 1);
  printf("KHM_ComparePowerStates = %u\n", (unsigned)KHM_ComparePowerStates(hwMgr, a->hardware, b->hardware));
  printf("KHM_SetClocks = %u\n", (unsigned)KHM_SetClocks(hwMgr, b->hardware, &clocks));
  for (j = 0; j < 3; ++j) PrintLevel(hwMgr, "clocks", b, j);
  printf("KHM_ComparePowerStates = %u\n", (unsigned)KHM_ComparePowerStates(hwMgr, a->hardware, b->hardware));
  printf("KHM_GetClockInfo = %u", (unsigned)KHM_GetClockInfo(hwMgr, b->hardware, &info));
  /* Printed separately, after KHM_GetClockInfo has filled `info`. */
  printf(": memory %u-%u engine %u-%u\n", (unsigned)info.minMemoryClock, (unsigned)info.maxMemoryClock,
         (unsigned)info.minEngineClock, (unsigned)info.maxEngineClock);
  printf("KHM_IsBlankingNeeded = %u\n", (unsigned)KHM_IsBlankingNeeded(hwMgr, a->hardware, b->hardware));
  printf("KHM_IsSafeForAsicBlock = %u\n", (unsigned)KHM_IsSafeForAsicBlock(hwMgr, a->hardware, 0));
  printf("KHM_SetPowerState = %u\n", (unsigned)KHM_SetPowerState(hwMgr, a->hardware, b->hardware));
  printf("KHM_SetPowerStateDeferrable = %u\n", (unsigned)KHM_SetPowerStateDeferrable(hwMgr, a->hardware, b->hardware));
  printf("KHM_ResetAsic = %u\n", (unsigned)KHM_ResetAsic(hwMgr, a->hardware, b->hardware));
  printf("KHM_EnableDynamicStateManagement = %u\n", (unsigned)KHM_EnableDynamicStateManagement(hwMgr, a->hardware));
  printf("KHM_DisableDynamicStateManagement = %u\n", (unsigned)KHM_DisableDynamicStateManagement(hwMgr, a->hardware));
  {
    /* Sentinels, so an unwritten designation or index prints as 9. */
    uint32_t designation = 9, index = 9;
    KT_Result r = KHM_GetCurrentPerformanceSettings(hwMgr, b->hardware, &level, &designation, &index);
    printf("KHM_GetCurrentPerformanceSettings = %u: engine %u memory %u designation %u index %u\n", (unsigned)r,
           (unsigned)level.engineClock, (unsigned)level.memoryClock, (unsigned)designation, (unsigned)index);
  }
  free(a);
  free(b);
}

/* Width 8, then 17, each read back, so the output shows whether 17 was taken or the width kept. */
static void Lanes(KHM_HwMgr* hwMgr) {
  KHM_BusParameters bus;
  printf("KHM_SetPCIeLaneWidth 8 = %u\n", (unsigned)KHM_SetPCIeLaneWidth(hwMgr, 8));
  printf("KHM_GetPCIeLaneWidth = %u\n", (unsigned)KHM_GetPCIeLaneWidth(hwMgr));
  printf("KHM_SetPCIeLaneWidth 17 = %u\n", (unsigned)KHM_SetPCIeLaneWidth(hwMgr, 17));
  printf("KHM_GetPCIeLaneWidth = %u\n", (unsigned)KHM_GetPCIeLaneWidth(hwMgr));
  printf("KHM_GetBusParameters = %u", (unsigned)KHM_GetBusParameters(hwMgr, &bus));
  /* Printed after the call that fills `bus`. */
  printf(": %u %u %u\n", (unsigned)bus.busSpeed, (unsigned)bus.currentLanes, (unsigned)bus.maximumLanes);
}

static void Thermal(KHM_HwMgr* hwMgr) {
  int32_t temperature = 0;
  uint32_t value = 0;
  KT_FanSpeedInfo fan;
  KHM_TemperatureRange range = {10000, 90000};
  KHM_ThermalInterruptInfo interrupt = {1, 2};
  printf("KHM_GetTemperature = %u", (unsigned)KHM_GetTemperature(hwMgr, &temperature));
  /* Printed after KHM_GetTemperature has written it, for the same reason as in States. */
  printf(": %d\n", (int)temperature);
  printf("KHM_StartThermalController = %u\n", (unsigned)KHM_StartThermalController(hwMgr, &range));
  printf("KHM_SetTemperatureRange = %u\n", (unsigned)KHM_SetTemperatureRange(hwMgr, &range));
  printf("KHM_StopThermalController = %u\n", (unsigned)KHM_StopThermalController(hwMgr));
  printf("KHM_RegisterThermalInterrupt = %u\n", (unsigned)KHM_RegisterThermalInterrupt(hwMgr, &interrupt));
  printf("KHM_UnregisterThermalInterrupt = %u\n", (unsigned)KHM_UnregisterThermalInterrupt(hwMgr));
  printf("KHM_GetFanSpeedInfo = %u\n", (unsigned)KHM_GetFanSpeedInfo(hwMgr, &fan));
  printf("KHM_GetFanSpeedPercent = %u\n", (unsigned)KHM_GetFanSpeedPercent(hwMgr, &value));
  printf("KHM_GetFanSpeedRPM = %u\n", (unsigned)KHM_GetFanSpeedRPM(hwMgr, &value));
  printf("KHM_SetFanSpeedPercent = %u\n", (unsigned)KHM_SetFanSpeedPercent(hwMgr, 50));
  printf("KHM_SetFanSpeedRPM = %u\n", (unsigned)KHM_SetFanSpeedRPM(hwMgr, 2000));
  printf("KHM_ResetFanSpeedToDefault = %u\n", (unsigned)KHM_ResetFanSpeedToDefault(hwMgr));
}

static void Rest(KHM_HwMgr* hwMgr) {
  KHM_BiosEventInfo events;
  uint32_t value = 9;
  KT_CustomThermalPolicyEntry policy;
  const void* table = NULL;
  uint32_t length = 0;
  const KHM_PlatformDescriptor* platform = KHM_GetPlatformDescriptor(hwMgr);
  printf("KHM_GetPlatformDescriptor: levels %u\n", (unsigned)platform->performanceLevels);
  printf("KHM_Test_GetKinetraTable = %u", (unsigned)KHM_Test_GetKinetraTable(hwMgr, &table, &length));
  /* `length` is printed in its own call, after it is filled. */
  printf(": %u bytes\n", (unsigned)length);
  printf("KHM_SetupAsic = %u\n", (unsigned)KHM_SetupAsic(hwMgr));
  printf("KHM_PowerDownAsic = %u\n", (unsigned)KHM_PowerDownAsic(hwMgr));
  printf("KHM_RestrictPerformanceLevels = %u\n", (unsigned)KHM_RestrictPerformanceLevels(hwMgr, 2));
  printf("KHM_DisplayConfigurationChanged = %u\n", (unsigned)KHM_DisplayConfigurationChanged(hwMgr));
  printf("KHM_SetAsicBlockGating = %u\n", (unsigned)KHM_SetAsicBlockGating(hwMgr, 1, 1));
  printf("KHM_GetBiosEventInfo = %u\n", (unsigned)KHM_GetBiosEventInfo(hwMgr, &events));
  printf("KHM_WriteBiosEventFlag = %u\n", (unsigned)KHM_WriteBiosEventFlag(hwMgr, 1));
  printf("KHM_ReadBiosEventCode = %u\n", (unsigned)KHM_ReadBiosEventCode(hwMgr));
  printf("KHM_EnableDPMEventSource = %u\n", (unsigned)KHM_EnableDPMEventSource(hwMgr, 1));
  printf("KHM_DisableDPMEventSource = %u\n", (unsigned)KHM_DisableDPMEventSource(hwMgr, 1));
  printf("KHM_RegisterExternalThrottleInterrupt = %u\n", (unsigned)KHM_RegisterExternalThrottleInterrupt(hwMgr, NULL, NULL));
  printf("KHM_UnregisterExternalThrottleInterrupt = %u\n", (unsigned)KHM_UnregisterExternalThrottleInterrupt(hwMgr));
  printf("KHM_RegisterCTFInterrupt = %u\n", (unsigned)KHM_RegisterCTFInterrupt(hwMgr, NULL, NULL));
  printf("KHM_UnregisterCTFInterrupt = %u\n", (unsigned)KHM_UnregisterCTFInterrupt(hwMgr));
  printf("KHM_IsHardwareReportedCTFActive = %u\n", (unsigned)KHM_IsHardwareReportedCTFActive(hwMgr));
  printf("KHM_IsHardwareReportedDCModeActive = %u\n", (unsigned)KHM_IsHardwareReportedDCModeActive(hwMgr));
  printf("KHM_GetCurrentActivityPercent = %u\n", (unsigned)KHM_GetCurrentActivityPercent(hwMgr, &value));
  printf("KHM_NotifyHWOfPowerSource = %u\n", (unsigned)KHM_NotifyHWOfPowerSource(hwMgr, 1));
  printf("KHM_GetNumberOfCustomThermalPolicyEntry = %u",
         (unsigned)KHM_GetNumberOfCustomThermalPolicyEntry(hwMgr, &value));
  /* The count is printed after the call that writes it into `value`. */
  printf(": %u\n", (unsigned)value);
  printf("KHM_GetCustomThermalPolicyEntry = %u\n", (unsigned)KHM_GetCustomThermalPolicyEntry(hwMgr, 0, &policy));
}

int main(int argc, char** argv) {
  char error[256] = "";
  DeviceData* adapter;
  KT_Instance* instance;
  uint8_t started;
  /* Unbuffered, so each line reaches stdout as soon as it is printed, in call order. */
  setvbuf(stdout, NULL, _IONBF, 0);
  /* Setup failures exit with 2, with the tool's message on stderr. */
  if (!ToolInstallMachine(error)) {
    fprintf(stderr, "power-probe: %s\n", error);
    return 2;
  }
  /* Base 0 lets the level be given in decimal, 0x hex or leading-0 octal. */
  if (argc > 1) ToolSetLogLevel((int32_t)strtol(argv[1], NULL, 0));
  if (!ToolInitialize(error) || (adapter = ToolGetNextAdapter()) == NULL) return 2;
  ToolSelectAdapter(adapter);
  instance = malloc(KT_GetInstanceSize());
  if (instance == NULL) return 2;
  /* Filling with a non-zero byte pattern means the printed fields show only what KT_Initialize
     wrote. */
  memset(instance, 0xA5, KT_GetInstanceSize());
  started = KT_Initialize(instance, 0x1234);
  printf("KT_Initialize = %u: active %u manager %s disabledForLegacy %u\n", (unsigned)started,
         (unsigned)instance->active, instance->hwMgr != NULL ? "set" : "null", (unsigned)instance->disabledForLegacy);
  /* The entry points run only on an active instance. Otherwise one call prints the count with
     whatever manager pointer initialisation left. */
  if (instance->active) {
    States(instance->hwMgr);
    Lanes(instance->hwMgr);
    Thermal(instance->hwMgr);
    Rest(instance->hwMgr);
  } else {
    printf("KHM_GetNumberOfKinetraTableEntries = %u\n", (unsigned)KHM_GetNumberOfKinetraTableEntries(instance->hwMgr));
  }
  /* Uninitialised only if KT_Initialize reported it started. */
  if (started) printf("KT_UnInitialize = %u\n", (unsigned)KT_UnInitialize(instance));
  free(instance);
  /* The machine is written back after the library has stopped and the instance is freed. */
  if (!ToolSaveMachine(error)) {
    fprintf(stderr, "power-probe: %s\n", error);
    return 2;
  }
  return 0;
}
