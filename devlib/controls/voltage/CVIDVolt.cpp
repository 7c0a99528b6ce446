/*
 * Drives four VID pins for CVIDVolt. The constructor builds the pin list from the chip layout.
 * SetVolt picks a table row and hands its code to SetVID, which spreads the code over the pins'
 * values, and WriteVID puts those values into the output registers. GetVolt runs the reverse path:
 * ReadVID copies each pad's input bit into the pin's value, and GetVID reassembles the code for
 * the table lookup. The pins' value fields are the only state these steps share, so SetVID or
 * ReadVID must run before WriteVID or GetVID.
 */
#include "devlib/controls/voltage/CVIDVolt.h"

#include <cmath>
#include <map>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

// Pins 1-3: their output bits in the chip's pin register; the pads' input
// bits of pins 0-3 and their names.
constexpr uint32_t kPinsBits[] = {18, 15, 19};
constexpr uint32_t kInputBits[] = {21, 18, 15, 20};
constexpr const char* kPinNames[] = {"GPIO_21", "GPIO_18", "GPIO_15", "GPIO_20"};
// Bits 6 and 7 of the power-management register, cleared on each write alongside the layout's own
// cleared bit.
constexpr uint32_t kBitsClearedAsWell = 1u << 6 | 1u << 7;

std::ostream& Trace(const VIDChipLayout& layout, const char* operation) {
  return LogStream() << layout.name << "::" << operation << "(), ";
}

void EndTrace() {
  LogStream() << std::dec << std::endl;
  FlushLog();
}

}  // namespace

// Pin 0 sits on the layout's own register and bit, and pins 1-3 share pinsRegister. Every pin is
// read back from the pad input register.
CVIDVolt::CVIDVolt(CRegAccess* access, const VIDChipLayout& layout) : access_(access), layout_(layout) {
  pins_.push_back({.outputRegister = layout.pinRegister0, .outputBit = layout.pinBit0, .inputRegister = kPadInput,
                   .inputBit = kInputBits[0], .name = kPinNames[0]});
  for (size_t k = 1; k < 4; ++k) {
    pins_.push_back({.outputRegister = layout.pinsRegister, .outputBit = kPinsBits[k - 1], .inputRegister = kPadInput,
                     .inputBit = kInputBits[k], .name = kPinNames[k]});
  }
  for (size_t k = 0; k < pins_.size(); ++k) {
    LogStream() << "vVID " << k << " NAME = " << pins_[k].name << std::endl;
    FlushLog();
  }
}

void CVIDVolt::SetTable(const VIDVoltEntry (&table)[16]) { table_.assign(std::begin(table), std::end(table)); }

bool CVIDVolt::SetVolt(double volts) {
  // No row is nearest to a request that is not a number.
  if (std::isnan(volts)) {
    Trace(layout_, "SetVolt") << "val = " << volts << " refused";
    EndTrace();
    return false;
  }
  // The strict < keeps the earlier of two equally near rows. Example with the TX17 table: 1.2 V
  // lies 0.017 from 1.217 and 0.003 from 1.197, so code 3 is chosen.
  double best = 10000.0;
  int code = 0;
  for (const VIDVoltEntry& row : table_) {
    const double diff = std::fabs(row.volts - volts);
    if (diff < best) {
      best = diff;
      code = row.code;
    }
    Trace(layout_, "SetVolt") << "temp = " << diff;
    EndTrace();
    Trace(layout_, "SetVolt") << "(*i).volt = " << row.volts;
    EndTrace();
    Trace(layout_, "SetVolt") << "diff = " << best;
    EndTrace();
    Trace(layout_, "SetVolt") << "vid = 0x" << LogHex2 << code;
    EndTrace();
  }
  Trace(layout_, "SetVolt") << "VID = " << code << ", val = " << volts;
  EndTrace();
  if (!SetVID(static_cast<uint32_t>(code))) return false;
  return WriteVID();
}

