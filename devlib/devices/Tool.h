/* The flat device interface: plain C functions whose names begin with Tool,
   each taking simple values and an adapter handle (a DeviceData pointer).
   ToolInitialize brings the device library up on the installed machine;
   ToolGetNextAdapter hands out the adapters' handles one by one; the
   device-level functions reach a handle's registers, PLL, memory controller
   and delay. Implemented in ToolFrame.cpp and ToolDevice.cpp beside this
   header.

   A handle is valid until the process ends. Functions that take a handle
   answer failure (their failure value, or nothing) for a null handle and
   before a successful ToolInitialize; a handle whose device number lies
   outside the device list raises the list's range error. */
#ifndef VELMORAN_DEVLIB_DEVICES_TOOL_H
#define VELMORAN_DEVLIB_DEVICES_TOOL_H

#include <stdint.h>

#include "devlib/core/DeviceData.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Enumerates the adapters on the first call. 1 on success; 0 on failure,
   with the reason copied into errorText (when not null; room for 256
   characters) and printed as "pTool error : <reason>". Later calls return 1
   at once and restart the adapter walk. */
int ToolInitialize(char* errorText);
/* Restarts the adapter walk; 1. */
int ToolResetAdapterEnumeration(void);
/* The next adapter's handle, after preparing the adapter (posting its chip
   when needed); null after the last one, and the walk starts over. */
DeviceData* ToolGetNextAdapter(void);
/* 0: nothing logged, 1: errors, 2: and warnings and information, 3: and
   debug lines with time stamps, "TOOL.LOG" flushed after every line. Other
   values change nothing. */
void ToolSetLogLevel(int32_t level);
/* Bit 0: Quessa adapters enumerated later read their ROM with the alternate
   ROM control. Returns 0. */
int ToolSetOptions(uint32_t options);
/* Configuration dword of any PCI function at offset & 0xFC; 0 on success,
   1 on failure (a null value pointer included). */
int ToolReadPCIConfig(uint8_t bus, uint8_t device, uint8_t function, uint32_t offset, uint32_t* value);
int ToolWritePCIConfig(uint8_t bus, uint8_t device, uint8_t function, uint32_t offset, uint32_t value);
/* The PCI device tree of the library (a CPCIDeviceManager), scanned on
   first use: 0 with it in *manager; 1 for a null handle or manager pointer
   (nothing stored), and 1 with null stored before ToolInitialize or when
   the scan fails. */
int ToolGetPCIDeviceManager(DeviceData* handle, void** manager);
/* Does nothing; 1. */
int ToolDummy(void);

/* The handle of the current device; null while there is none. */
DeviceData* ToolGetCurrentDeviceData(void);
/* Makes the handle's device the current device. */
void ToolSelectAdapter(DeviceData* handle);
void ToolDelay(DeviceData* handle, uint32_t microseconds);
/* Registers by byte offset in the 64 KB register window. */
uint32_t ToolReadReg32(DeviceData* handle, uint32_t offset);
void ToolWriteReg32(DeviceData* handle, uint32_t offset, uint32_t value);
uint32_t ToolReadPLLReg32(DeviceData* handle, uint8_t index);
void ToolWritePLLReg32(DeviceData* handle, uint8_t index, uint32_t value);
uint32_t ToolReadMCReg32(DeviceData* handle, uint16_t index);
void ToolWriteMCReg32(DeviceData* handle, uint16_t index, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
