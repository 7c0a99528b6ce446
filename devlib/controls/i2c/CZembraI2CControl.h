#pragma once
// The I2C control of the Zembra chips (Talmo family after the TX10) and of
// the Quessa chips, which have two engines behind the one interface:
//
//  - the display controller's engine (DcI2CRegisters.h) serves line 3, with
//    its speed and set-up registers at dword indexes 0x1F6D and 0x1F6F;
//  - the generic engine (0x7D80-0x7D9C) serves every other line: a 16-byte
//    FIFO, transfers in chunks of up to 16 bytes (the address byte
//    included), connected to a line by a pair of pad numbers.
//
// The control keeps only the candidate lines whose pull-ups it can see on
// the line's GPIO pads (lines 0-3; others are kept untested), makes the
// first of them current and answers I2CNoValidLine until a kept line is
// selected. Both engines count the crystal (the device's reference clock),
// doubled when 0x4DC bit 16 is set. Progress goes to the log's Debug
// stream, transfer errors to its Warning stream.

#include <cstdint>
#include <vector>

#include "devlib/controls/i2c/CDcI2CControl.h"

namespace devlib {

class CZembraI2CControl : public CDcI2CControl {
 public:
  static constexpr uint32_t kDcLine = 3;
  static constexpr int32_t kDcPollLimit = 50000;
  static constexpr uint32_t kGenericChunk = 16;
  static constexpr uint32_t kTimeoutTicks = 9;

  CZembraI2CControl(CDevice* device, const std::vector<uint32_t>& candidateLines);

  CI2CControl* Clone() const override { return new CZembraI2CControl(*this); }
  uint32_t SetClock(uint32_t kHz) override;
  uint32_t GetClock() override;
  uint32_t GetStatus() override;
  uint32_t Write(int16_t count, const uint8_t* data, int32_t mode) override;
  bool TestDDCLine(uint32_t line) override;
  void SelectLine(uint32_t line) override;
  uint32_t ReadI2CData(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode) override;
  uint32_t WriteI2CData(const uint8_t* data, uint16_t count, int32_t mode) override;

  double GetXtal() const { return m_xtal; }

 private:
  uint32_t DC_I2C_SetClock(uint32_t kHz);
  uint32_t DC_I2C_GetClock();
  uint32_t GENERIC_I2C_SetClock(uint32_t kHz);
  uint32_t GENERIC_I2C_GetClock();
  void GENERIC_I2C_Initialize();
  uint32_t GENERIC_I2C_Transmit(uint8_t address, const uint8_t* data, uint16_t count, int32_t mode,
                                uint16_t* sent);
  uint32_t GENERIC_I2C_Receive(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode,
                               uint16_t* received);
  int32_t GENERIC_I2C_WriteFifo(uint32_t index, const uint8_t* bytes, int32_t length);
  int32_t GENERIC_I2C_ReadFifo(uint32_t index, uint8_t* buffer, int32_t length);
  void GENERIC_I2C_WriteFields(uint32_t first, uint32_t second);

  uint32_t WaitForChunk(uint32_t* status);
  uint32_t DcGo() override;
  void DcPrepare(bool write) override;
  uint32_t Prescale(uint32_t kHz);
  double ClockBase();
  uint32_t SpeedIndex() const;
  uint32_t SetupIndex() const;
  void WarnErrors(const char* operation, uint32_t result);
  void Trace(const char* text);
  int32_t m_dcPollLimit = kDcPollLimit;
  double m_xtal;
};

}  // namespace devlib
