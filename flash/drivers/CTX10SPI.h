#pragma once
// SPI flash driver of TX10 chips (ROM type 13): commands through the chip's
// ROM_SW engine (hwaccess/Tx10SpiTransaction.h) and reads through the ROM
// aperture, or the bit-banged path of CGenSPI on request (-swspi, -noaper).
// One process-wide instance.

#include <cstdint>

#include "flash/drivers/CGenSPI.h"
#include "hwaccess/Tx10SpiTransaction.h"

namespace flash {

class CTX10SPI : public CGenSPI, private hwaccess::Tx10Registers {
 public:
  CTX10SPI();
  ~CTX10SPI() override;

  uint32_t Transfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength, const uint8_t* out,
                    uint32_t inLength, uint8_t* in, int compare) override;
  uint32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length, int compare) override;

  int16_t soft_spi = 0;
  int16_t no_aperture = 0;

 private:
  // The four SPI pads taken from GPIO control, and given back.
  struct PadState {
    uint32_t mask;
    uint32_t enable;
    uint32_t output;
  };
  PadState TakePads();
  uint32_t ReadRegister(uint32_t offset) override;
  void WriteRegister(uint32_t offset, uint32_t value) override;
  uint32_t EngineTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength, const uint8_t* out,
                          uint32_t inLength, uint8_t* in, int compare);
  uint32_t ApertureRead(uint8_t* buffer, uint32_t offset, uint32_t length, int compare);
};

}  // namespace flash
