#pragma once
// The code-table regulators of the Brisko and Grendo board designs: one
// register byte selects the output voltage from a fixed code table. The
// regulator answers on I2C line 1; its register 0 reads 0xFF while its
// voltage register holds a code, which is how Detect knows it. The four
// regulators differ only in address, voltage register and table (rows in
// ascending voltage; codes with bit 7 set lie below code 0x00), so one class
// reads them all from constant rows; the variants name a row each.
//
// VoltToHex answers the highest table voltage not above the request and, for
// a request below the whole table, the lowest row: a request under the table
// is set to the table's bottom voltage and reported as success.

#include <cstdint>
#include <span>

#include "devlib/controls/voltage/CI2CVoltageControl.h"

namespace devlib {

struct I2CVoltageEntry {
  uint8_t code;
  double volts;
};

// One code-table regulator.
struct CodeTableRegulator {
  uint8_t address;  // 8-bit write address
  uint8_t voltageRegister;
  std::span<const I2CVoltageEntry> table;
};

class CI2CVoltageControlBriskoVDDC : public CI2CVoltageControl {
 public:
  static constexpr uint32_t kLine = 1;

  explicit CI2CVoltageControlBriskoVDDC(CI2CControl* i2c);

  bool SetVolt(double volts) override;
  bool GetVolt(double* volts) override;
  bool Detect() override;

  double HexToVolt(uint8_t code, bool* found) const;
  uint8_t VoltToHex(double volts) const;

 protected:
  CI2CVoltageControlBriskoVDDC(CI2CControl* i2c, const CodeTableRegulator& regulator);

 private:
  // ReadRegister OR GetStatus on the regulator's line; the byte in *value.
  uint32_t ReadRegister(uint8_t reg, uint8_t* value);
  void TraceRead(const char* operation, uint8_t reg, uint32_t status, uint8_t value);

  uint8_t address_;
  uint8_t voltageRegister_;
  uint32_t line_ = kLine;
  bool detected_ = false;
  std::span<const I2CVoltageEntry> table_;
};

class CI2CVoltageControlBriskoMVDDC : public CI2CVoltageControlBriskoVDDC {
 public:
  explicit CI2CVoltageControlBriskoMVDDC(CI2CControl* i2c);
};

class CI2CVoltageControlGrendoVDDC : public CI2CVoltageControlBriskoVDDC {
 public:
  explicit CI2CVoltageControlGrendoVDDC(CI2CControl* i2c);
};

class CI2CVoltageControlGrendoMVDDC : public CI2CVoltageControlBriskoVDDC {
 public:
  explicit CI2CVoltageControlGrendoMVDDC(CI2CControl* i2c);
};

}  // namespace devlib
