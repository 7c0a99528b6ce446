#pragma once
// Driver of the I2C EEPROM of qel_kento adapters (ROM type 8), behind the
// chip's own I2C engine (registers 0x3E0-0x3E8). Its own COsDepend part
// serves only its trace and page wait; the registers are the engine's. One
// process-wide instance.

#include <cstdint>

#include "flash/COsDepend.h"

namespace flash {

class CFlash;

class CKentoI2C : public COsDepend {
 public:
  explicit CKentoI2C(CFlash* flash);
  ~CKentoI2C() override;

  // Writes 8-byte pages from EEPROM offset 0; the bytes written.
  virtual uint32_t WriteEEPROM(const uint8_t* data, uint32_t length);
  // Reads length bytes from EEPROM offset 0; 1.
  virtual int ReadEEPROM(uint8_t* buffer, uint32_t length);

 protected:
  CFlash* flash;
};

}  // namespace flash
