/*
 * Holds the process-wide device-list pointer and maps a handle's device number to its listed
 * device, checking the number against the list's size.
 */
#include "devlib/core/DeviceList.h"

#include "devlib/core/CEnvironment.h"

namespace devlib {
namespace {

DeviceList* g_deviceList = nullptr;

}  // namespace

DeviceList* GetDeviceList() { return g_deviceList; }
void SetDeviceList(DeviceList* list) { g_deviceList = list; }

CGraphicsDevice* DeviceOf(const DeviceData* handle) {
  if (handle == nullptr || g_deviceList == nullptr) return nullptr;
  if (handle->index < 0 || static_cast<size_t>(handle->index) >= g_deviceList->size()) return nullptr;
  return &(*g_deviceList)[static_cast<size_t>(handle->index)];
}

CGraphicsDevice* CurrentListedDevice() {
  CGraphicsDevice* device = GetCurrentDevice();
  // The current device is found again through its own handle, so the result is whichever listed
  // device that handle's number names.
  return device ? DeviceOf(device->GetDeviceData()) : nullptr;
}

}  // namespace devlib
