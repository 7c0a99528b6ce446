#pragma once
// Firmware driver of the SiI1930 microcontroller (ROM type 11): talks to the
// controller over CGenI2C and drives its reset and program pins through the
// chip's GPIO registers. One process-wide instance.

#include <array>
#include <cstdint>
#include <vector>

#include "flash/drivers/BoundDriver.h"

namespace flash {

class CGenI2C;

class CSiI1930 : public BoundDriver {
 public:
  explicit CSiI1930(CGenI2C* i2c);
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
  CGenI2C* i2c;

 private:
  // Reads the pins from the GPIO object of a Qupa video BIOS into the pin
  // fields that are still -1; 1 found, 0 not.
  int FindGpioPins(const std::vector<uint8_t>& image);
  // Register bit of a GPIO number of the second register set.
  static uint32_t MapGpioPin(uint32_t gpio);
  bool LoadBios(std::vector<uint8_t>& image);
  // Picks the GPIO register set; false when a pin has no bit in a register.
  bool ChooseGpio(bool known, bool clockFlag, bool imageFlag);
  // Reset, version, and then the query answer, the chunk or the finish.
  uint32_t Run(const uint8_t* data, uint32_t offset, uint32_t length);
  void SetLevel(uint32_t mask, bool high);
  void RestorePins();
  bool WriteRegister(uint8_t reg, const uint8_t* data, uint32_t length);
  bool ReadRegister(uint8_t reg, uint8_t* data, uint32_t length);
  uint16_t GetFirmwareVersion();
  int EraseSectors();
  bool SendPacket();
  uint32_t Program(const uint8_t* data, uint32_t offset, uint32_t length);
  uint32_t Finish(uint32_t length, uint32_t resetMask, uint32_t programMask);

  uint32_t attempt = 0;       // of the current packet
  uint32_t slow_retries = 0;  // packets that needed the status retries
  std::array<uint8_t, 14> packet{};
  uint16_t version = 0;       // read at the last reset
  int16_t alt_gpio = 0;       // 1: register set C
  int gpio_set = 0;           // 0, 1, 2: set A, B, C
  bool bios_pins = false;     // the pins came from the video BIOS
  uint32_t saved_first = 0;
  uint32_t saved_second = 0;
};

}  // namespace flash
