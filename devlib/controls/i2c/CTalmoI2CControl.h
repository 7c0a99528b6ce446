#pragma once
// The I2C control of the TX10 chips of the Talmo family: the display
// controller's I2C engine (DcI2CRegisters.h) on lines 0, 1 and 2, each with
// its own speed and set-up register, counting a 27 MHz base clock (doubled
// when 0x4DC bit 16 is set). Transfers answer I2CNoValidLine until a line
// 0-2 is selected; one transfer carries what the engine's FIFO holds, and
// longer ones are refused.

#include <cstdint>

#include "devlib/controls/i2c/CDcI2CControl.h"

namespace devlib {

class CTalmoI2CControl : public CDcI2CControl {
 public:
  static constexpr double kBaseClockHz = 27000000.0;
  static constexpr uint32_t kDonePolls = 0x200000;

  explicit CTalmoI2CControl(CDevice* device);

  CI2CControl* Clone() const override { return new CTalmoI2CControl(*this); }
  uint32_t SetClock(uint32_t kHz) override;
  uint32_t GetClock() override;
  uint32_t GetStatus() override;
  uint32_t Write(int16_t count, const uint8_t* data, int32_t mode) override;
  void SelectLine(uint32_t line) override;
  uint32_t ReadI2CData(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode) override;
  uint32_t WriteI2CData(const uint8_t* data, uint16_t count, int32_t mode) override;

 private:
  void DcPrepare(bool write) override;
  uint32_t DcGo() override;
  uint32_t WaitForDone();
  uint32_t SpeedRegister() const;
  uint32_t SetupRegister() const;
};

}  // namespace devlib
