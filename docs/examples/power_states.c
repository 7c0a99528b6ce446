/* Lists the power states of the first adapter of the simulated PC through
   the power-management library: the example of docs/power-library.md. For
   each state of the video BIOS's power-state table it prints the entry
   index, the label (1 battery, 3 balanced, 5 performance) and the engine and
   memory clocks of each performance level, in units of 10 kHz.

     VELMORAN_MACHINE=machine.json ./power-list-states */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include "devlib/devices/Tool.h"
#include "devlib/machine/ToolMachine.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"

static void ListStates(KHM_HwMgr* hwMgr) {
  const uint32_t count = KHM_GetNumberOfKinetraTableEntries(hwMgr);
  const uint32_t levels = KHM_GetPlatformDescriptor(hwMgr)->performanceLevels;
  KT_PowerState* state = calloc(1, offsetof(KT_PowerState, hardware) + KHM_GetPowerStateSize(hwMgr));
  uint32_t i, level;
  if (state == NULL) return;
  for (i = 0; i < count; ++i) {
    if (KHM_GetKinetraTableEntry(hwMgr, i, state) != KT_Result_OK) {
      printf("state %u: unreadable\n", (unsigned)i);
      continue;
    }
    printf("state %u: label %u", (unsigned)state->entryIndex, (unsigned)state->uiLabel);
    for (level = 0; level < levels; ++level) {
      KHM_PerformanceLevel clocks;
      if (KHM_GetPerformanceLevel(hwMgr, state->hardware, KHM_PerformanceLevelDesignation_Activity, level, &clocks) ==
          KT_Result_OK) {
        printf(", level %u engine %u memory %u", (unsigned)level, (unsigned)clocks.engineClock,
               (unsigned)clocks.memoryClock);
      }
    }
    printf("\n");
  }
  free(state);
}

int main(void) {
  char error[256] = "";
  DeviceData* adapter;
  KT_Instance* instance;
  int status = 0;
  if (!ToolInstallMachine(error)) {
    fprintf(stderr, "power_states: %s\n", error);
    return 1;
  }
  if (!ToolInitialize(error) || (adapter = ToolGetNextAdapter()) == NULL) return 1;
  ToolSelectAdapter(adapter);
  instance = calloc(1, KT_GetInstanceSize());
  if (instance == NULL) return 1;
  if (!KT_Initialize(instance, 0)) {
    fprintf(stderr, "power_states: the power-management library did not start\n");
    status = 1;
  } else if (!instance->active) {
    printf("the library does not serve this chip\n");
  } else {
    ListStates(instance->hwMgr);
  }
  if (instance->hwMgr != NULL) KT_UnInitialize(instance);
  free(instance);
  if (!ToolSaveMachine(error)) {
    fprintf(stderr, "power_states: %s\n", error);
    return 1;
  }
  return status;
}
