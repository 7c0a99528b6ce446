#pragma once
// Driver of a parallel (JEDEC) flash or page-write EEPROM that the adapter
// decodes into its ROM window (ROM type 3). Commands and identification
// bytes go through line maps of the board's wiring. One process-wide
// instance, bound to the engine that created it.

#include <cstdint>

namespace flash {

class CFlash;

class CParallel {
 public:
  explicit CParallel(CFlash* flash);
  virtual ~CParallel();
  CParallel(const CParallel&) = delete;
  CParallel& operator=(const CParallel&) = delete;

  // (device << 8) | manufacturer; 0xFFFF without a ROM window.
  virtual uint16_t ReadID();
  // Bytes found erased (rom_size on success).
  virtual uint32_t BulkErase();
  virtual uint32_t Write(const uint8_t* data, uint32_t offset, uint32_t length);
  virtual uint32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length);

  // Settings the engine hands over before each operation.
  uint32_t attempt = 0;  // 0 = straight wiring, else the alternative wiring
  uint32_t rom_size = 0;
  uint32_t sec_size = 0;
  uint32_t erase_size = 0;
  uint32_t delay_ms = 0;
  uint32_t retry = 0;
  // Failures counted by the last erase or write; the engine reads it.
  uint32_t retry_count = 0;

 protected:
  CFlash* flash;
};

}  // namespace flash
