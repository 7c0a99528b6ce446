/* Lists the maker's graphics adapters of the simulated PC through the device
   library's flat interface: the example of docs/device-library.md.

     VELMORAN_MACHINE=machine.json ./devlib-list-adapters */
#include <stdio.h>

#include "devlib/devices/Tool.h"
#include "devlib/machine/ToolMachine.h"

int main(void) {
  char error[256] = "";
  DeviceData* adapter;
  if (!ToolInstallMachine(error)) {
    fprintf(stderr, "list_adapters: %s\n", error);
    return 1;
  }
  if (!ToolInitialize(error)) return 1; /* the reason is printed already */
  while ((adapter = ToolGetNextAdapter()) != NULL) {
    printf("%d: %s, straps 0x%02X, ASIC serial 0x%llX\n", adapter->index, adapter->idString, adapter->strapValue,
           (unsigned long long)adapter->asicSerial);
  }
  if (!ToolSaveMachine(error)) {
    fprintf(stderr, "list_adapters: %s\n", error);
    return 1;
  }
  return 0;
}
