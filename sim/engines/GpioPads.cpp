/*
 * Models the block's four registers: a write to select, value or enable tells every attached
 * device in turn, and reading input combines each pad's own drive with every device's Line answer,
 * so any one of them pulling low makes the wire low.
 */
#include "sim/engines/GpioPads.h"

#include "sim/regs/DwordClaim.h"

namespace sim {

uint32_t GpioPads::Read(uint32_t offset) {
  // Subtracting the base and clearing the low two bits maps every byte of a dword to its register,
  // so base + 5 reads value; offsets outside the four read as all ones.
  switch ((offset - base_) & ~3u) {
    case kSelect:
      return select_;
    case kValue:
      return value_;
    case kEnable:
      return enable_;
    case kInput: {
      uint32_t levels = 0;
      for (int pin = 0; pin < kPins; ++pin) {
        if (Level(pin)) levels |= 1u << pin;
      }
      return levels;
    }
    default:
      return 0xFFFFFFFFu;
  }
}

void GpioPads::Write(uint32_t offset, uint32_t value) {
  switch ((offset - base_) & ~3u) {
    case kSelect:
      select_ = value;
      break;
    case kValue:
      value_ = value;
      break;
    case kEnable:
      enable_ = value;
      break;
    default:
      // Returning skips Changed, so devices hear nothing of writes to input or unknown offsets.
      return;  // the input register is read only
  }
  Changed();
}

void GpioPads::Claim(RegisterFile& registers, ClaimMode mode) {
  ClaimForModel(registers, base_, kSpan, *this, mode);
}

PadDrive GpioPads::Driven(int pin) const {
  if (!OutputEnabled(pin)) return PadDrive::kFloat;
  return OutputValue(pin) ? PadDrive::kHigh : PadDrive::kLow;
}

bool GpioPads::Level(int pin) {
  bool level = Driven(pin) != PadDrive::kLow;
  // With level on the right of &&, Line is still called for every device after the wire is already
  // low; a floating pad stays high unless a device answers false.
  for (GpioPinDevice* device : devices_) level = device->Line(*this, pin) && level;
  return level;
}

void GpioPads::Changed() {
  for (GpioPinDevice* device : devices_) device->OutputsChanged(*this);
}

}  // namespace sim
