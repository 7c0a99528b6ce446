/*
 * Assembles a byte image: a fixed five-byte start (0xAA, 0x55 and three zeros), then each stored
 * record behind two zero bytes, then the type-1 size record unless it is switched off, padded with
 * 0xFF to the image length. The setters only store values. Record encodes its record at once, but
 * the size record is built inside Build from the ROM size and texts as they stand then, so setters
 * may come in any order before Build. Build works on a copy of the record list and can be called
 * repeatedly.
 */
#include "tools/Family6ImageBuilder.h"

#include <algorithm>
#include <stdexcept>

namespace tools {
namespace {

constexpr uint32_t kRecordPrefixSize = 2;
constexpr uint32_t kSizeRecordType = 1;
constexpr uint32_t kSizeRecordFixedBytes = 4;
constexpr uint32_t kMaxVarLength = 0xFFFF;

void Fail(const std::string& what) { throw std::invalid_argument("Family6ImageBuilder: " + what); }

// Type, then payload length, each in the variable-length form, then the payload; a type or payload
// length above 0xFFFF makes EncodeVarLength throw.
std::vector<uint8_t> EncodedRecord(uint32_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> record = Family6ImageBuilder::EncodeVarLength(type);
  const std::vector<uint8_t> length =
      Family6ImageBuilder::EncodeVarLength(static_cast<uint32_t>(payload.size()));
  record.insert(record.end(), length.begin(), length.end());
  record.insert(record.end(), payload.begin(), payload.end());
  return record;
}

}  // namespace

std::vector<uint8_t> Family6ImageBuilder::EncodeVarLength(uint32_t value) {
  if (value > kMaxVarLength) {
    Fail("variable-length number above 0xFFFF");
  }
  // Example: 300 takes the two-byte branch, giving 0x82 (0x80 | 300 >> 7) and 0x2C (300 & 0x7F);
  // 0x4000 gives 0x81 0x80 0x00.
  if (value < 0x80) {
    return {static_cast<uint8_t>(value)};
  }
  if (value < 0x4000) {
    return {static_cast<uint8_t>(0x80 | value >> 7), static_cast<uint8_t>(value & 0x7F)};
  }
  return {static_cast<uint8_t>(0x80 | value >> 14),
          static_cast<uint8_t>(0x80 | (value >> 7 & 0x7F)), static_cast<uint8_t>(value & 0x7F)};
}

Family6ImageBuilder& Family6ImageBuilder::RomSize(uint32_t bytes) {
  romSize_ = bytes;
  return *this;
}

Family6ImageBuilder& Family6ImageBuilder::ImageSize(uint32_t bytes) {
  imageSize_ = bytes;
  return *this;
}

Family6ImageBuilder& Family6ImageBuilder::Text(std::string text) {
  text_ = std::move(text);
  return *this;
}

Family6ImageBuilder& Family6ImageBuilder::PartNumber(std::string text) {
  partNumber_ = std::move(text);
  return *this;
}

Family6ImageBuilder& Family6ImageBuilder::Record(uint32_t type, std::vector<uint8_t> payload) {
  records_.push_back(EncodedRecord(type, payload));
  return *this;
}

Family6ImageBuilder& Family6ImageBuilder::RawRecord(std::vector<uint8_t> bytes) {
  records_.push_back(std::move(bytes));
  return *this;
}

Family6ImageBuilder& Family6ImageBuilder::WithoutSizeRecord() {
  sizeRecord_ = false;
  return *this;
}

std::vector<uint8_t> Family6ImageBuilder::SizeRecord() const {
  if (romSize_ % kRomSizeUnit != 0) {
    Fail("ROM size is not a multiple of 128");
  }
  // A ROM of 1024 bytes stores 8, and more than 0xFFFF units throws; the four zero bytes after it
  // are the fixed part, then each text is NUL-terminated.
  std::vector<uint8_t> payload = EncodeVarLength(romSize_ / kRomSizeUnit);
  payload.resize(payload.size() + kSizeRecordFixedBytes, 0);
  payload.insert(payload.end(), text_.begin(), text_.end());
  payload.push_back(0);
  payload.insert(payload.end(), partNumber_.begin(), partNumber_.end());
  payload.push_back(0);
  return EncodedRecord(kSizeRecordType, payload);
}

std::vector<uint8_t> Family6ImageBuilder::Build() const {
  std::vector<uint8_t> content{0xAA, 0x55, 0, 0, 0};
  std::vector<std::vector<uint8_t>> records = records_;
  if (sizeRecord_) {
    records.push_back(SizeRecord());
  }
  for (const std::vector<uint8_t>& record : records) {
    content.resize(content.size() + kRecordPrefixSize, 0);
    content.insert(content.end(), record.begin(), record.end());
  }
  // An ImageSize of 0 means the image is exactly the ROM size; the check counts the start bytes,
  // every two-byte prefix and the size record.
  const uint32_t imageSize = imageSize_ != 0 ? imageSize_ : romSize_;
  if (content.size() > imageSize) {
    Fail("records need " + std::to_string(content.size()) + " bytes, the image has " +
         std::to_string(imageSize));
  }
  content.resize(imageSize, 0xFF);
  return content;
}

}  // namespace tools
