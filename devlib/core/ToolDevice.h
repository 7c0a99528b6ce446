/* The device-level functions of the flat device interface: the current
   device's handle, selecting a device, and the delay and the register, PLL
   and memory-controller access of a handle's device. A null handle, or a call
   before the interface is initialised, reads 0 and does nothing else; a
   handle whose device number lies outside the device list raises the list's
   range error. Plain C declarations. */
#ifndef VELMORAN_DEVLIB_CORE_TOOLDEVICE_H
#define VELMORAN_DEVLIB_CORE_TOOLDEVICE_H

#include <stdint.h>

#include "devlib/core/DeviceData.h"

#ifdef __cplusplus
extern "C" {
#endif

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
