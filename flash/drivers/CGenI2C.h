#pragma once
// A bit-banged I2C master on four GPIO bits of the chip: the ROM driver of
// type 10, the transport of the detection probes and of the SiI1930 driver.
// The engine loads its line and header configuration (I2cConfig) from the
// description table; the bus protocol is hwaccess::I2CMaster over the lines
// this driver reaches through the engine. One process-wide instance.

#include <array>
#include <cstdint>

#include "flash/drivers/BoundDriver.h"
#include "hwaccess/I2CMaster.h"

namespace flash {

// A line: a register byte offset and a bit number (bit & 31; 32 or more
// inverts the level).
struct I2cLine {
  uint32_t reg = 0;
  uint32_t bit = 0;
};

// What the engine configures: timing, alignment, the write and read headers
// with their start and stop flags and the ROM-offset bit maps, and the lines.
struct I2cConfig {
  static constexpr uint32_t kMaxHeader = hwaccess::kI2CMaxHeaderBytes;
  static constexpr uint32_t kOffsetBits = hwaccess::kI2COffsetBits;

  uint32_t bit_delay = 5;
  uint32_t write_align = 1;
  uint32_t write_page = 1;
  uint32_t read_align = 1;
  uint32_t read_page = 1;
  uint32_t wr_hdr_len = 2;
  std::array<uint8_t, kMaxHeader> wr_hdr{};
  std::array<int16_t, kMaxHeader> wr_start{};
  std::array<int16_t, kMaxHeader> wr_stop{};
  std::array<int32_t, kOffsetBits> wr_bitmap{};
  uint32_t rd_hdr_len = 3;
  std::array<uint8_t, kMaxHeader> rd_hdr{};
  std::array<int16_t, kMaxHeader> rd_start{};
  std::array<int16_t, kMaxHeader> rd_stop{};
  std::array<int32_t, kOffsetBits> rd_bitmap{};
  I2cLine scl_out;
  I2cLine sda_out;
  I2cLine scl_in;
  I2cLine sda_in;
};

class CGenI2C : public I2cConfig, public BoundDriver, private hwaccess::I2CLines {
 public:
  CGenI2C();
  virtual ~CGenI2C();
  CGenI2C(const CGenI2C&) = delete;
  CGenI2C& operator=(const CGenI2C&) = delete;

  // Bytes written (verified with verify 1).
  virtual uint32_t Write(const uint8_t* data, uint32_t offset, uint32_t length, int verify);
  // Bytes read, or matched in compare mode (compare 1).
  virtual uint32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length, int compare);

 private:
  using Header = std::array<hwaccess::I2CHeaderByte, kMaxHeader>;

  void SetLine(const I2cLine& line, uint32_t level);
  uint32_t GetLine(const I2cLine& line);
  void SetSCL(uint32_t level) override;
  void SetSDA(uint32_t level) override;
  uint32_t GetSCL() override;
  uint32_t GetSDA() override;
  void BitDelay() override;
  void SetTimeout(uint32_t seconds) override;
  bool IsTimedOut() override;
  // The configured header with its stop and start flags and the ROM offset
  // placed through the bit map.
  static Header MakeHeader(const std::array<uint8_t, kMaxHeader>& bytes, uint32_t length,
                           const std::array<int16_t, kMaxHeader>& startFlags,
                           const std::array<int16_t, kMaxHeader>& stopFlags,
                           const std::array<int32_t, kOffsetBits>& bitmap, uint32_t offset);
  static uint32_t PieceLength(uint32_t position, uint32_t left, uint32_t page);
  // Repeats an attempt that moved nothing (acknowledge polling).
  template <typename Attempt>
  uint32_t Polled(Attempt attempt);
};

}  // namespace flash
