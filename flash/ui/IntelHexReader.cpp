/*
 * Loads an Intel HEX firmware file into a caller's image buffer. Read copies size bytes of the
 * file into memory, reads them line by line through the tokenizer and hands each record to
 * ReadRecord, which checks it and acts on its type. Address records set the base that PlaceData
 * adds to later data addresses; StoreData writes the bytes and tracks the highest index written,
 * from which Length derives the result. Every error is printed to the log and makes Read answer 0.
 */
#include "flash/ui/IntelHexReader.h"

#include <memory>
#include <optional>
#include <vector>

#include "flash/ui/CFlashUI.h"

namespace flash {
namespace {

constexpr size_t kFieldsEnd = 9;  // ':', count (2), address (4), type (2)

// Empty text gives 0, and a short text its own digits: "AB" gives 0xAB.
std::optional<uint32_t> HexField(std::string_view text) {
  uint32_t value = 0;
  for (const char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

// The sum of the record's bytes from the count to the checksum is 0 when
// every character of them is a hexadecimal digit and the checksum matches.
bool ChecksumValid(std::string_view bytes) {
  uint8_t sum = 0;
  // Only whole pairs are summed: ":0100000041BE" sums 01+00+00+00+41+BE = 0x100, which is 0 in
  // eight bits.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const std::optional<uint32_t> byte = HexField(bytes.substr(at, 2));
    if (!byte) return false;
    sum = static_cast<uint8_t>(sum + *byte);
  }
  return sum == 0;
}

}  // namespace

IntelHexReader::IntelHexReader(CFlashUI& ui, std::FILE* log, hwaccess::Tokenizer& tokenizer, uint8_t* image)
    : ui_(ui), log_(log), tokenizer_(tokenizer), image_(image) {}

uint16_t IntelHexReader::Read(std::FILE* file, uint32_t size) {
  // Only these bytes belong to the firmware: read them and parse them alone.
  std::vector<char> text(size);
  // A short read shrinks the buffer to what arrived; nothing read answers 0.
  text.resize(std::fread(text.data(), 1, text.size(), file));
  if (text.empty()) return 0;
  // The POSIX fmemopen gives the tokenizer a stream over the buffer; the unique_ptr closes it on
  // every return.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(
      fmemopen(text.data(), text.size(), "r"), &std::fclose);
  if (!stream) return 0;

  do {
    // Counted before the skip, so messages number every line of the buffer, blank ones included.
    ++line_;
    char token[hwaccess::Tokenizer::kTokenSize];
    const size_t length = tokenizer_.ReadToken(stream.get(), token, sizeof token);
    // Lines of nine characters or fewer, blank ones included, are skipped without an error.
    if (length <= kFieldsEnd) continue;  // no complete record header
    if (!ReadRecord(std::string_view(token, length))) return 0;
  } while (tokenizer_.NextLine(stream.get()) != 0);

  // Both a data record and an end-of-file record are needed.
  if (!loaded_) {
    ui_.Print(log_, "No data record in firmware file.\n");
    return 0;
  }
  if (!ended_) {
    ui_.Print(log_, "No end-of-file record in firmware file.\n");
    return 0;
  }
  return Length();
}

bool IntelHexReader::ReadRecord(std::string_view record) {
  const std::optional<uint32_t> count = HexField(record.substr(1, 2));
  const std::optional<uint32_t> address = HexField(record.substr(3, 4));
  const std::optional<uint32_t> type = HexField(record.substr(7, 2));
  // Count 0x10 gives end 9 + 17*2 = 43 characters; characters after that are ignored.
  const size_t end = kFieldsEnd + (count.value_or(0) + 1) * 2;  // data and checksum
  if (count && record.size() < end) {
    ui_.Print(log_, "Line %d: record data runs past the end of the line.\n", line_);
    return false;
  }
  // An unreadable count, address or type falls under the checksum message.
  if (!count || !address || !type || !ChecksumValid(record.substr(1, end - 1))) {
    ui_.Print(log_, "Line %d: record checksum error.\n", line_);
    return false;
  }

  const std::string_view data = record.substr(kFieldsEnd, *count * 2);
  // Used only by the segment and linear records, whose data is the upper address.
  const uint32_t upper = HexField(data.substr(0, 4)).value_or(0);
  switch (*type) {
    case kData:
      if (ended_) {
        // Not part of the firmware the file describes.
        ui_.Print(log_, "Line %d: data record after the end-of-file record.\n", line_);
        return false;
      }
      return PlaceData(*address, data, static_cast<uint8_t>(*count));
    case kEndOfFile:
      ended_ = true;
      break;
    case kSegment:
      // Only the first address record sets the mode, and the mode only chooses the format of the
      // skip messages.
      if (mode_ == Mode::None) mode_ = Mode::Segment;
      segment_ = static_cast<uint16_t>(upper);
      // Segment 0x1000 gives base 0x10000; linear value 0x0001 gives the same base.
      base_ = upper << 4;
      break;
    case kLinear:
      if (mode_ == Mode::None) mode_ = Mode::Linear;
      base_ = upper << 16;
      break;
    default:
      break;  // the rest: reading goes on
  }
  return true;
}

bool IntelHexReader::PlaceData(uint32_t address, std::string_view bytes, uint8_t count) {
  const uint32_t placed = base_ + address;
  // With base 0 a record that does not fit is skipped with a message and reading goes on; with any
  // base set it stops the read.
  const bool fits = placed + count <= kImageSpace - 1;
  if (base_ != 0 && !fits) {
    // Written at its low address it would overwrite other firmware bytes.
    ui_.Print(log_, "Line %d: data record at %X lies outside the firmware area.\n", line_, placed);
    return false;
  }
  if (fits) {
    StoreData(static_cast<uint16_t>(placed), bytes, count);
  } else if (mode_ == Mode::Segment) {
    ui_.Print(log_, "Data record skipped at %4X:%4X\n", segment_, address);
  } else {
    ui_.Print(log_, "Data record skipped at %8X\n", address);
  }
  return true;
}

void IntelHexReader::StoreData(uint16_t address, std::string_view bytes, uint8_t count) {
  // An empty record writes nothing and does not count as data loaded.
  if (count == 0) return;
  // Address 0x100 with 16 bytes raises highest_ to at least 0x10F.
  if (address + count - 1u > highest_) highest_ = address + count - 1u;
  for (uint32_t i = 0; i < count; ++i) {
    // The dereference holds because ChecksumValid already found every pair through the checksum to
    // be hexadecimal.
    image_[address + i] = static_cast<uint8_t>(*HexField(bytes.substr(2 * i, 2)));
  }
  loaded_ = true;
}

uint16_t IntelHexReader::Length() const {
  uint32_t length = highest_ + 1;
  if (length > kMaxLength - 1) {
    // Cut back below 0x3F00, dropping the zero bytes at the end.
    uint32_t at = kMaxLength - 1;
    while (image_[at] == 0 && at > 1) --at;
    length = at + 1;
  }
  return static_cast<uint16_t>(length);
}

}  // namespace flash
