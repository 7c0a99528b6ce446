#pragma once
// A bit-banged I2C master on GPIO lines of a graphics chip: bus reset,
// START, STOP, bits and bytes with their acknowledge, and the transfer of a
// header, out bytes and in bytes that the ROM drivers of the flash engine
// and the ROM control of the device library run. The owner of the lines
// supplies them (I2CLines): how it sets and reads its pins, the bit delay
// and the one-second wait of a stretched clock. The master holds only a
// reference to them; make one where a transfer is run.

#include <array>
#include <cstdint>
#include <span>

namespace hwaccess {

// The four lines of the bus and the waits the protocol needs, as their
// owner reaches them. Levels are 0 or 1.
class I2CLines {
 public:
  virtual void SetSCL(uint32_t level) = 0;
  virtual void SetSDA(uint32_t level) = 0;
  virtual uint32_t GetSCL() = 0;
  virtual uint32_t GetSDA() = 0;
  // The wait after a line change.
  virtual void BitDelay() = 0;
  virtual void SetTimeout(uint32_t seconds) = 0;
  virtual bool IsTimedOut() = 0;

 protected:
  ~I2CLines() = default;
};

// A header byte and what the bus does after it: a STOP, then a START (a
// repeated start when both are set).
struct I2CHeaderByte {
  uint8_t value = 0;
  bool stopAfter = false;
  bool startAfter = false;
};

constexpr uint32_t kI2CMaxHeaderBytes = 16;
constexpr uint32_t kI2COffsetBits = 32;

// Entry n of map is the header bit (8 x byte + bit number) that carries bit n
// of offset; an entry outside the first length bytes (a negative one
// included) places nothing.
template <typename Position>
void SpliceOffset(std::span<uint8_t> header, uint32_t length, const std::array<Position, kI2COffsetBits>& map,
                  uint32_t offset) {
  for (uint32_t n = 0; n < kI2COffsetBits; ++n) {
    const auto position = static_cast<uint32_t>(map[n]);
    if (position >= 8 * length || position / 8 >= header.size()) continue;
    const auto mask = static_cast<uint8_t>(1u << (position % 8));
    uint8_t& byte = header[position / 8];
    byte = ((offset >> n) & 1) != 0 ? byte | mask : byte & ~mask;
  }
}

class I2CMaster {
 public:
  explicit I2CMaster(I2CLines& lines) : lines_(lines) {}

  // Frees a bus whose data line a slave holds low (up to ten clock pulses)
  // and leaves it idle; false when the clock is held low or the data line
  // stays low.
  bool BusReset();
  bool Start();
  // False when the clock does not rise; otherwise whether the data line rose.
  bool Stop();
  // Each: false when the clock does not rise within a second.
  bool WriteBit(uint32_t bit);
  bool ReadBit(uint32_t& bit);
  // Eight bits, most significant first, and a 0 acknowledge from the slave.
  bool SendByte(uint8_t value);

  // Bus reset and START, the header bytes with their STOPs and STARTs, the
  // out bytes, then the in bytes (stored, or in compare mode compared with
  // in, ending at the first difference), each acknowledged but the last;
  // always a STOP at the end. The bytes completed, counted in that order.
  uint32_t Transfer(std::span<const I2CHeaderByte> header, std::span<const uint8_t> out, std::span<uint8_t> in,
                    bool compare);

 private:
  // A slave may hold the clock low for up to a second.
  bool WaitForClock();
  uint32_t Exchange(std::span<const I2CHeaderByte> header, std::span<const uint8_t> out, std::span<uint8_t> in,
                    bool compare);

  I2CLines& lines_;
};

}  // namespace hwaccess
