#pragma once
// Sets and reads a core supply whose regulator takes its voltage from four
// VID lines that the graphics chip drives through GPIO pins. A request goes
// to the nearest row of a fixed per-chip table (of two equally near rows the
// earlier, higher one), its code is spread over the pins (pin k carries bit
// k) and written to the chip's output registers; the pins' pads are read
// back to report the voltage. CVIDVoltTX17 and CVIDVoltTX20 give the chip's
// registers, bits and table.
//
// Registers are reached only through the CRegAccess given to the
// constructor, which must outlive the object. None of the register
// operations reports a failure: SetVID, ReadVID and WriteVID always answer
// true, and so does SetVolt for every request that is a number (one that is
// not is refused with nothing written).

#include <cstdint>
#include <string>
#include <vector>

#include "devlib/controls/voltage/CRegAccess.h"

namespace devlib {

struct VIDGpioEntry {
  uint32_t value = 0;  // the pin's bit of the VID code
  uint32_t outputRegister;
  uint32_t outputBit;
  uint32_t inputRegister;
  uint32_t inputBit;
  std::string name;
};

struct VIDVoltEntry {
  int code;
  double volts;
};

// A chip's VID wiring: the pins' output registers and bits, and the bits
// WriteVID changes in the power-management register.
struct VIDChipLayout {
  const char* name;  // the class name in traces
  uint32_t pinRegister0;
  uint32_t pinBit0;
  uint32_t pinsRegister;  // the output register of pins 1-3
  uint32_t powerManagement;
  uint32_t bitCleared;
  uint32_t bitSet;
  uint32_t outputEnable;
};

class CVIDVolt {
 public:
  static constexpr uint32_t kPadInput = 1513;
  static constexpr uint32_t kOutputEnableMask = 0xC8000;

  virtual ~CVIDVolt() = default;
  CVIDVolt(const CVIDVolt&) = delete;
  CVIDVolt& operator=(const CVIDVolt&) = delete;

  virtual bool SetVolt(double volts);
  virtual bool SetVID(uint32_t code);
  // The table voltage of the code the pads carry; -1.0 for a code the table
  // lacks.
  virtual double GetVolt();
  virtual int GetVID();
  virtual int GetNumVIDBits() { return static_cast<int>(pins_.size()); }

  bool ReadVID();
  bool WriteVID();

  const std::vector<VIDGpioEntry>& Pins() const { return pins_; }

 protected:
  CVIDVolt(CRegAccess* access, const VIDChipLayout& layout);
  void SetTable(const VIDVoltEntry (&table)[16]);

  CRegAccess* access_;

 private:
  const VIDChipLayout& layout_;
  std::vector<VIDGpioEntry> pins_;
  std::vector<VIDVoltEntry> table_;
  uint32_t outputEnableMask_ = kOutputEnableMask;
};

}  // namespace devlib
