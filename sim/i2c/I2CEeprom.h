#pragma once
// A 24Cxx serial EEPROM on an I2C bus: device address 0xA0 plus its address
// pins, one word-address byte up to 2 KB (the 4-16 Kbit parts take the upper
// address bits from the device address, which then ignores those pins) and two
// above; a page buffer whose address wraps inside the page; the write cycle
// that starts at STOP and during which the part does not acknowledge its
// address; sequential reads that run on over the whole array. The machine
// owns it and attaches it to a bus.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sim/bus/Clock.h"
#include "sim/i2c/I2CSlave.h"

namespace sim {

struct I2CEepromPart {
  std::string_view name;
  uint32_t size;
  uint32_t page_size;
};

std::span<const I2CEepromPart> I2CEepromParts();
const I2CEepromPart* FindI2CEepromPart(std::string_view name);

// A page write the part carried out.
struct I2CEepromWrite {
  uint32_t address;  // of the first byte written
  uint32_t length;
  uint64_t time_ns;
};

class I2CEeprom : public I2CSlave {
 public:
  static constexpr uint64_t kDefaultWriteCycleNs = Milliseconds(5);

  // pins: the levels of A2..A0.
  I2CEeprom(const Clock& clock, const I2CEepromPart& part, uint8_t pins = 0,
            uint64_t write_cycle_ns = kDefaultWriteCycleNs);

  bool Address(uint8_t address_byte) override;
  bool Write(uint8_t value) override;
  uint8_t Read() override;
  void Stop() override;

  // Contents; Load takes at most the part's size (the rest reads 0xFF) and
  // refuses a larger image, changing nothing.
  bool Load(std::span<const uint8_t> image);
  std::vector<uint8_t> Save() const { return cells_; }

  // How long the part stays busy after each page write.
  void SetWriteCycle(uint64_t ns) { write_cycle_ns_ = ns; }
  bool Busy() const { return !clock_.Reached(busy_until_); }

  const std::vector<I2CEepromWrite>& writes() const { return writes_; }

 private:
  int AddressBytes() const { return part_.size > 0x800 ? 2 : 1; }
  uint8_t BlockBits() const;

  const Clock& clock_;
  const I2CEepromPart& part_;
  uint8_t pins_;
  uint64_t write_cycle_ns_;
  std::vector<uint8_t> cells_;
  uint64_t busy_until_ = 0;

  uint32_t pointer_ = 0;
  uint8_t block_ = 0;        // address bits taken from the device address
  int address_needed_ = 0;   // word-address bytes still to come
  uint32_t word_address_ = 0;
  std::vector<int> page_;    // page buffer: -1 = not loaded
  uint32_t page_base_ = 0;
  uint32_t loaded_ = 0;
  uint32_t first_loaded_ = 0;

  std::vector<I2CEepromWrite> writes_;
};

}  // namespace sim
