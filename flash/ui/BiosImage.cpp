/*
 * Reads and rewrites fields of a video-BIOS image held in a span. Byte, Word and Dword answer 0
 * past the end, and every getter reads through them or through bounded loops. Texts are found
 * either through the ROM header and the part-number pointer or at fixed legacy offsets. The
 * getters then skip NUL-ended texts to reach the one wanted. Qupa images, marked by a signature in
 * the ROM header, have their own text list and carry a CRC besides the 8-bit checksum.
 * GetImageInfo combines the getters, and WalkFamily6Header walks the variable-length records of a
 * separate header format.
 */
#include "flash/ui/BiosImage.h"

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace bios_image {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kBlank = ' ';
// The Qupa version search tries 21 starting offsets, 0 through 20 past the text start.
constexpr uint32_t kVersionSearchSpan = 20;
// A configuration name keeps three characters after its dot; an undotted candidate keeps four
// characters.
constexpr std::size_t kConfigExtensionChars = 3;
constexpr std::size_t kUndottedConfigChars = 4;
constexpr char kQupaSignature[] = "QUPA";

bool IsPrintable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }
// Matches a blank or any byte from tab through CR (tab, LF, VT, FF, CR).
bool IsWhiteSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsLineBreak(uint8_t c) { return c == kCR || c == kLF; }

// Bytes past the image read as 0, so a match running off the end fails.
bool HasLetters(Image image, uint32_t pos, std::string_view letters) {
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (Byte(image, pos + static_cast<uint32_t>(i)) != static_cast<uint8_t>(letters[i])) {
      return false;
    }
  }
  return true;
}

// Position after the NUL that ends the text at pos.
uint32_t SkipText(Image image, uint32_t pos) {
  while (pos < image.size() && image[pos] != 0) {
    ++pos;
  }
  // Without a NUL the loop stops at the image end and the answer is one past it, so a later read
  // there sees only zeros.
  return pos + 1;
}

// With count 3 on "A\0BC\0D\0" at 0 the answer is 7, the byte after D's NUL.
uint32_t SkipTexts(Image image, uint32_t pos, int count) {
  for (int i = 0; i < count; ++i) {
    pos = SkipText(image, pos);
  }
  return pos;
}

uint32_t PartNumberStart(Image image) {
  const uint16_t pointer = Word(image, kPartNumberPointerOffset);
  // A zero pointer word means the image has no part-number pointer, and the legacy text offset is
  // used.
  return pointer != 0 ? pointer : kLegacyTextOffset;
}

// Start of the Qupa text list: after the part-number text when the image
// points at one, else at its fixed place.
uint32_t QupaTextListStart(Image image) {
  const uint16_t pointer = Word(image, kPartNumberPointerOffset);
  return pointer != 0 ? SkipText(image, pointer) : kQupaTextOffset;
}

// Bytes from pos up to (not including) the first byte that stop() accepts.
// The image end stops it too.
template <typename Stop>
std::string ReadUntil(Image image, uint32_t pos, Stop stop) {
  std::string text;
  for (; pos < image.size() && !stop(image[pos]); ++pos) {
    text.push_back(static_cast<char>(image[pos]));
  }
  return text;
}

// Copies text into out, cut to the buffer, and terminates it.
uint32_t CopyOut(std::string_view text, std::span<char> out) {
  if (out.empty()) {
    return 0;
  }
  // One byte is kept for the NUL: a 64-byte buffer holds at most 63 characters, and the count
  // excludes the NUL.
  const std::size_t n = std::min(text.size(), out.size() - 1);
  std::copy_n(text.begin(), n, out.begin());
  out[n] = '\0';
  return static_cast<uint32_t>(n);
}

