// The device-level functions of the flat device interface: the current
// device, selecting a device, and a handle's delay, registers, PLL, memory
// controller and identity.

#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/Tool.h"
#include "devlib/devices/ToolCall.h"

namespace devlib::tool {

// Writes one error line with the FERRUN_ERROR prefix and flushes it at once, so the line reaches
// the log without waiting for later output.
void TraceFailure(const char* what) {
  LogStream() << "FERRUN_ERROR : " << what << std::endl;
  FlushLog();
}

}  // namespace devlib::tool

using devlib::CGraphicsDevice;
using devlib::tool::OnDevice;
using devlib::tool::WithDevice;

namespace {

// A device operation without a result, the current device left as it is.
template <typename Call>
void WithDeviceOnly(DeviceData* handle, Call&& call) {
  // The false fallback and the true answer only give WithDevice a bool result. Both are dropped,
  // so callers learn nothing about whether a device was found.
  WithDevice(handle, false, [&](CGraphicsDevice& device) {
    call(device);
    return true;
  });
}

}  // namespace

extern "C" {

DeviceData* ToolGetCurrentDeviceData(void) {
  // Null when no device is current. Otherwise the current device's DeviceData, which the other
  // Tool calls take as their handle.
  CGraphicsDevice* device = devlib::GetCurrentDevice();
  return device ? device->GetDeviceData() : nullptr;
}

void ToolSelectAdapter(DeviceData* handle) {
  // Makes the handle's device the current device, which calls without a handle, such as the KECI
  // host's, then reach.
  WithDeviceOnly(handle, [](CGraphicsDevice& device) { devlib::SetCurrentDevice(&device); });
}

void ToolDelay(DeviceData* handle, uint32_t microseconds) {
  // microseconds goes to the device's Delay unchanged.
  WithDeviceOnly(handle, [&](CGraphicsDevice& device) { device.Delay(microseconds); });
}

uint32_t ToolReadReg32(DeviceData* handle, uint32_t offset) {
  // Register reads answer 0 when WithDevice does not run the call, the same value a register
  // holding 0 gives.
  return WithDevice(handle, 0u, [&](CGraphicsDevice& device) { return device.ReadReg32(offset); });
}

void ToolWriteReg32(DeviceData* handle, uint32_t offset, uint32_t value) {
  WithDeviceOnly(handle, [&](CGraphicsDevice& device) { device.WriteReg32(offset, value); });
}

uint32_t ToolReadPLLReg32(DeviceData* handle, uint8_t index) {
  // The PLL index is an 8-bit value, and the MC index below is a 16-bit value.
  return WithDevice(handle, 0u, [&](CGraphicsDevice& device) { return device.ReadPLLReg32(index); });
}

void ToolWritePLLReg32(DeviceData* handle, uint8_t index, uint32_t value) {
  WithDeviceOnly(handle, [&](CGraphicsDevice& device) { device.WritePLLReg32(index, value); });
}

uint32_t ToolReadMCReg32(DeviceData* handle, uint16_t index) {
  return WithDevice(handle, 0u, [&](CGraphicsDevice& device) { return device.ReadMCReg32(index); });
}

void ToolWriteMCReg32(DeviceData* handle, uint16_t index, uint32_t value) {
  WithDeviceOnly(handle, [&](CGraphicsDevice& device) { device.WriteMCReg32(index, value); });
}

uint64_t ToolGetRomImageAddress(DeviceData* handle) {
  return WithDevice(handle, uint64_t{0}, [](CGraphicsDevice& device) { return device.GetRomImageAddress(); });
}

uint16_t ToolGetDeviceID(DeviceData* handle) {
  // The identity reads go through OnDevice rather than WithDevice, and answer 0 as their fallback.
  return OnDevice(handle, uint16_t{0}, [](CGraphicsDevice& device) { return device.GetDeviceID(); });
}

uint64_t ToolGetAsicSerialNumber(DeviceData* handle) {
  return OnDevice(handle, uint64_t{0}, [](CGraphicsDevice& device) { return device.GetAsicSerialNumber(); });
}

uint16_t ToolGetSpareWord(DeviceData* handle) {
  return OnDevice(handle, uint16_t{0}, [](CGraphicsDevice& device) { return device.GetSpareWord(); });
}

}  // extern "C"
