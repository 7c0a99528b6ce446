/*
 * Routes the power library's I2C call-outs to the device library's I2C control. Registering a line
 * maps it to a channel in a process-wide map, and each request selects that channel on the current
 * device and performs one register write or one register read.
 */
#include "I2CHostEntries.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "devlib/controls/i2c/CI2CControl.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "power/thermal/KT_ThermalI2C.h"

namespace power_test {
namespace {

std::map<uint32_t, uint32_t>& Channels() {
  static std::map<uint32_t, uint32_t> channels;
  return channels;
}

KT_Result RegisterI2CChannel(KECI_Handle, uint32_t line, uint32_t channel) {
  Channels()[line] = channel;
  return KT_Result_OK;
}

KT_Result ExecuteI2C(KECI_Handle, const void* input, void* output) {
  const auto* request = static_cast<const KT_I2CRequest*>(input);
  auto* response = static_cast<KT_I2CResponse*>(output);
  devlib::CGraphicsDevice* device = devlib::GetCurrentDevice();
  const auto channel = Channels().find(request->line);
  if (device == nullptr || device->GetI2CControl() == nullptr || channel == Channels().end()) return KT_Result_Failed;
  devlib::CI2CControl& i2c = *device->GetI2CControl();
  i2c.SelectLine(channel->second);
  // The low read/write bit is cleared, so 0x99 and 0x98 reach the same device.
  const auto address = static_cast<uint8_t>(request->address & 0xFE);
  const auto reg = static_cast<uint8_t>(request->registerIndex);
  uint32_t status = 0;
  if (request->writeCount != 0) {
    // Only the first data byte is sent, whatever writeCount holds.
    const uint8_t bytes[3] = {address, reg, request->writeData[0]};
    status = i2c.Write(3, bytes, devlib::I2CModeStartStop);
  } else {
    // Clamped to the response buffer, so a larger readCount cannot overrun it.
    const uint32_t count = std::min<uint32_t>(request->readCount, sizeof response->data);
    status = i2c.ReadRegister(address, reg, response->data, static_cast<uint16_t>(count));
  }
  return status == 0 ? KT_Result_OK : KT_Result_Failed;
}

}  // namespace

void InstallI2CEntries(ExtendedHost& host) {
  Channels().clear();
  host.Table().RegisterI2CChannel = RegisterI2CChannel;
  host.Table().ExecuteI2C = ExecuteI2C;
}

}  // namespace power_test
