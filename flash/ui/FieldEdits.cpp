/*
 * Reads and rewrites identifying fields inside one BIOS span. FindSubsystemCopy tries the four
 * layouts of the image's subsystem-ID copy and picks the first that agrees with the adapter's
 * configuration dword or the ROM-header copy; WriteSubsystemIds then changes that copy and the
 * header copy together. WritePartNumber and the boot-message helpers find their text through the
 * word at the part-number pointer offset. Every write goes through PutByte, which drops bytes past
 * the span's end.
 */
#include "flash/ui/FieldEdits.h"

#include <algorithm>
#include <array>

namespace field_edits {
namespace {

using bios_image::Byte;
using bios_image::Dword;
using bios_image::Image;
using bios_image::MutableImage;
using bios_image::Word;

struct DeviceRange {
  uint16_t first;
  uint16_t last;
};
// Inclusive device-ID ranges; Is14BitChip answers true for an ID inside any of them.
constexpr std::array<DeviceRange, 6> k14BitChips = {{
    {0x5E48, 0x5E57},
    {0x5648, 0x5653},
    {0x3150, 0x3157},
    {0x3E50, 0x3E57},
    {0x5460, 0x5467},
    {0x5B60, 0x5B67},
}};

constexpr uint32_t kFormAOffset = 0x76;
constexpr uint32_t kFormBOffset = 0x74;
constexpr uint32_t kFormCOffset = 0x7C;
constexpr uint32_t kFormDSsidOffset = 0x74;
constexpr uint32_t kFormDSvidOffset = 0x80;
constexpr uint32_t kFormDField = 0x1FFFE;  // bits 1-16
constexpr uint32_t kFormDShift = 1;
constexpr uint32_t kAllBits = 0xFFFFFFFF;
constexpr uint32_t kBits0To29 = 0x3FFFFFFF;
constexpr uint32_t kSsid14Mask = 0x3FFF0000;

constexpr uint32_t kQupaFixedPartNumberOffset = 0x80;
constexpr uint32_t kQupaPartNumberSpace = 20;
constexpr uint32_t kLegacyLineStart = 0x80;
constexpr uint32_t kLegacyPartNumberOffset = 0x82;
constexpr uint32_t kBootMessageSearchLength = 20;  // past the part-number text
constexpr uint32_t kNulsBeforeBootMessage = 3;
constexpr size_t kShownBootMessageChars = 127;

constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';

bool IsLineBreak(uint8_t byte) { return byte == kCr || byte == kLf; }

// A write past the end is dropped silently, so a field near the end of a short span is written
// only in part.
void PutByte(MutableImage image, uint32_t offset, uint8_t value) {
  if (offset < image.size()) image[offset] = value;
}

void PutDword(MutableImage image, uint32_t offset, uint32_t value) {
  // Least significant byte first: 0x12345678 is stored as 78 56 34 12.
  for (uint32_t i = 0; i < 4; ++i) PutByte(image, offset + i, static_cast<uint8_t>(value >> (8 * i)));
}

// Only the bits of field change: word 0xAAAA5555, field 0xFFFF0000, value 0x1234BEEF gives
// 0x12345555.
uint32_t Replace(uint32_t word, uint32_t field, uint32_t value) { return (word & ~field) | (value & field); }

uint32_t FormOffset(CopyForm form) {
  switch (form) {
    case CopyForm::A: return kFormAOffset;
    case CopyForm::B: return kFormBOffset;
    case CopyForm::C: return kFormCOffset;
    case CopyForm::D: return kFormDSsidOffset;
  }
  // Reached only by a value outside the four enumerators.
  return kFormAOffset;
}

// The bits of a form A-C dword that must agree with the adapter's IDs.
uint32_t CompareMask(CopyForm form, bool chip14, Editor editor) {
  // On 14-bit chips -mi compares vendor and the 14-bit subsystem ID (bits 0-29), -mb only bits
  // 16-29; elsewhere form A compares just the subsystem half and forms B and C the whole dword.
  if (chip14) return editor == Editor::ModifySSID ? kBits0To29 : kSsid14Mask;
  return form == CopyForm::A ? kSsidMask : kAllBits;
}

uint32_t FormDValue(Image image) {
  // A dword 0x00002468 at 0x74 gives subsystem 0x1234, and 0x00002022 at 0x80 gives vendor 0x1011,
  // so the value is 0x12341011.
  const uint32_t ssid = (Dword(image, kFormDSsidOffset) & kFormDField) >> kFormDShift;
  const uint32_t svid = (Dword(image, kFormDSvidOffset) & kFormDField) >> kFormDShift;
  return (ssid << kSsidShift) | svid;
}

}  // namespace

bool Is14BitChip(uint16_t deviceId) {
  return std::ranges::any_of(k14BitChips,
                             [deviceId](const DeviceRange& r) { return deviceId >= r.first && deviceId <= r.last; });
}

uint32_t HeaderCopyOffset(Image image, bool qupa) {
  return bios_image::RomHeaderOffset(image) +
         (qupa ? bios_image::kQupaSubsystemOffset : bios_image::kLegacySubsystemOffset);
}

std::optional<SubsystemCopy> FindSubsystemCopy(Image image, bool qupa, uint32_t config, bool chip14,
                                               Editor editor) {
  const uint32_t headerOffset = HeaderCopyOffset(image, qupa);
  // Written as a subtraction so that a header offset near the 32-bit limit cannot wrap; the header
  // dword must lie wholly inside the span.
  if (headerOffset > image.size() || image.size() - headerOffset < 4) return std::nullopt;
  const uint32_t header = Dword(image, headerOffset);
  for (const CopyForm form : {CopyForm::A, CopyForm::B, CopyForm::C}) {
    const uint32_t copy = Dword(image, FormOffset(form));
    const uint32_t mask = CompareMask(form, chip14, editor);
    // A form matches when its masked bits equal either the configuration dword or the header copy;
    // on 14-bit chips bits 30-31 are cleared from the value returned.
    if (((copy ^ config) & mask) == 0 || ((copy ^ header) & mask) == 0) {
      return SubsystemCopy{form, chip14 ? copy & kBits0To29 : copy};
    }
  }
  const uint32_t formD = FormDValue(image);
  // Form D is compared whole, without a mask, and only after forms A to C all failed.
  if (formD == config || formD == header) return SubsystemCopy{CopyForm::D, formD};
  return std::nullopt;
}

void WriteSubsystemIds(MutableImage image, bool qupa, CopyForm form, bool chip14, uint32_t value, bool ssid,
                       bool svid) {
  if (form == CopyForm::D) {
    if (ssid) {
      // The subsystem half moves down 16 bits and up 1: value 0x12341011 gives field 0x2468 in
      // bits 1-16.
      const uint32_t field = ((value & kSsidMask) >> kSsidShift) << kFormDShift;
      PutDword(image, kFormDSsidOffset, Replace(Dword(image, kFormDSsidOffset), kFormDField, field));
    }
    if (svid) {
      const uint32_t field = (value & kSvidMask) << kFormDShift;
      PutDword(image, kFormDSvidOffset, Replace(Dword(image, kFormDSvidOffset), kFormDField, field));
    }
  } else {
    const uint32_t offset = FormOffset(form);
    uint32_t copy = Dword(image, offset);
    // On 14-bit chips only bits 16-29 take the new ID, so the copy's bits 30-31 stay and subsystem
    // bits above 0x3FFF are not stored.
    if (ssid) copy = Replace(copy, chip14 ? kSsid14Mask : kSsidMask, value);
    if (svid) copy = Replace(copy, kSvidMask, value);
    PutDword(image, offset, copy);
  }
  // The header copy always takes the full 16-bit halves, whichever form was edited.
  const uint32_t headerOffset = HeaderCopyOffset(image, qupa);
  uint32_t header = Dword(image, headerOffset);
  if (ssid) header = Replace(header, kSsidMask, value);
  if (svid) header = Replace(header, kSvidMask, value);
  PutDword(image, headerOffset, header);
}

uint32_t WritePartNumber(MutableImage image, bool qupa, uint32_t legacySpace, std::string_view partNumber) {
  // Characters past the text's end take the fill byte; text longer than the space is cut.
  const auto character = [&](uint32_t i, char fill) {
    return static_cast<uint8_t>(i < partNumber.size() ? partNumber[i] : fill);
  };
  if (!qupa) {
    PutByte(image, kLegacyLineStart, kCr);
    PutByte(image, kLegacyLineStart + 1, kLf);
    for (uint32_t i = 0; i < legacySpace; ++i) PutByte(image, kLegacyPartNumberOffset + i, character(i, ' '));
    return legacySpace;
  }
  const uint32_t pointer = Word(image, bios_image::kPartNumberPointerOffset);
  // A zero pointer means the part number sits in the fixed 20-byte field at 0x80.
  if (pointer == 0) {
    for (uint32_t i = 0; i < kQupaPartNumberSpace; ++i) {
      PutByte(image, kQupaFixedPartNumberOffset + i, character(i, '\0'));
    }
    return kQupaPartNumberSpace;
  }
  // The text there and the NUL bytes after it, as far as the BIOS reaches.
  const auto inside = [&](uint32_t n) { return n < kQupaPartNumberSpace && pointer + n < image.size(); };
  // Text "ABC" followed by two NULs and then a non-zero byte gives space 5; the count stops at 20
  // and at the span's end.
  uint32_t space = 0;
  while (inside(space) && Byte(image, pointer + space) != 0) ++space;
  while (inside(space) && Byte(image, pointer + space) == 0) ++space;
  // Writing "XY" into that space of 5 gives 'X', 'Y', blank, blank, NUL; a part number of 5 or
  // more characters keeps only 4.
  for (uint32_t i = 0; i < space; ++i) {
    // Blanks up to the last byte of the space, which ends the text.
    PutByte(image, pointer + i, character(i, i + 1 < space ? ' ' : '\0'));
  }
  // For legacy images legacySpace is returned unchanged, whatever the span size.
  return space;
}

// Starts after the part-number text and its NULs (searched at most 20 bytes from the pointer) or,
// with a zero pointer, at the fixed text offset; then passes three NUL bytes and any line breaks,
// and the line runs to the next CR, LF or span end.
BootMessageLine FindBootMessage(Image image) {
  const auto size = static_cast<uint32_t>(image.size());
  uint32_t pos = bios_image::kQupaTextOffset;
  if (const uint32_t pointer = Word(image, bios_image::kPartNumberPointerOffset); pointer != 0) {
    const uint32_t limit = std::min(pointer + kBootMessageSearchLength, size);
    pos = pointer;
    while (pos < limit && Byte(image, pos) != 0) ++pos;
    while (pos < limit && Byte(image, pos) == 0) ++pos;
  }
  // pos ends one byte past the third NUL: from "A\0B\0\0C" it stops at 'C'.
  for (uint32_t nuls = 0; nuls < kNulsBeforeBootMessage && pos < size; ++pos) {
    if (Byte(image, pos) == 0) ++nuls;
  }
  while (pos < size && IsLineBreak(Byte(image, pos))) ++pos;
  // When no bytes remain the line starts at the span's end with length 0.
  BootMessageLine line{std::min(pos, size), 0};
  while (pos < size && !IsLineBreak(Byte(image, pos))) ++pos;
  line.length = pos > line.start ? pos - line.start : 0;
  return line;
}

std::string ShownBootMessage(Image image, const BootMessageLine& line) {
  const size_t length = std::min<size_t>(line.length, kShownBootMessageChars);
  std::string text(reinterpret_cast<const char*>(image.data()) + line.start, length);
  // Each find gives npos when absent, so the smaller is the earlier cut: "HELLO  WORLD" shows
  // "HELLO", and text with neither stays whole.
  const size_t cut = std::min(text.find('\0'), text.find("  "));
  if (cut != std::string::npos) text.resize(cut);
  return text;
}

void WriteBootMessage(MutableImage image, const BootMessageLine& line, std::string_view message) {
  // Exactly line.length bytes are written, so a longer message is cut, a shorter one blank-padded,
  // no NUL added and the CR or LF after the line stays.
  for (uint32_t i = 0; i < line.length; ++i) {
    PutByte(image, line.start + i, static_cast<uint8_t>(i < message.size() ? message[i] : ' '));
  }
}

}  // namespace field_edits