// Pin k takes bit k, e.g. code 0xB gives pins 0-3 the values 1, 1, 0, 1. Bits above the fourth are
// shifted out and dropped.
bool CVIDVolt::SetVID(uint32_t code) {
  for (VIDGpioEntry& pin : pins_) {
    pin.value = code & 1;
    code >>= 1;
    Trace(layout_, "SetVID") << "Val = " << pin.value << ", Remain = 0x" << LogHex2 << code;
    EndTrace();
  }
  return true;
}

int CVIDVolt::GetVID() {
  uint32_t code = 0;
  // Walks the pins from last to first, so pin 3 ends up as the highest bit and SetVID's spread is
  // undone.
  for (auto pin = pins_.rbegin(); pin != pins_.rend(); ++pin) {
    code = code << 1 | pin->value;
    Trace(layout_, "GetVID") << "Val = " << pin->value << ", Remain = 0x" << LogHex2 << code;
    EndTrace();
  }
  Trace(layout_, "GetVID") << "final Val = 0x" << LogHex2 << code;
  EndTrace();
  return static_cast<int>(code);
}

bool CVIDVolt::ReadVID() {
  // Each pin rereads the input register, so the four bits come from four separate reads.
  for (VIDGpioEntry& pin : pins_) {
    const uint32_t mask = 1u << pin.inputBit;
    const uint32_t reg = access_->RegRead32(pin.inputRegister);
    pin.value = (reg & mask) >> pin.inputBit;
    Trace(layout_, "ReadVID") << "mask    = 0x" << HexManipulator << mask;
    EndTrace();
    Trace(layout_, "ReadVID") << "reg val = 0x" << HexManipulator << reg;
    EndTrace();
    Trace(layout_, "ReadVID") << "bit val = 0x" << HexManipulator << pin.value;
    EndTrace();
  }
  return true;
}

double CVIDVolt::GetVolt() {
  ReadVID();
  const int code = GetVID();
  for (const VIDVoltEntry& row : table_) {
    Trace(layout_, "GetVolt") << "Vid = 0x" << LogHex2 << row.code << std::dec << ", volt = " << row.volts;
    EndTrace();
    if (row.code == code) return row.volts;
  }
  // -1.0 marks a code that the table lacks.
  return -1.0;
}

bool CVIDVolt::WriteVID() {
  // Each output register is read once, all its pins' bits are merged in, and then it is written
  // once, so pins on the same register keep each other's bits.
  std::map<uint32_t, uint32_t> outputs;
  for (const VIDGpioEntry& pin : pins_) {
    auto [at, added] = outputs.try_emplace(pin.outputRegister, 0);
    if (added) at->second = access_->RegRead32(pin.outputRegister);
    const uint32_t mask = ~(1u << pin.outputBit);
    const uint32_t bit = (pin.value & 1) << pin.outputBit;
    at->second = (at->second & mask) | bit;
    Trace(layout_, "WriteVID") << "mask   = 0x" << HexManipulator << mask;
    EndTrace();
    Trace(layout_, "WriteVID") << "val    = 0x" << HexManipulator << bit;
    EndTrace();
    Trace(layout_, "WriteVID") << "regval = 0x" << HexManipulator << at->second;
    EndTrace();
  }
  for (const auto& [reg, value] : outputs) access_->RegWrite32(reg, value);
  // This read follows the output writes. Where pin 0's register is the power-management register,
  // as in both chip layouts, the read therefore keeps pin 0's new bit.
  uint32_t power = access_->RegRead32(layout_.powerManagement);
  power &= ~(1u << layout_.bitCleared);
  power |= 1u << layout_.bitSet;
  power &= ~kBitsClearedAsWell;
  access_->RegWrite32(layout_.powerManagement, power);
  // Writes the whole mask 0xC8000 (bits 15, 18 and 19, the output bits of pins 1-3) as the
  // register's value, not merged with its contents.
  access_->RegWrite32(layout_.outputEnable, outputEnableMask_);
  return true;
}

}  // namespace devlib
