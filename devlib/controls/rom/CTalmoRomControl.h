#pragma once
// The ROM control of the Talmo and Quessa chips: the Dorvo control's I2C
// path, and the SPI flash path: part detection through the chip's SPI
// engine (ROM_SW, 0x1618-0x1724, hwaccess/Tx10SpiTransaction.h), SPI mode that hands the four ROM pads
// from GPIO to the engine (chip select on pad 19 of 0x179C for device IDs
// 9400-943F, pad 22 on the others) and puts back every register it changed
// when its nesting count returns to 0, and reads through the ROM index/data
// pair 0xA8/0xAC. A bit-banged path over the same pads replaces the engine
// when the GPIO-SPI flag is set. Owned by its device.

#include <array>
#include <cstdint>
#include <memory>

#include "devlib/controls/rom/CDorvoRomControl.h"
#include "hwaccess/Tx10SpiTransaction.h"

namespace devlib {

class CTalmoRomControl : public CDorvoRomControl, private hwaccess::Tx10Registers {
 public:
  static constexpr uint32_t kRomCntl = 0x1600;
  static constexpr uint32_t kRegister618 = 0x618;
  static constexpr uint32_t kRegister710 = 0x710;

  explicit CTalmoRomControl(CDevice* device);
  CTalmoRomControl(const CTalmoRomControl&) = default;

  std::unique_ptr<CRomControl> Clone() const override;
  int Open(uint32_t kind, uint32_t pinSet) override;
  int ReservedOperation(uint32_t a, uint32_t b) override;
  void EnterSPIMode() override;
  void LeaveSPIMode() override;
  uint32_t SPITransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength, const uint8_t* outData,
                          uint32_t inLength, uint8_t* inData) override;
  int SPIRead(uint32_t offset, uint32_t* length, uint8_t* buffer) override;
  int SPIWrite(uint32_t offset, uint32_t* length, const uint8_t* buffer) override;

  // Bit of the chip-select pad in 0x179C.
  uint32_t GetChipSelectBit() const { return spiPins_[0].bit; }

 private:
  int OpenSPI(uint32_t pinSet);
  // The bits of the four ROM pads in the pad registers.
  uint32_t SpiPadBits() const;
  uint32_t ReadRegister(uint32_t offset) override;
  void WriteRegister(uint32_t offset, uint32_t value) override;
  uint32_t EngineTransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                             const uint8_t* outData, uint32_t inLength, uint8_t* inData);
  uint32_t GpioTransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                           const uint8_t* outData, uint32_t inLength, uint8_t* inData);

  // 0x1604, 0x1600, 0x1798, 0x17A0, 0x179C, 0x618, 0x710.
  uint32_t savedPageMirror_ = 0;
  uint32_t savedRomCntl_ = 0;
  uint32_t savedPadMask_ = 0;
  uint32_t savedPadEnable_ = 0;
  uint32_t savedPadValue_ = 0;
  uint32_t saved618_ = 0;
  uint32_t saved710_ = 0;
};

}  // namespace devlib