// Position of the last dot with a printable character on both sides.
std::optional<std::size_t> LastEnclosedDot(std::string_view text) {
  // Scans down to index 1, so a dot at index 0 or at the last index is never chosen; "A.B.CFG"
  // gives 3.
  for (std::size_t i = text.size(); i-- > 1;) {
    if (text[i] == '.' && i + 1 < text.size() && IsPrintable(text[i - 1]) &&
        IsPrintable(text[i + 1])) {
      return i;
    }
  }
  return std::nullopt;
}

std::string_view CutAfterExtension(std::string_view text, std::size_t dot) {
  // Keeps the dot and up to three characters after it; "NAME.CFGX" with the dot at 4 gives
  // "NAME.CFG".
  return text.substr(0, std::min(text.size(), dot + 1 + kConfigExtensionChars));
}

// Step 2 of the part-number reads: up to two leading line breaks are
// skipped, each byte taken landing in out[0]. Answers 1 when a first
// character was taken, 0 after two line breaks.
uint32_t SkipLeadingLineBreaks(Image image, uint32_t& pos, std::span<char> out) {
  for (int i = 0; i < 2; ++i) {
    // pos moves past the byte even when it is kept, so the caller goes on at out[1] with the next
    // byte. After two breaks, out[0] is overwritten from index 0.
    out[0] = static_cast<char>(Byte(image, pos++));
    if (!IsLineBreak(static_cast<uint8_t>(out[0]))) {
      return 1;
    }
  }
  return 0;
}

// First i from 3 below n with out[i - 3] = '1' and out[i] = '-'.
std::optional<uint32_t> FindPartNumberToken(std::span<const char> out, uint32_t n) {
  for (uint32_t i = 3; i < n; ++i) {
    if (out[i - 3] == '1' && out[i] == '-') {
      // Answers the index of the '1'; in "P/N 113-ABC" the '1' at 4 and the '-' at 7 give 4.
      return i - 3;
    }
  }
  return std::nullopt;
}

