#pragma once
// The ROM control of the Dorvo chips, and the base of the Talmo one: the I2C
// ROM path on the three DDC GPIO pin sets (0x7E40-0x7E6C; bit 0 the clock
// line, bit 8 the data line, each driven low by enabling its output with the
// output value held at 0), GPIO mode with its nesting count, and the chip's
// SEPROM engine registers 0x1C0/0x1C4 (directly, or through the index/data
// pair 0xA0/0xA4). Its own SPI mode, transaction and read are never reached
// by the library: Open refuses SPI here, and the Talmo control replaces
// them. Owned by its device.

#include <array>
#include <cstdint>
#include <memory>

#include "devlib/controls/rom/CRomControl.h"

namespace devlib {

class CDorvoRomControl : public CRomControl {
 public:
  static constexpr uint32_t kPinSets = 3;
  static constexpr uint32_t kSpiCntl = 0x1C0;
  static constexpr uint32_t kSpiData = 0x1C4;
  static constexpr uint32_t kIndex = 0xA0;
  static constexpr uint32_t kData = 0xA4;
  static constexpr uint32_t kRomIndex = 0xA8;
  static constexpr uint32_t kRomData = 0xAC;
  static constexpr uint32_t kEepromSize = 256;
  // The bytes one write cycle of the 256-byte EEPROM takes.
  static constexpr uint32_t kEepromPage = 8;

  explicit CDorvoRomControl(CDevice* device);
  CDorvoRomControl(const CDorvoRomControl&) = default;

  std::unique_ptr<CRomControl> Clone() const override;
  int Open(uint32_t kind, uint32_t pinSet) override;
  int ReservedOperation(uint32_t a, uint32_t b) override;
  void EnterGPIOMode() override;
  void LeaveGPIOMode() override;
  void EnterSPIMode() override;
  void LeaveSPIMode() override;
  uint32_t SPITransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength, const uint8_t* outData,
                          uint32_t inLength, uint8_t* inData) override;
  int SPIRead(uint32_t offset, uint32_t* length, uint8_t* buffer) override;

  virtual uint32_t ReadSPICntl();
  virtual uint32_t ReadSPIData();
  virtual void WriteSPICntl(uint32_t value);
  virtual void WriteSPIData(uint32_t value);

 protected:
  // Output value, output enable, mask and input of a pin set.
  struct GpioRegisters {
    uint32_t outValue = 0;
    uint32_t outEnable = 0;
    uint32_t mask = 0;
    uint32_t input = 0;
  };
  static constexpr std::array<GpioRegisters, kPinSets> kPinSetRegisters{{
      {0x7E44, 0x7E48, 0x7E40, 0x7E4C},
      {0x7E54, 0x7E58, 0x7E50, 0x7E5C},
      {0x7E64, 0x7E68, 0x7E60, 0x7E6C},
  }};
  static constexpr uint32_t kI2CLines = 0x101;  // bit 0 clock, bit 8 data

  int OpenI2C(uint32_t pinSet);

  GpioRegisters gpio_{};
  uint32_t savedOutEnable_ = 0;
  uint32_t savedOutValue_ = 0;
  uint32_t savedMask_ = 0;
  bool indirectSpiRegisters_ = false;

 private:
  uint32_t ReadEngine(uint32_t offset);
  void WriteEngine(uint32_t offset, uint32_t value);

  // 0x1C0, clock-control registers 1 and 0, 0x198, 0x1A0, 0x19C, 0xC40, 0x4C.
  std::array<uint32_t, 8> savedSpiMode_{};
};

}  // namespace devlib
