#pragma once
// The device library's interface to the I2C (DDC) engines of one graphics
// chip. The chip has several I2C buses, called lines; the control works on
// one current line at a time, chosen from the lines it may use. A family
// device owns exactly one I2C control (CDorvoI2CControl, CTalmoI2CControl or
// CZembraI2CControl) and hands it out through GetI2CControl; the sensors,
// regulators and the flat interface use it.
//
// Addresses are 8-bit address bytes: the 7-bit device address in bits 1-7,
// the direction in bit 0 (0 write, 1 read). Results are 0 for success or the
// I2C result bits below; counts a transfer cannot carry are refused with
// I2CInvalidCount before any register is touched.

#include <cstdint>
#include <vector>

#include "devlib/core/CControl.h"

namespace devlib {

class CDevice;

// Transfer modes of Write, Read, ReadI2CData and WriteI2CData.
enum I2CMode : int32_t {
  I2CModeStartStop = 0,  // START before, STOP after
  I2CModeStartOnly = 1,  // START before; the bus stays claimed for a following transfer
  I2CModeStopOnly = 2,   // continues a transfer left open, STOP after
};

// Result bits and values.
constexpr uint32_t I2C_NAK = 1;             // a byte was not acknowledged
constexpr uint32_t I2C_TIMEOUT = 2;         // the engine reported a time-out, or a bounded poll ran out
constexpr uint32_t I2C_SW_TIMEOUT = 4;      // a time-out measured by the control itself
constexpr uint32_t I2CNoValidLine = 8;      // no valid line selected; nothing was sent
constexpr uint32_t I2CInvalidCount = 0x10;  // a count the transfer cannot carry; nothing was sent

class CI2CControl : public CControl {
 public:
  // lines: the lines the control may use, in order; null: 0, 1, 2.
  CI2CControl(CDevice* device, const std::vector<uint32_t>* lines);
  CI2CControl(const CI2CControl& other) = default;
  CI2CControl& operator=(const CI2CControl&) = delete;
  ~CI2CControl() override = default;

  virtual CI2CControl* Clone() const = 0;
  // Programs the current line's divider for kHz and returns GetClock.
  virtual uint32_t SetClock(uint32_t kHz) = 0;
  virtual uint32_t GetClock() = 0;
  // Writes {address, reg} without STOP, then reads count bytes from
  // address | 1; the read only when the write succeeded.
  virtual uint32_t ReadRegister(uint8_t address, uint8_t reg, uint8_t* buffer, uint16_t count);
  virtual void SetTransferControl(uint32_t value) = 0;
  virtual void SetPrescale(uint32_t value) = 0;
  virtual void ResetEngineState() = 0;
  virtual uint32_t GetStatus() = 0;
  // data[0] is the address byte and counted.
  virtual uint32_t Write(int16_t count, const uint8_t* data, int32_t mode) = 0;
  virtual uint32_t Read(uint8_t address, int16_t count, uint8_t* buffer, int32_t mode) = 0;
  // Whether a line has its pull-ups; this class answers false.
  virtual bool TestDDCLine(uint32_t line);
  const std::vector<uint32_t>* GetI2CLines() const { return &m_vI2CLines; }
  // This class stores the line without a check.
  virtual void SelectLine(uint32_t line);
  virtual uint32_t ReadI2CData(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode) = 0;
  virtual uint32_t WriteI2CData(const uint8_t* data, uint16_t count, int32_t mode) = 0;

  int32_t GetCurrentLine() const { return m_currentLine; }

 protected:
  CDevice* m_pDevice;
  int32_t m_currentLine = 2;
  std::vector<uint32_t> m_vI2CLines;
};

}  // namespace devlib
