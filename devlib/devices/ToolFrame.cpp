// The frame of the flat device interface: start-up, the adapter walk, the
// log level, options and raw configuration access.

#include <cstdio>
#include <cstring>
#include <exception>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CPCIDeviceManager.h"
#include "devlib/core/CPlatformService.h"
#include "devlib/core/CToolLog.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/CDeviceEnumerator.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/RegisterGraphicsDevices.h"
#include "devlib/devices/Tool.h"
#include "platform/Platform.h"

namespace devlib {

// The known device IDs are in the creator registry before main runs.
const int RegisterGraphicsDevices = RegisterKnownDeviceIds();

}  // namespace devlib

namespace {

uint32_t g_adapterCounter = 0;

void ReportFailure(const char* reason, char* errorText) {
  if (errorText != nullptr) {
    std::strncpy(errorText, reason, 255);
    errorText[255] = '\0';
  }
  char line[300];
  std::snprintf(line, sizeof line, "pTool error : %s\n", reason);
  // Without a machine there is no console of it to print on.
  if (platform::Installed()) {
    platform::ConsoleWrite(line);
  } else {
    std::fputs(line, stderr);
  }
}

constexpr const char* kNoMachine = "no machine installed";

}  // namespace

extern "C" {

int ToolInitialize(char* errorText) {
  if (!platform::Installed()) {
    ReportFailure(kNoMachine, errorText);
    return 0;
  }
  try {
    devlib::SetDeviceList(&devlib::CDeviceEnumerator::Instance()->devices());
    g_adapterCounter = 0;
    return 1;
  } catch (const std::exception& error) {
    ReportFailure(error.what(), errorText);
    return 0;
  }
}

int ToolResetAdapterEnumeration(void) {
  g_adapterCounter = 0;
  return 1;
}

DeviceData* ToolGetNextAdapter(void) {
  devlib::DeviceList* list = devlib::GetDeviceList();
  if (list == nullptr) return nullptr;
  if (g_adapterCounter >= list->size()) {
    g_adapterCounter = 0;
    return nullptr;
  }
  devlib::CGraphicsDevice& device = list->at(g_adapterCounter++);
  // Posting a chip runs its video BIOS's tables, which select the device they
  // run on; the walk leaves the caller's selection as it was.
  devlib::CGraphicsDevice* selected = devlib::GetCurrentDevice();
  device.InitDevice();
  devlib::SetCurrentDevice(selected);
  return device.GetDeviceData();
}

void ToolSetLogLevel(int32_t level) {
  if (level < 0 || level > 3) return;
  devlib::CToolLog* log = devlib::CToolLog::Instance();
  log->SetLevel(level);
  if (level == 3) {
    log->SetAutoFlush(true);
    log->SetTimestamps(true);
  }
}

int ToolSetOptions(uint32_t options) {
  if (options & 1) devlib::CQuessaGraphicsDevice::SetRomReadFlag(1);
  return 0;
}

int ToolReadPCIConfig(uint8_t bus, uint8_t device, uint8_t function, uint32_t offset, uint32_t* value) {
  if (value == nullptr || !platform::Installed()) return 1;
  uint32_t read = 0;
  const bool ok = devlib::GetPlatformService()->ReadPCIConfigDword(bus, device, function, offset, &read);
  *value = read;
  return ok ? 0 : 1;
}

int ToolWritePCIConfig(uint8_t bus, uint8_t device, uint8_t function, uint32_t offset, uint32_t value) {
  if (!platform::Installed()) return 1;
  return devlib::GetPlatformService()->WritePCIConfigDword(bus, device, function, offset, value) ? 0 : 1;
}

int ToolGetPCIDeviceManager(DeviceData* handle, void** manager) {
  if (handle == nullptr || manager == nullptr) return 1;
  *manager = nullptr;
  if (devlib::DeviceOf(handle) == nullptr) return 1;
  try {
    *manager = devlib::GetPCIDeviceManager();
    return 0;
  } catch (...) {
    return 1;
  }
}

int ToolDummy(void) { return 1; }

}  // extern "C"
