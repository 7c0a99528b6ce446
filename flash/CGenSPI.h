#pragma once
// SPI flash driver on four bit-banged GPIO pins (ROM type 12), driven by the
// selected SPI part descriptor; the base of the TX10 hardware-SPI driver. One
// process-wide instance.

#include <cstdint>

#include "flash/SpiPartDesc.h"

namespace flash {

class CFlash;

struct SpiPin {
  uint32_t reg = 0;
  uint32_t bit = 0;  // used modulo 32
  int16_t invert = 0;
};

// What the engine configures from a software-SPI table: the four pins
// (chip select, clock, data out, data in) and the bit delay.
struct SpiPins {
  SpiPin cs;
  SpiPin clk;
  SpiPin dout;
  SpiPin din;
  uint32_t bit_delay = 0;
};

class CGenSPI : public SpiPins {
 public:
  explicit CGenSPI(CFlash* flash);
  virtual ~CGenSPI();
  CGenSPI(const CGenSPI&) = delete;
  CGenSPI& operator=(const CGenSPI&) = delete;

  // One SPI transaction: command length + out length + in bytes handled.
  virtual uint32_t Transfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                            const uint8_t* out, uint32_t inLength, uint8_t* in, int compare);
  // Index of the part that answers its read-ID command, or count; sets part.
  virtual uint32_t Identify(const SpiPartDesc* parts, uint32_t count);
  virtual uint32_t Program(const uint8_t* data, uint32_t offset, uint32_t length, int verify);
  virtual uint32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length, int compare);
  // Bytes erased (the part size, or the leading bytes found erased).
  virtual uint32_t ChipErase(int verify);
  // The status byte, sign-extended.
  virtual int ReadStatusRegister();
  virtual void WriteStatusRegister(uint32_t value);

  const SpiPartDesc* part = nullptr;
  uint32_t write_chunk = 0;
  uint32_t read_chunk = 0;

 protected:
  CFlash* flash;
};

}  // namespace flash
