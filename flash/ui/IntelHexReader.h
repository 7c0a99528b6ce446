#pragma once
// Reads SiI1930 firmware in Intel-HEX text into a flat image of the
// controller's 16 KB firmware space: data records land at their address,
// which an extended segment or linear record (the last one read) moves up;
// every other record type is passed over. Every record's checksum is
// checked; a record whose data runs past its line, a bad checksum, a data
// record that an extended address places outside the firmware space, or a
// file without data or without its end-of-file record (cut short) is an
// error, reported through the front end's Print.

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "hwaccess/Tokenizer.h"

namespace flash {

class CFlashUI;

class IntelHexReader {
 public:
  // Addresses below this may hold data; a record reaching above it is skipped.
  static constexpr uint32_t kImageSpace = 0x4000;
  // The image is never longer than this.
  static constexpr uint32_t kMaxLength = 0x3F00;

  // image: at least kImageSpace bytes, all 0.
  IntelHexReader(CFlashUI& ui, std::FILE* log, hwaccess::Tokenizer& tokenizer, uint8_t* image);

  // Reads the next size bytes of file; the image length, or 0 after an error.
  uint16_t Read(std::FILE* file, uint32_t size);

 private:
  enum class Mode { None, Segment, Linear };
  enum RecordType : uint8_t { kData = 0x00, kEndOfFile = 0x01, kSegment = 0x02, kLinear = 0x04 };

  // One record line; false after an error (reported).
  bool ReadRecord(std::string_view record);
  // A data record; false when an extended address puts it outside the image
  // space (reported).
  bool PlaceData(uint32_t address, std::string_view bytes, uint8_t count);
  void StoreData(uint16_t address, std::string_view bytes, uint8_t count);
  uint16_t Length() const;

  CFlashUI& ui_;
  std::FILE* log_;
  hwaccess::Tokenizer& tokenizer_;
  uint8_t* image_;
  int line_ = 0;
  Mode mode_ = Mode::None;
  uint16_t segment_ = 0;
  uint32_t base_ = 0;  // what the last extended address record adds
  uint32_t highest_ = 0;
  bool loaded_ = false;  // a data record stored bytes
  bool ended_ = false;   // the end-of-file record came
};

}  // namespace flash
