/*
 * Accumulates Intel-HEX text in a single string. Every record goes through RecordLine, which
 * formats and checksums it, and then through Line, which appends the current line end. RecordSize
 * and LineEnd therefore affect only records written after they are set. Build returns a copy of
 * the text so far.
 */
#include "tools/IntelHexBuilder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tools {
namespace {

constexpr uint32_t kSiI1930FirmwareSize = 0x4000;
constexpr uint32_t kSiI1930VersionOffset = 0x3EFE;

void AppendHex(std::string& text, uint32_t value, int digits) {
  // Eight hex digits and the terminator fit; the callers here ask for at most four.
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  text += buffer;
}

}  // namespace

IntelHexBuilder& IntelHexBuilder::RecordSize(uint8_t bytes) {
  if (bytes == 0) throw std::invalid_argument("record size 0");
  recordSize_ = bytes;
  return *this;
}

IntelHexBuilder& IntelHexBuilder::LineEnd(std::string end) {
  lineEnd_ = std::move(end);
  return *this;
}

IntelHexBuilder& IntelHexBuilder::Data(uint16_t address, std::span<const uint8_t> bytes) {
  // 40 bytes at 0x1000 with record size 16 give records at 0x1000, 0x1010 and 0x1020 of 16, 16 and
  // 8 bytes; the address wraps at 16 bits.
  for (size_t at = 0; at < bytes.size(); at += recordSize_) {
    const auto piece = bytes.subspan(at, std::min<size_t>(recordSize_, bytes.size() - at));
    Record(kData, static_cast<uint16_t>(address + at), piece);
  }
  return *this;
}

IntelHexBuilder& IntelHexBuilder::Segment(uint16_t segment) {
  // The 16-bit value is the record's data, high byte first, with address 0.
  const uint8_t value[] = {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)};
  return Record(kSegment, 0, value);
}

IntelHexBuilder& IntelHexBuilder::Linear(uint16_t upper) {
  const uint8_t value[] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
  return Record(kLinear, 0, value);
}

IntelHexBuilder& IntelHexBuilder::EndOfFile() { return Record(kEndOfFile, 0, {}); }

IntelHexBuilder& IntelHexBuilder::Record(uint8_t type, uint16_t address, std::span<const uint8_t> bytes) {
  return Line(RecordLine(type, address, bytes));
}

IntelHexBuilder& IntelHexBuilder::Line(std::string text) {
  text_ += text;
  text_ += lineEnd_;
  return *this;
}

std::string IntelHexBuilder::RecordLine(uint8_t type, uint16_t address, std::span<const uint8_t> bytes) {
  if (bytes.size() > 0xFF) throw std::invalid_argument("more than 255 bytes in a record");
  std::string line = ":";
  // The checksum is the two's complement of all bytes before it; an end-of-file record sums to 1
  // and ends in FF, giving :00000001FF.
  uint8_t sum = static_cast<uint8_t>(bytes.size() + (address >> 8) + (address & 0xFF) + type);
  AppendHex(line, static_cast<uint32_t>(bytes.size()), 2);
  AppendHex(line, address, 4);
  AppendHex(line, type, 2);
  for (const uint8_t byte : bytes) {
    AppendHex(line, byte, 2);
    sum = static_cast<uint8_t>(sum + byte);
  }
  AppendHex(line, static_cast<uint8_t>(-sum), 2);
  return line;
}

std::vector<uint8_t> SiI1930Firmware(uint16_t version, uint8_t seed) {
  std::vector<uint8_t> image(kSiI1930FirmwareSize);
  // Seed 1 gives 1, 8, 15, ... wrapping at 256; the version then overwrites the two bytes at
  // 0x3EFE, high byte first.
  for (uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(seed + i * 7);
  image[kSiI1930VersionOffset] = static_cast<uint8_t>(version >> 8);
  image[kSiI1930VersionOffset + 1] = static_cast<uint8_t>(version);
  return image;
}

}  // namespace tools