// Stores the low byte first, matching Dword; the caller must make sure four bytes fit at offset.
void WriteDword(MutableImage image, uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace

uint8_t Byte(Image image, uint32_t offset) { return offset < image.size() ? image[offset] : 0; }

uint16_t Word(Image image, uint32_t offset) {
  // Bytes 0x34, 0x12 give 0x1234.
  return static_cast<uint16_t>(Byte(image, offset) | Byte(image, offset + 1) << 8);
}

uint32_t Dword(Image image, uint32_t offset) {
  return uint32_t{Word(image, offset)} | uint32_t{Word(image, offset + 2)} << 16;
}

bool IsValidImage(Image image) {
  return Byte(image, 0) == 0x55 && Byte(image, 1) == 0xAA && Byte(image, kBiosSizeOffset) != 0;
}

// A size byte of 0x80 gives 128 * 512 = 65536 bytes.
uint32_t ImageBiosSize(Image image) { return Byte(image, kBiosSizeOffset) * kBiosSizeUnit; }

uint32_t RomHeaderOffset(Image image) { return Word(image, kRomHeaderPointerOffset); }

bool IsQupaImage(Image image) {
  return HasLetters(image, RomHeaderOffset(image) + kQupaSignatureOffset, kQupaSignature);
}

uint32_t HeaderSubsystemIds(Image image, bool qupa) {
  return Dword(image, RomHeaderOffset(image) +
                          (qupa ? kQupaSubsystemOffset : kLegacySubsystemOffset));
}

uint16_t HeaderSSID(Image image, bool qupa) {
  return static_cast<uint16_t>(HeaderSubsystemIds(image, qupa) >> 16);
}

uint16_t MemSetting(Image image) {
  // Two hops: the ROM header holds a pointer, and the setting is the word at that pointer.
  return Word(image, Word(image, RomHeaderOffset(image) + kMemSettingPointerOffset));
}

uint32_t MasterDataTableOffset(Image image) {
  return Word(image, RomHeaderOffset(image) + kMasterDataTablePointerOffset);
}

uint32_t MemoryTrainingTableOffset(Image image) {
  return Word(image, MasterDataTableOffset(image) + kMemoryTrainingPointerOffset);
}

uint32_t GetBIOSPartNumber(Image image, std::span<char> out, uint32_t max, PartNumberForm form) {
  if (!IsValidImage(image) || out.empty()) {
    return 0;
  }
  // One byte of out always stays free, so limit stays below out.size().
  const uint32_t limit = std::min<uint32_t>(max, static_cast<uint32_t>(out.size() - 1));
  if (limit == 0) {
    return 0;
  }
  uint32_t pos = PartNumberStart(image);
  uint32_t n = SkipLeadingLineBreaks(image, pos, out);
  while (n < limit) {
    const uint8_t c = Byte(image, pos++);
    // The byte that ends the line is stored at out[n] without advancing n, so it lies past the
    // returned length.
    out[n] = static_cast<char>(c);
    if (IsLineBreak(c) || !IsPrintable(c)) {
      break;
    }
    ++n;
  }
  if (form == PartNumberForm::Raw) {
    return n;
  }
  // Moves the token to the front in place and cuts it at the first white space; "P/N 113-ABC X"
  // becomes "113-ABC" with n 7.
  if (const auto token = FindPartNumberToken(out, n)) {
    const uint32_t available = n - *token;
    uint32_t moved = 0;
    while (moved < available && !IsWhiteSpace(static_cast<uint8_t>(out[*token + moved]))) {
      out[moved] = out[*token + moved];
      ++moved;
    }
    n = moved;
  }
  // "113-ABC" passes; "12-ABC" has no token and fails because out[3] is 'A'.
  if (n < 4 || out[0] != '1' || out[3] != '-') {
    out[0] = '\0';
    return 0;
  }
  return n;
}

// Unlike GetBIOSPartNumber, this reads no matter whether the image is valid, keeps non-printable
// bytes and stops only at line breaks. The token is cut at a blank alone, not at any white space.
void GetCheckPartNumber(Image image, std::span<char> out) {
  const std::size_t size = std::min(out.size(), kCheckPartNumberSize);
  if (size == 0) {
    return;
  }
  std::fill_n(out.begin(), size, '\0');
  uint32_t pos = PartNumberStart(image);
  uint32_t n = SkipLeadingLineBreaks(image, pos, out);
  // n + 1 < size leaves room for the NUL written after the loop.
  while (n + 1 < size) {
    const uint8_t c = Byte(image, pos++);
    if (IsLineBreak(c)) {
      break;
    }
    out[n++] = static_cast<char>(c);
  }
  out[n] = '\0';
  if (const auto token = FindPartNumberToken(out, n)) {
    uint32_t moved = 0;
    // The NUL at out[n] ends the move when no blank follows the token.
    while (out[*token + moved] != '\0' && out[*token + moved] != kBlank) {
      out[moved] = out[*token + moved];
      ++moved;
    }
    out[moved] = '\0';
  }
}

uint32_t GetBIOSDate(Image image, std::span<char> out) {
  if (!IsValidImage(image) || out.empty()) {
    return 0;
  }
  uint32_t n = 0;
  // Stops at a NUL, at a non-printable byte, or one byte short of the buffer end; a non-printable
  // stop byte lands in out[n] uncounted.
  while (n + 1 < out.size()) {
    const uint8_t c = Byte(image, kDateOffset + n);
    if (c == 0) {
      break;
    }
    out[n] = static_cast<char>(c);
    if (!IsPrintable(c)) {
      break;
    }
    ++n;
  }
  return n;
}

uint32_t GetProductName(Image image, std::span<char> out) {
  if (!IsValidImage(image)) {
    return 0;
  }
  const bool qupa = IsQupaImage(image);
  // For Qupa images the product text starts two bytes after the third text of the Qupa list;
  // otherwise it starts at a fixed offset.
  uint32_t pos = qupa ? SkipTexts(image, QupaTextListStart(image), 3) + 2 : kLegacyProductOffset;
  std::string name;
  for (; pos < image.size(); ++pos) {
    const uint8_t c = image[pos];
    // The text ends at a NUL or at a CR LF NUL ending, whichever comes first.
    if (c == 0 || (c == kCR && Byte(image, pos + 1) == kLF && Byte(image, pos + 2) == 0)) {
      break;
    }
    // A blank followed by a blank is dropped, so a run of blanks keeps only its last one. Legacy
    // images also drop line feeds.
    const bool doubledBlank = c == kBlank && Byte(image, pos + 1) == kBlank;
    if (!doubledBlank && !(c == kLF && !qupa)) {
      name.push_back(static_cast<char>(c));
    }
  }
  return CopyOut(name, out);
}

uint32_t GetBIOSVersion(Image image, std::span<char> out, std::span<char> configOut) {
  if (!IsValidImage(image)) {
    return 0;
  }
  if (IsQupaImage(image)) {
    // The search starts at the seventh text of the list; without "VER" the version starts at that
    // text itself and runs to its NUL.
    const uint32_t start = SkipTexts(image, QupaTextListStart(image), 6);
    uint32_t begin = start;
    for (uint32_t k = 0; k <= kVersionSearchSpan; ++k) {
      if (HasLetters(image, start + k, "VER")) {
        begin = start + k + 3;
        break;
      }
    }
    return CopyOut(ReadUntil(image, begin, [](uint8_t c) { return c == 0; }), out);
  }
  const uint32_t start = SkipText(image, kLegacyTextOffset);
  uint32_t begin = start;
  // The scan stays inside the text after the legacy one and ends at its NUL; without a marker the
  // version starts at that text's start.
  for (uint32_t p = start; Byte(image, p) != 0; ++p) {
    if (HasLetters(image, p, "VER")) {
      begin = p + 3;
      break;
    }
    if (HasLetters(image, p, "VR")) {
      begin = p + 2;
      break;
    }
  }
  const auto stopsVersion = [](uint8_t c) { return c == 0 || c == kBlank; };
  const std::string version = ReadUntil(image, begin, stopsVersion);
  uint32_t pos = begin + static_cast<uint32_t>(version.size());
  // Only a blank right after the version brings a candidate: "VER1.02  CONF.CFG" gives version
  // "1.02" and candidate "CONF.CFG".
  if (!configOut.empty() && Byte(image, pos) == kBlank) {
    while (Byte(image, pos) == kBlank) {
      ++pos;
    }
    const std::string candidate = ReadUntil(image, pos, stopsVersion);
    std::string_view token = candidate;
    if (const auto dot = LastEnclosedDot(token)) {
      token = CutAfterExtension(token, *dot);
    } else {
      // Without an enclosed dot, "ABCDEF" gives "ABCD".
      token = token.substr(0, std::min(token.size(), kUndottedConfigChars));
    }
    CopyOut(token, configOut);
  }
  return CopyOut(version, out);
}

uint32_t GetConfigName(Image image, std::span<char> out) {
  if (!IsValidImage(image)) {
    return 0;
  }
  std::string name;
  if (IsQupaImage(image)) {
    // Qupa: the eighth text of the list, up to its first blank.
    const uint32_t pos = SkipTexts(image, QupaTextListStart(image), 7);
    name = ReadUntil(image, pos, [](uint8_t c) { return c == 0 || c == kBlank; });
  } else {
    const uint32_t pos = SkipTexts(image, kLegacyTextOffset, 2);
    // Legacy: the third text from the legacy offset, each blank run cut to its first blank.
    for (const char c : ReadUntil(image, pos, [](uint8_t c) { return c == 0; })) {
      if (!(c == kBlank && !name.empty() && name.back() == kBlank)) {
        name.push_back(c);
      }
    }
    // The name is cut to the word that holds the last enclosed dot, plus three characters: "BOARD
    // X  CARD.CFG rev" becomes "CARD.CFG".
    if (const auto dot = LastEnclosedDot(name)) {
      const std::size_t blank = name.rfind(kBlank, *dot);
      const std::size_t begin = blank == std::string::npos ? 0 : blank + 1;
      name = std::string(CutAfterExtension(name, *dot).substr(begin));
    }
  }
  // The result must end in a dot and three characters: "CARD.CFG" passes, "CARD.CF" is cleared.
  if (name.size() < kConfigExtensionChars + 1 ||
      name[name.size() - kConfigExtensionChars - 1] != '.') {
    name.clear();
  }
  return CopyOut(name, out);
}

uint32_t GetDeviceID(Image image) {
  if (!IsValidImage(image)) {
    return 0;
  }
  // Two hops: the word at the PCI data pointer offset locates the PCI data structure, and the
  // device ID is its word at offset 6.
  return Word(image, Word(image, kPciDataPointerOffset) + kPciDeviceIdOffset);
}

ImageInfo GetImageInfo(Image image) {
  ImageInfo info;
  info.deviceId = GetDeviceID(image);
  const uint32_t pn =
      GetBIOSPartNumber(image, info.partNumber, kPartNumberMaxChars, PartNumberForm::Filtered);
  // Ends the text at its returned length, cut to 17 characters; this also hides any stop byte
  // GetBIOSPartNumber left after the text.
  info.partNumber[std::min(pn, kShownPartNumberChars)] = '\0';
  const uint32_t date = GetBIOSDate(image, info.date);
  info.date[std::min(date, kShownDateChars)] = '\0';
  // Without a configuration name, a legacy version read fills configName with its candidate; a
  // Qupa image leaves it empty.
  if (GetConfigName(image, info.configName) == 0) {
    GetBIOSVersion(image, info.version, info.configName);
  } else {
    GetBIOSVersion(image, info.version);
  }
  GetProductName(image, info.productName);
  return info;
}

// The sum wraps modulo 256; a size past the image end is cut to the image.
uint8_t ImageSum8(Image image, uint32_t size) {
  const Image covered = image.first(std::min<std::size_t>(size, image.size()));
  uint8_t sum = 0;
  for (const uint8_t b : covered) {
    sum = static_cast<uint8_t>(sum + b);
  }
  return sum;
}

// Each step rotates the value left by one bit and XORs in the byte; bytes 0x01, 0x02 give rotl(1,
// 1) ^ 2 = 0.
uint32_t QupaCrc(Image image, uint32_t size) {
  const Image covered = image.first(std::min<std::size_t>(size, image.size()));
  uint32_t crc = 0;
  for (const uint8_t b : covered) {
    crc = std::rotl(crc, 1) ^ b;
  }
  return crc;
}

uint32_t QupaCrcOffset(Image image) {
  return Word(image, RomHeaderOffset(image) + kQupaCrcPointerOffset);
}

bool RewriteImageSums(MutableImage image, uint32_t biosSize, bool qupa) {
  // Both bounds are checked before any write, so a false answer leaves the image unchanged.
  if (biosSize <= kChecksumOffset || biosSize > image.size()) {
    return false;
  }
  const uint32_t crcOffset = QupaCrcOffset(image);
  if (qupa && uint64_t{crcOffset} + 4 > image.size()) {
    return false;
  }
  // The checksum byte is zeroed first, so the CRC and the sum see it as 0 rather than its old
  // value.
  image[kChecksumOffset] = 0;
  if (qupa) {
    // The CRC is computed with its own field at 0; the checksum then covers the new CRC bytes that
    // lie within biosSize.
    WriteDword(image, crcOffset, 0);
    WriteDword(image, crcOffset, QupaCrc(image, biosSize));
  }
  // A sum of 0x37 stores 0xC9, making the byte sum over biosSize 0.
  image[kChecksumOffset] = static_cast<uint8_t>(0x100 - ImageSum8(image, biosSize));
  return true;
}

bool RewriteImageSums(MutableImage image, uint32_t biosSize) {
  return RewriteImageSums(image, biosSize, IsQupaImage(image));
}

// Reads a number in 7-bit groups, high group first; a byte below 0x80 ends it. Bytes 0x81 0x05
// give 1 * 128 + 5 = 133. A three-byte number takes only two payload bits from b0. A third byte of
// 0x80 or more, or any of b0's bits 2 to 6 set, is an overflow that answers value 0 and size 3.
VarLength ReadVarLength(Image image, uint32_t offset) {
  const uint8_t b0 = Byte(image, offset);
  if (b0 < 0x80) {
    return {b0, 1, false};
  }
  const uint8_t b1 = Byte(image, offset + 1);
  if (b1 < 0x80) {
    return {(b0 & 0x7Fu) * 128u + b1, 2, false};
  }
  const uint8_t b2 = Byte(image, offset + 2);
  if (b2 >= 0x80 || (b0 & 0x7C) != 0) {
    return {0, 3, true};
  }
  return {(b0 & 0x03u) * 16384u + (b1 & 0x7Fu) * 128u + b2, 3, false};
}

uint32_t DecodeVarLength(Image image, uint32_t offset) {
  const VarLength number = ReadVarLength(image, offset);
  if (number.overflow) {
    ReportVarLengthOverflow();
  }
  return number.value;
}

uint32_t VarLengthSize(Image image, uint32_t offset) {
  const VarLength number = ReadVarLength(image, offset);
  if (number.overflow) {
    ReportVarLengthOverflow();
  }
  return number.size;
}

void ReportVarLengthOverflow() {
  platform::ConsoleWrite("\nError: the size of an extensible length variable has been exceeded.\n");
}

// Records start at byte 5. Each record is a two-byte prefix, a type number, a length number and a
// body of that many bytes. A type-1 body starts with the size number. The part number is the
// second text after four fixed bytes that follow it.
std::optional<uint32_t> WalkFamily6Header(Image rom, std::span<char> partNumber) {
  constexpr uint32_t kFirstRecord = 5;
  constexpr uint32_t kRecordPrefix = 2;
  constexpr uint32_t kSizeRecordType = 1;
  constexpr uint32_t kRomSizeUnit = 128;
  constexpr uint32_t kSizeRecordFixedBytes = 4;

  // Reads are limited to the first 512 bytes; anything beyond reads as 0.
  const Image image = rom.first(std::min<std::size_t>(rom.size(), kFamily6HeaderSize));
  // Reads the number at pos and moves past it; false after an overflow.
  const auto next = [image](uint32_t& pos, VarLength& number) {
    number = ReadVarLength(image, pos);
    if (number.overflow) {
      ReportVarLengthOverflow();
      return false;
    }
    pos += number.size;
    return true;
  };

  uint32_t pos = kFirstRecord;
  uint32_t prev = 0;
  // pos grows strictly and stays below 512, so the walk ends. A record whose end wraps to or
  // before its start stops it.
  while (prev < pos) {
    prev = pos;
    pos += kRecordPrefix;
    uint32_t p = pos;
    VarLength type;
    VarLength length;
    if (!next(p, type) || !next(p, length)) {
      return std::nullopt;
    }
    if (type.value == kSizeRecordType) {
      VarLength size;
      if (!next(p, size)) {
        return std::nullopt;
      }
      p = SkipText(image, p + kSizeRecordFixedBytes);
      CopyOut(ReadUntil(image, p, [](uint8_t c) { return c == 0; }), partNumber);
      // The size counts 128-byte units; 0x81 0x00 (128 units) gives 16384 bytes.
      return size.value * kRomSizeUnit;
    }
    // At pos 5 with type byte 0x02 and length byte 0x03 at 7 and 8, the next record starts at 9 +
    // 3 = 12.
    pos = (p + length.value) % kFamily6HeaderSize;
  }
  return std::nullopt;
}

}  // namespace bios_image
