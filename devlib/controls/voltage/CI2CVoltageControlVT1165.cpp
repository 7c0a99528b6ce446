/*
 * Drives the VT1165 over I2C using the constants of its header. Detect selects the line and
 * accepts only the expected device ID, and every other operation fails until it has. Reading goes
 * through the active index and then that slot's code; the override bit decides whether the index
 * sits in bits 4-5 with a slot register behind it, or in bits 0-1 with a fixed voltage. Setting
 * converts the request and writes it into each of the four slots.
 */
#include "devlib/controls/voltage/CI2CVoltageControlVT1165.h"

#include <cmath>

#include "devlib/controls/i2c/CI2CControl.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

constexpr const char* kName = "CI2CVoltageControlVT1165::";
constexpr double kBaseVolts = 0.45;
constexpr int64_t kBaseSteps = 4500;   // 0.45 V in 0.1 mV
constexpr int64_t kStepTenthsMv = 125;  // 12.5 mV
constexpr double kPlainBaseVolts = 1.0;
constexpr double kPlainStepVolts = 0.05;

void Trace(const char* text) {
  LogStream() << kName << text << std::endl;
  FlushLog();
}

}  // namespace

// It does not select the line. Detect and the SVID methods call SelectLine first, and ReadOverride
// relies on its caller having done so.
uint32_t CI2CVoltageControlVT1165::ReadRegister(uint8_t reg, uint8_t* value) {
  return i2c->ReadRegister(kAddress, reg, value, 1);
}

void CI2CVoltageControlVT1165::TraceFailedRead(const char* operation, const char* text, uint8_t reg,
                                               uint32_t status, uint8_t value) {
  LogStream() << kName << operation << "() - " << text << std::endl;
  LogStream() << kName << operation << "() " << ", ADDR = 0x" << LogHex2 << unsigned{kAddress} << ", Reg Offset = 0x"
              << LogHex2 << unsigned{reg} << ", status = " << std::dec << status << ", buf[0] = 0x" << LogHex2
              << unsigned{value} << std::dec << std::endl;
  FlushLog();
}

bool CI2CVoltageControlVT1165::Detect() {
  Trace("Detect()");
  i2c->SelectLine(static_cast<uint32_t>(line_));
  uint8_t id = 0;
  if (ReadRegister(kDeviceId, &id) != 0) {
    Trace("Detect() - Failed to read DEVICE_ID.");
    return false;
  }
  LogStream() << kName << "Detect() - VT1165 device ID = 0x" << LogHex2 << unsigned{id} << std::dec << std::endl;
  FlushLog();
  if (id != kVT1165DeviceId) return false;
  detected_ = true;
  Trace("Detect() - VT1165M/VT1105M device ID detected.");
  return true;
}

bool CI2CVoltageControlVT1165::ReadOverride(const char* operation, bool* set) {
  uint8_t value = 0;
  const uint32_t status = ReadRegister(kOverride, &value);
  if (status != 0) {
    TraceFailedRead(operation, "Failed to read OVERRIDE bit.", kOverride, status, value);
    return false;
  }
  *set = (value & 1) != 0;
  return true;
}

// An active-index byte of 0x21 gives index 2 with the override set and index 1 with it clear.
bool CI2CVoltageControlVT1165::GetSVIDIndex(uint16_t* index) {
  if (!detected_) return false;
  i2c->SelectLine(static_cast<uint32_t>(line_));
  bool override = false;
  if (!ReadOverride("GetSVIDIndex", &override)) return false;
  uint8_t value = 0;
  const uint32_t status = ReadRegister(kActiveIndex, &value);
  if (status != 0) {
    TraceFailedRead("GetSVIDIndex", "Failed to read VID.", kActiveIndex, status, value);
    return false;
  }
  *index = static_cast<uint16_t>(override ? (value >> 4) & 3 : value & 3);
  return true;
}

