// The device-level functions of the flat device interface: the current
// device, selecting a device, and a handle's delay, registers, PLL and
// memory controller.

#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/Tool.h"

using devlib::DeviceOf;

extern "C" {

DeviceData* ToolGetCurrentDeviceData(void) {
  devlib::CGraphicsDevice* device = devlib::GetCurrentDevice();
  return device ? device->GetDeviceData() : nullptr;
}

void ToolSelectAdapter(DeviceData* handle) {
  if (auto* device = DeviceOf(handle)) devlib::SetCurrentDevice(device);
}

void ToolDelay(DeviceData* handle, uint32_t microseconds) {
  if (auto* device = DeviceOf(handle)) device->Delay(microseconds);
}

uint32_t ToolReadReg32(DeviceData* handle, uint32_t offset) {
  auto* device = DeviceOf(handle);
  return device ? device->ReadReg32(offset) : 0;
}

void ToolWriteReg32(DeviceData* handle, uint32_t offset, uint32_t value) {
  if (auto* device = DeviceOf(handle)) device->WriteReg32(offset, value);
}

uint32_t ToolReadPLLReg32(DeviceData* handle, uint8_t index) {
  auto* device = DeviceOf(handle);
  return device ? device->ReadPLLReg32(index) : 0;
}

void ToolWritePLLReg32(DeviceData* handle, uint8_t index, uint32_t value) {
  if (auto* device = DeviceOf(handle)) device->WritePLLReg32(index, value);
}

uint32_t ToolReadMCReg32(DeviceData* handle, uint16_t index) {
  auto* device = DeviceOf(handle);
  return device ? device->ReadMCReg32(index) : 0;
}

void ToolWriteMCReg32(DeviceData* handle, uint16_t index, uint32_t value) {
  if (auto* device = DeviceOf(handle)) device->WriteMCReg32(index, value);
}

}  // extern "C"
