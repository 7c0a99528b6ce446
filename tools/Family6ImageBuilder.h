#pragma once
// Builds the contents of a family-6 EEPROM (the maker's small I2C ROM): the
// bytes 0xAA 0x55, then from offset 5 a chain of records, each two bytes, a
// variable-length type, a variable-length length L and L bytes. The record
// of type 1 carries the ROM size in units of 128 bytes, four bytes, a text
// and the part-number text. Records added with Record or RawRecord come
// before the type-1 record. Build() throws std::invalid_argument when the
// records do not fit the image.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class Family6ImageBuilder {
 public:
  static constexpr uint32_t kRomSizeUnit = 128;
  static constexpr uint32_t kFirstRecordOffset = 5;

  // 1 to 3 bytes, most significant first, bit 7 set on every byte but the
  // last; values up to 0xFFFF.
  static std::vector<uint8_t> EncodeVarLength(uint32_t value);

  // ROM size in bytes (a multiple of 128) stored in the type-1 record.
  Family6ImageBuilder& RomSize(uint32_t bytes);
  // Length of the image; unused bytes are 0xFF. Default: the ROM size.
  Family6ImageBuilder& ImageSize(uint32_t bytes);
  Family6ImageBuilder& Text(std::string text);
  Family6ImageBuilder& PartNumber(std::string text);
  Family6ImageBuilder& Record(uint32_t type, std::vector<uint8_t> payload);
  // A record's bytes after its two leading bytes, exactly as given.
  Family6ImageBuilder& RawRecord(std::vector<uint8_t> bytes);
  // Leaves the type-1 record out.
  Family6ImageBuilder& WithoutSizeRecord();

  std::vector<uint8_t> Build() const;

 private:
  std::vector<uint8_t> SizeRecord() const;

  uint32_t romSize_ = 128;
  uint32_t imageSize_ = 0;
  std::string text_ = "SYNTHETIC";
  std::string partNumber_ = "113-K0001-001";
  std::vector<std::vector<uint8_t>> records_;
  bool sizeRecord_ = true;
};

}  // namespace tools
