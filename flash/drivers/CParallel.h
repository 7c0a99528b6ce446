#pragma once
// Driver of a parallel (JEDEC) flash or page-write EEPROM that the adapter
// decodes into its ROM window (ROM type 3). Commands and identification
// bytes go through line maps of the board's wiring. One process-wide
// instance, bound to the engine it works for.

#include <array>
#include <cstdint>

#include "flash/drivers/BoundDriver.h"

namespace flash {

class CParallel : public BoundDriver {
 public:
  CParallel();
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

 private:
  // Builds the four line maps for attempt (identity for 0).
  void BuildLineMaps();
  uint32_t LineAddress(uint16_t address) const;
  void Command(uint16_t address, uint8_t value);
  void Unlocked(uint8_t command);
  uint32_t ReachableSize() const;
  bool ChipErase();
  uint32_t BlankLength();
  static uint8_t DataByte(const uint8_t* data, uint32_t i);
  uint32_t WriteBytes(const uint8_t* data, uint32_t offset, uint32_t length);
  uint32_t WritePages(const uint8_t* data, uint32_t offset, uint32_t length);
  uint32_t PageMatch(const uint8_t* data, uint32_t offset, uint32_t done);
  void Pause();

  std::array<uint8_t, 256> data_out_map{};
  std::array<uint8_t, 256> data_in_map{};
  std::array<uint16_t, 256> addr_high_map{};
  std::array<uint16_t, 256> addr_low_map{};
};

}  // namespace flash
