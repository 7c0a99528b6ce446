#pragma once
// Firmware driver of the SiI1930 microcontroller (ROM type 11): talks to the
// controller over CGenI2C and drives its reset and program pins through the
// chip's GPIO registers. One process-wide instance.

#include <cstdint>

namespace flash {

class CFlash;
class CGenI2C;

class CSiI1930 {
 public:
  CSiI1930(CFlash* flash, CGenI2C* i2c);
  virtual ~CSiI1930();
  CSiI1930(const CSiI1930&) = delete;
  CSiI1930& operator=(const CSiI1930&) = delete;

  // data addresses the whole firmware image; the bytes at data + offset are
  // written. Offset 0x4000 or more finishes the update. In query mode: only
  // the reset and the firmware version.
  virtual uint32_t Write(const uint8_t* data, uint32_t offset, uint32_t length);
  // Reading the firmware back is not supported: 0.
  virtual uint32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length, int compare);
  static uint32_t Adler32(const uint8_t* data, uint32_t length);
  // The controller's checksum over [start, start + length); 0 on failure.
  virtual uint32_t HardwareChecksum(uint32_t start, uint32_t length);

  uint8_t query = 0;      // 1: the next Write returns the firmware version
  uint8_t complete = 0;   // 1: the controller has verified the image
  int32_t reset_pin = -1;   // -1 = from the video BIOS
  int32_t program_pin = -1;

 protected:
  CFlash* flash;
  CGenI2C* i2c;
};

}  // namespace flash
