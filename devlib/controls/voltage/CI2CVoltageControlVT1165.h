#pragma once
// The VT1165 regulator (VT1165M / VT1105M, device ID 0x0A in register 0x1A)
// at I2C address 0xE0. It holds four SVID voltage slots (registers 0x15-0x18,
// volts = 0.45 + code × 0.0125 for codes 0-127) and a reference-override bit
// (register 0x19 bit 0): while it is set the slot named by the active index
// (register 0x1C bits 4-5) is in force; while it is clear the slots are not,
// the index is in bits 0-1 and index i stands for 1.00 + i × 0.05 V, and
// setting is refused.
//
// SetVolt writes the same code into all four slots, one after the other; a
// failure stops there and leaves the earlier slots changed. A request is
// rounded to 0.1 mV before it is divided into code steps, so a voltage typed
// in decimals (0.4875 V, 0.6625 V) gives its own code, not the one below.

#include <cstdint>

#include "devlib/controls/voltage/CI2CVoltageControl.h"

namespace devlib {

class CI2CVoltageControlVT1165 : public CI2CVoltageControl {
 public:
  static constexpr uint8_t kAddress = 0xE0;
  static constexpr uint8_t kSVIDCode0 = 0x15;
  static constexpr uint8_t kOverride = 0x19;
  static constexpr uint8_t kDeviceId = 0x1A;
  static constexpr uint8_t kActiveIndex = 0x1C;
  static constexpr uint8_t kVT1165DeviceId = 0x0A;
  static constexpr int kMode = 3;
  static constexpr uint16_t kSlots = 4;
  static constexpr uint32_t kCodes = 128;

  CI2CVoltageControlVT1165(CI2CControl* i2c, int line) : CI2CVoltageControl(i2c), line_(line) {}

  bool SetVolt(double volts) override;
  bool GetVolt(double* volts) override;
  bool Detect() override;

  bool GetSVIDIndex(uint16_t* index);
  bool GetSVIDVolt(uint16_t index, double* volts);
  bool SetSVIDVolt(uint16_t index, double volts);
  static bool SVIDCodeToVolt(uint32_t code, double* volts);
  static bool VoltToSVIDCode(double volts, uint32_t* code);
  // Accepts only mode 3.
  bool SetMode(int mode);

 private:
  // Reads one register on the regulator's line; the I2C status.
  uint32_t ReadRegister(uint8_t reg, uint8_t* value);
  // The failed read's trace and its detail line.
  static void TraceFailedRead(const char* operation, const char* text, uint8_t reg, uint32_t status, uint8_t value);
  // Reads REF OVERRIDE into *set; false (traced) when the read fails.
  bool ReadOverride(const char* operation, bool* set);

  int line_;
  bool detected_ = false;
  int mode_ = kMode;
};

}  // namespace devlib
