/*
 * Finds an LM63 or LM64 sensor on the device's I2C lines during construction. It then serves
 * temperature and fan requests through single-register I2C reads and writes. Probe fixes line_ and
 * address_, which every later register access uses, and sets the found and LM64 flags.
 * GetRemoteTemperature combines the sensor with the chip's internal sensor, and the fan calls
 * return fixed defaults unless a sensor was found.
 */
#include "devlib/controls/thermal/CI2CThermalControl.h"

#include <ios>
#include <vector>

#include "devlib/controls/i2c/CI2CControl.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/CEnvironment.h"

namespace devlib {
namespace {

constexpr uint8_t kLM63 = 0x98;
// Probe order: each address is tried on every line before the next address is tried.
constexpr uint8_t kSensorAddresses[] = {kLM63, 0x30, 0x9C};
constexpr uint8_t kTemperatureMsb = 0x01;
constexpr uint8_t kTemperatureLsb = 0x10;
constexpr uint8_t kTachometerLow = 0x46;
constexpr uint8_t kTachometerHigh = 0x47;
constexpr uint8_t kPwmConfig = 0x4A;
constexpr uint8_t kPwmProgramming = 0x20;
constexpr uint8_t kPwmValue = 0x4C;
constexpr uint8_t kManufacturerId = 0xFE;
constexpr uint8_t kExpectedId = 0x01;
// For example, a tachometer count of 2700 gives 5400000 / 2700 = 2000 RPM.
constexpr int32_t kRpmPerCount = 5400000;

constexpr const char* kConstructor = "CI2CThermalControl::CI2CThermalControl() - ";

void Trace(const char* text) {
  LogStream() << text << std::endl;
  FlushLog();
}

}  // namespace

CI2CThermalControl::CI2CThermalControl(CDevice* device) : CThermalControl(device) {
  // Without an I2C control no probe runs, and only the internal sensor can enable temperature.
  CI2CControl* i2c = I2C();
  if (i2c != nullptr) {
    const std::vector<uint32_t> lines = *i2c->GetI2CLines();
    for (uint8_t address : kSensorAddresses) {
      bool found = false;
      for (uint32_t line : lines) {
        // The assignment keeps the result so the outer loop also stops at the first hit.
        if ((found = Probe(address, line))) break;
      }
      if (found) break;
    }
  }
  if (sensorFound) {
    temperatureSupported = true;
    fanControlSupported = true;
    // This loads pwmProgramming from the sensor, and it needs fanControlSupported set just above.
    GetFanPWMMode();
  } else if (device->HasInternalThermalSensor()) {
    temperatureSupported = true;
  }
}

bool CI2CThermalControl::Probe(uint8_t address, uint32_t line) {
  const char* part = address == kLM63 ? "LM63" : "LM64";
  LogStream() << kConstructor << "Detecting " << part << " on DDC line " << std::dec << line << std::endl;
  FlushLog();
  // ReadRegister addresses the sensor through line_ and address_, so they are set before the read
  // and zeroed again on a miss.
  line_ = static_cast<uint8_t>(line);
  address_ = address;
  if (ReadRegister(kManufacturerId) != kExpectedId) {
    LogStream() << kConstructor << "Sensor NOT detected at DDC " << std::dec << line << std::endl;
    FlushLog();
    line_ = 0;
    address_ = 0;
    return false;
  }
  sensorFound = true;
  // Any address other than 0x98 counts as an LM64.
  lm64 = address != kLM63;
  LogStream() << kConstructor << "Detected " << part << " on DDC line  " << std::hex << line << std::dec << std::endl;
  FlushLog();
  return true;
}

CI2CControl* CI2CThermalControl::I2C() const { return device->GetI2CControl(); }

uint8_t CI2CThermalControl::ReadRegister(uint8_t reg, bool select) {
  CI2CControl* i2c = I2C();
  if (select) i2c->SelectLine(line_);
  const uint8_t request[] = {address_, reg};
  // The register pointer is written with a start only, then a byte is read at address | 1 with
  // start and stop. The GetStatus result is not used.
  i2c->Write(2, request, I2CModeStartOnly);
  // 0xFF is the value the temperature retry treats as a failed read.
  uint8_t value = 0xFF;
  i2c->Read(static_cast<uint8_t>(address_ | 1), 1, &value, I2CModeStartStop);
  i2c->GetStatus();
  return value;
}

void CI2CThermalControl::WriteRegister(uint8_t reg, uint8_t value) {
  CI2CControl* i2c = I2C();
  i2c->SelectLine(line_);
  const uint8_t request[] = {address_, reg, value};
  i2c->Write(3, request, I2CModeStartStop);
  i2c->GetStatus();
}

uint8_t CI2CThermalControl::ReadTemperatureRegister(uint8_t reg, int& retries, bool select) {
  uint8_t value = ReadRegister(reg, select);
  // retries is shared by reference across both temperature reads, so together they retry at most
  // 10 times. Retries skip line selection.
  while (value == 0xFF && retries < kTemperatureRetries) {
    ++retries;
    value = ReadRegister(reg, false);
  }
  return value;
}

double CI2CThermalControl::GetRemoteTemperature() {
  double internal = 0.0;
  double external = 0.0;
  Trace("GetRemoteTemperature()");
  const bool hasInternal = device->HasInternalThermalSensor();
  if (hasInternal) {
    Trace("GetRemoteTemperature() - using internal TSS");
    internal = static_cast<double>(device->GetInternalTemperature());
  }
  if (sensorFound) {
    Trace("GetRemoteTemperature() - using LM6x");
    LogStream() << "GetRemoteTemperature() - ucI2CLine = " << std::hex << int{line_} << std::dec << std::endl;
    FlushLog();
    int retries = 0;
    // The LSB is read first and selects the line, and the MSB read reuses that selection.
    const uint8_t lsb = ReadTemperatureRegister(kTemperatureLsb, retries, true);
    // For example, msb 0xF6 and lsb 0x60 give -10 + 3 * 0.125 = -9.625 degrees.
    const uint8_t msb = ReadTemperatureRegister(kTemperatureMsb, retries, false);
    // Two's complement: the eighths add to the signed whole degrees.
    external = static_cast<int8_t>(msb) + (lsb >> 5) * 0.125;
  }
  LogStream() << "TSS temp = " << internal << std::endl << "LM6x temp = " << external << std::endl;
  FlushLog();
  if (!sensorFound) return internal;
  // With both sensors present the higher reading wins, and a tie goes to the external one.
  return hasInternal && internal > external ? internal : external;
}

int32_t CI2CThermalControl::GetFanSpeedRPM() {
  if (!fanControlSupported) return 0;
  const uint8_t low = ReadRegister(kTachometerLow);
  const uint8_t high = ReadRegister(kTachometerHigh);
  // The high byte fills bits 8-15 of the count.
  const uint16_t count = static_cast<uint16_t>(high << 8 | low);
  return count == 0 ? 0 : kRpmPerCount / count;
}

bool CI2CThermalControl::GetFanPWMMode() {
  if (!fanControlSupported) return false;
  pwmProgramming = (ReadRegister(kPwmConfig) & kPwmProgramming) != 0;
  return pwmProgramming;
}

bool CI2CThermalControl::SetFanPWMMode(bool enable) {
  if (!fanControlSupported) return false;
  uint8_t config = ReadRegister(kPwmConfig);
  config = enable ? config | kPwmProgramming : config & ~kPwmProgramming;
  WriteRegister(kPwmConfig, config);
  CI2CControl* i2c = I2C();
  uint8_t ignored = 0;
  // After the write, a one-byte read at the sensor is made and discarded. The mode returned is the
  // requested one, not a reread.
  i2c->Read(static_cast<uint8_t>(address_ | 1), 1, &ignored, I2CModeStartStop);
  i2c->GetStatus();
  pwmProgramming = enable;
  return enable;
}

uint8_t CI2CThermalControl::GetFanPWM() { return fanControlSupported ? ReadRegister(kPwmValue) : 0; }

uint32_t CI2CThermalControl::SetFanPWM(uint8_t value) {
  // 1 reports failure when there is no sensor to write to.
  if (!fanControlSupported) return 1;
  WriteRegister(kPwmValue, value);
  return I2C()->GetStatus();
}

}  // namespace devlib
