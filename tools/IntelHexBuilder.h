#pragma once
// Writes Intel-HEX text for tests and fixtures: data split into records of
// a chosen size, extended segment and linear address records, the
// end-of-file record, and raw lines for damaged records. Each record gets
// its correct checksum unless written as a raw line. Also makes SiI1930
// firmware images for the simulated controller.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

class IntelHexBuilder {
 public:
  static constexpr uint8_t kData = 0x00;
  static constexpr uint8_t kEndOfFile = 0x01;
  static constexpr uint8_t kSegment = 0x02;
  static constexpr uint8_t kLinear = 0x04;

  // Data bytes per record that Data writes (1-255, default 16).
  IntelHexBuilder& RecordSize(uint8_t bytes);
  // The end of every line (default "\n").
  IntelHexBuilder& LineEnd(std::string end);

  // Data records for bytes from address on, RecordSize bytes each.
  IntelHexBuilder& Data(uint16_t address, std::span<const uint8_t> bytes);
  // Extended segment (02) and extended linear (04) address records.
  IntelHexBuilder& Segment(uint16_t segment);
  IntelHexBuilder& Linear(uint16_t upper);
  IntelHexBuilder& EndOfFile();
  // One record of any type.
  IntelHexBuilder& Record(uint8_t type, uint16_t address, std::span<const uint8_t> bytes);
  // A line as it is (a damaged record, a blank line).
  IntelHexBuilder& Line(std::string text);

  std::string Build() const { return text_; }

  // ":" count, address, type, data and checksum in upper-case hexadecimal.
  static std::string RecordLine(uint8_t type, uint16_t address, std::span<const uint8_t> bytes);

 private:
  uint8_t recordSize_ = 16;
  std::string lineEnd_ = "\n";
  std::string text_;
};

// The 16 KB firmware area of an SiI1930: bytes of a pattern that starts at
// seed, with the firmware version in the last two bytes a firmware file
// fills (0x3EFE high, 0x3EFF low), where the simulated controller reads it.
std::vector<uint8_t> SiI1930Firmware(uint16_t version, uint8_t seed = 1);

}  // namespace tools
