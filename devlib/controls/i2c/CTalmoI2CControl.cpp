#include "devlib/controls/i2c/CTalmoI2CControl.h"

#include <cmath>

#include "devlib/controls/i2c/DcI2CRegisters.h"
#include "devlib/core/CDevice.h"

namespace devlib {
namespace {

using namespace dc_i2c;

constexpr uint32_t kSpeedRegisters[] = {0x7D4C, 0x7D54, 0x7D5C};
constexpr uint32_t kSetupRegisters[] = {0x7D50, 0x7D58, 0x7D60};
constexpr uint32_t kTalmoLines = 0x2222;
constexpr uint32_t kNakBits = 0xF000;

}  // namespace

CTalmoI2CControl::CTalmoI2CControl(CDevice* device) : CDcI2CControl(device, nullptr) {
  for (int32_t line = 0; line <= 2; ++line) {
    m_currentLine = line;
    SetClock(50);
  }
}

uint32_t CTalmoI2CControl::SpeedRegister() const {
  return kSpeedRegisters[m_currentLine >= 0 && m_currentLine <= 2 ? m_currentLine : 0];
}

uint32_t CTalmoI2CControl::SetupRegister() const {
  return kSetupRegisters[m_currentLine >= 0 && m_currentLine <= 2 ? m_currentLine : 0];
}

void CTalmoI2CControl::SelectLine(uint32_t line) {
  m_lineValid = line <= 2;
  m_currentLine = static_cast<int32_t>(line);
}

uint32_t CTalmoI2CControl::SetClock(uint32_t kHz) {
  if (kHz == 0) return 0;  // no divider gives a stopped clock
  const double base = ClockMultiplier(Reg(kClockDoubling)) * kBaseClockHz;
  // If ClockMultiplier yields 1, then 100 kHz gives 27000000 / 100000 = 270, stored in the high
  // half; GetClock then returns 100000, a rate in Hz, not kHz.
  const auto prescale = static_cast<uint32_t>(base / (kHz * 1000.0)) & 0xFFFF;
  SetReg(SpeedRegister(), (Reg(SpeedRegister()) & 0xFFFF) | prescale << 16);
  return GetClock();
}

uint32_t CTalmoI2CControl::GetClock() {
  uint32_t prescale = Reg(SpeedRegister()) >> 16;
  // A zero prescale would divide by zero, so it reads as 1 and the undivided base clock is
  // returned.
  if (prescale == 0) prescale = 1;
  return static_cast<uint32_t>(std::floor(0.5 + ClockMultiplier(Reg(kClockDoubling)) * kBaseClockHz / prescale));
}

uint32_t CTalmoI2CControl::WaitForDone() {
  uint32_t result = 0;
  uint32_t status = Reg(kStatus);
  // The loop counts re-reads after the first; after kDonePolls of them without the done bit it
  // gives I2C_TIMEOUT, and the NAK and time-out bits of the last status are still merged in.
  for (uint32_t extra = 0; !(status & kDone); ++extra) {
    if (extra >= kDonePolls) {
      result = I2C_TIMEOUT;
      break;
    }
    status = Reg(kStatus);
  }
  if (status & kNakBits) result |= I2C_NAK;
  if (status & kEngineTimeout) result |= I2C_TIMEOUT;
  return result;
}

uint32_t CTalmoI2CControl::GetStatus() { return m_lineValid ? WaitForDone() : I2CNoValidLine; }

uint32_t CTalmoI2CControl::Write(int16_t count, const uint8_t* data, int32_t mode) {
  if (!m_lineValid) return I2CNoValidLine;
  if (count < 1) return I2CInvalidCount;
  // The count is tested while still signed, so negative counts are refused instead of wrapping to
  // large uint16_t values.
  return WriteI2CData(data, static_cast<uint16_t>(count), mode);
}

// The steps before the transaction word: the GPIO logic lets go of the
// pads, the engine is set up for the current line.
void CTalmoI2CControl::DcPrepare(bool write) {
  for (const uint32_t mask : kGpioMasks) SetReg(mask, 0);
  // A write keeps the set-up word's other bits, clearing the 0x33 field before 0x1101 is ORed in;
  // a read replaces the whole word.
  SetReg(kSetup, write ? (Reg(kSetup) & ~0x33u) | 0x1101 : 0x1101);
  SetReg(kLines, Reg(kLines) | kTalmoLines);
  SetReg(kControl, (Reg(kControl) & ~0x700u) | (static_cast<uint32_t>(m_currentLine) & 7) << 8);
  const uint32_t setup = Reg(SetupRegister());
  // A write keeps only the low byte of the per-line set-up register; a read also keeps bits 16-23,
  // and only a write sets bit 16.
  const uint32_t keep = write ? 0x000000FF : 0x00FF00FF;
  SetReg(SetupRegister(), (setup & keep) | 0x28000000 | (write ? 0x10000 : 0) | 0x83);
  SetReg(kControl, Reg(kControl) & ~0x300000u);
}

uint32_t CTalmoI2CControl::DcGo() {
  SetReg(kControl, Reg(kControl) | kGo);
  return WaitForDone();
}

uint32_t CTalmoI2CControl::WriteI2CData(const uint8_t* data, uint16_t count, int32_t mode) {
  if (count < 1 || data == nullptr) return I2CInvalidCount;
  return DcTransmit(data, count, mode);
}

// Any error leaves the bytes read 0xFF.
uint32_t CTalmoI2CControl::ReadI2CData(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode) {
  if (count > 0 && buffer == nullptr) return I2CInvalidCount;
  return DcReceive(address, buffer, count, mode, ~0u);
}

}  // namespace devlib
