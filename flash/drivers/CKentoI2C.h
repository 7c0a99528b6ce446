#pragma once
// Driver of the I2C EEPROM of qel_kento adapters (ROM type 8), behind the
// chip's own I2C engine (registers 0x3E0-0x3E8). Its own COsDepend part
// serves only its trace and page wait; the registers are the engine's. One
// process-wide instance.

#include <cstdint>

#include "flash/COsDepend.h"
#include "flash/drivers/BoundDriver.h"

namespace flash {

class CKentoI2C : public COsDepend, public BoundDriver {
 public:
  // The EEPROM's offset is one byte: page writes reach no further.
  static constexpr uint32_t kAddressableBytes = 256;

  CKentoI2C();
  ~CKentoI2C() override;

  // Writes 8-byte pages from EEPROM offset 0; the bytes written.
  virtual uint32_t WriteEEPROM(const uint8_t* data, uint32_t length);
  // Reads length bytes, any number, from EEPROM offset 0; 1.
  virtual int ReadEEPROM(uint8_t* buffer, uint32_t length);

 private:
  void WaitDone();
  void WaitAndClear();
  void Setup();
  // Mode: 0 start and stop, 1 start only, 2 stop only, other neither.
  // One piece of at most 16 bytes, repeated while not acknowledged; answers 1
  // when it never was.
  uint8_t WriteChunk(uint32_t length, const uint8_t* data, int mode);
  // Pieces of at most 16 bytes; true when every piece was acknowledged.
  bool Write(uint32_t length, const uint8_t* data, int mode);
  // Pieces of at most 16 bytes; not acknowledged pieces read 0xFF.
  void Read(uint32_t length, uint8_t* buffer, int mode);

  uint32_t control = 0x0C0C0000;       // clock prescale in bits 16-31
  uint32_t address_high = 0x30000000;  // bits 24-31 of the size register
  uint8_t nack = 0;
  uint8_t timed_out = 0;
  uint8_t device_address = 0xA0;
};

}  // namespace flash