bool CI2CVoltageControlVT1165::GetSVIDVolt(uint16_t index, double* volts) {
  if (!detected_ || index >= kSlots) return false;
  i2c->SelectLine(static_cast<uint32_t>(line_));
  bool override = false;
  if (!ReadOverride("GetSVIDVolt", &override)) return false;
  // With the override clear no slot register is read: index 2 gives 1.00 + 2 × 0.05 = 1.10 V.
  if (!override) {
    *volts = kPlainBaseVolts + index * kPlainStepVolts;
    return true;
  }
  const uint8_t reg = static_cast<uint8_t>(kSVIDCode0 + index);
  uint8_t code = 0;
  const uint32_t status = ReadRegister(reg, &code);
  if (status != 0) {
    TraceFailedRead("GetSVIDVolt", "Failed to read SVID code.", reg, status, code);
    return false;
  }
  return SVIDCodeToVolt(code, volts);
}

// Code 4 gives 0.45 + 4 × 0.0125 = 0.50 V. Code 127, the highest accepted, gives 2.0375 V.
bool CI2CVoltageControlVT1165::SVIDCodeToVolt(uint32_t code, double* volts) {
  if (code >= kCodes) return false;
  *volts = kBaseVolts + code * 125 * 0.0001;
  return true;
}

bool CI2CVoltageControlVT1165::VoltToSVIDCode(double volts, uint32_t* code) {
  // The negated comparison refuses a NaN request along with anything below 0.45 V.
  if (!(volts >= kBaseVolts)) return false;
  const double tenths = std::round(volts * 10000.0);
  // The ceiling is 4500 + 125 × 128 = 20500 tenths of a millivolt, so 2.05 V and above are
  // refused.
  if (tenths >= static_cast<double>(kBaseSteps + kStepTenthsMv * kCodes)) return false;
  const int64_t steps = static_cast<int64_t>(tenths) - kBaseSteps;
  *code = static_cast<uint32_t>(steps / kStepTenthsMv);
  return true;
}

bool CI2CVoltageControlVT1165::SetSVIDVolt(uint16_t index, double volts) {
  if (!detected_ || index >= kSlots) return false;
  i2c->SelectLine(static_cast<uint32_t>(line_));
  bool override = false;
  if (!ReadOverride("SetSVIDVolt", &override)) return false;
  if (!override) {
    Trace("SetSVIDVolt() - Failed to set voltage using SVID because REF OVERRIDE is disabled.");
    return false;
  }
  uint32_t code = 0;
  if (!VoltToSVIDCode(volts, &code)) {
    LogStream() << kName << "SetSVIDVolt() - Failed to convert voltage = " << volts << " into SVID code."
                << std::endl;
    FlushLog();
    return false;
  }
  // Success is Write's return alone; the slot is not read back.
  const uint8_t bytes[] = {kAddress, static_cast<uint8_t>(kSVIDCode0 + index), static_cast<uint8_t>(code)};
  return i2c->Write(3, bytes, I2CModeStartStop) == 0;
}

// GetSVIDIndex and GetSVIDVolt each select the line and read the override bit themselves, so one
// GetVolt performs three or four register reads.
bool CI2CVoltageControlVT1165::GetVolt(double* volts) {
  if (!detected_ || mode_ != kMode) return false;
  uint16_t index = 0;
  if (!GetSVIDIndex(&index)) {
    Trace("GetVolt() - Failed to read SVID index.");
    return false;
  }
  double value = 0.0;
  if (!GetSVIDVolt(index, &value)) {
    Trace("GetVolt() - Failed to read voltage value.");
    return false;
  }
  *volts = value;
  return true;
}

bool CI2CVoltageControlVT1165::SetVolt(double volts) {
  if (!detected_ || mode_ != kMode) return false;
  // Each slot goes through SetSVIDVolt, which re-reads the override bit and repeats the
  // conversion. A request out of range therefore fails on slot 0, before anything is written.
  for (uint16_t slot = 0; slot < kSlots; ++slot) {
    if (!SetSVIDVolt(slot, volts)) {
      LogStream() << kName << "SetVolt() - Fail to set voltage for SVID index = " << slot << std::endl;
      FlushLog();
      return false;
    }
  }
  return true;
}

bool CI2CVoltageControlVT1165::SetMode(int mode) {
  if (mode != kMode) return false;
  mode_ = mode;
  return true;
}

}  // namespace devlib
