/*
 * Builds option-ROM images by filling one byte vector in a fixed order. The BIOS part is zeroed
 * and the tail past it is 0xFF. Then come the header fields, PCI data, subsystem copy and texts,
 * then either the Qupa ROM header and table lists or the legacy ROM header, then the ISR block and
 * raw patches. The sums over the BIOS bytes are written last. Setters only store values; Build
 * checks them and throws std::invalid_argument through Fail when something does not fit. Every
 * write goes through little-endian helpers that refuse bytes past the image end.
 */
#include "tools/BiosImageBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "tools/ImageSums.h"

namespace tools {
namespace {

constexpr uint32_t kBiosSizeUnit = 512;
// The size byte at offset 2 counts 512-byte units, so 0xFF units (0x1FE00 bytes) is the largest
// BIOS it can describe.
constexpr uint32_t kMaxBiosSize = 0xFF * kBiosSizeUnit;
constexpr uint32_t kChecksumOffset = 0x21;
constexpr uint32_t kDateOffset = 0x50;
// The date area ends where the part-number offset word begins, so the date and its NUL can never
// overwrite that word.
constexpr uint32_t kDateEnd = 0x6E;
constexpr uint32_t kPartNumberPointerOffset = 0x6E;
constexpr uint32_t kSubsystemCopyEnd = 0x84;
constexpr uint32_t kLegacyTextOffset = 0x80;
// Qupa images without a part-number offset keep a 20-byte part-number field at 0x80, so their
// texts start right after it at 0x94.
constexpr uint32_t kQupaTextOffset = 0x94;
constexpr uint32_t kTableAlignment = 2;
constexpr uint32_t kCommonHeaderSize = 4;
constexpr uint8_t kRetf = 0xCB;

void Fail(const std::string& what) { throw std::invalid_argument("BiosImageBuilder: " + what); }

void PutBytes(std::vector<uint8_t>& image, uint32_t offset, const std::vector<uint8_t>& bytes) {
  // Widened to 64 bits so that a large offset plus the byte count cannot wrap around and slip past
  // the bounds check.
  if (uint64_t{offset} + bytes.size() > image.size()) {
    Fail("bytes at " + std::to_string(offset) + " lie past the image");
  }
  std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
}

void PutWord(std::vector<uint8_t>& image, uint32_t offset, uint16_t value) {
  // Low byte first: 0x1234 is stored as 34 12.
  PutBytes(image, offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void PutDword(std::vector<uint8_t>& image, uint32_t offset, uint32_t value) {
  PutWord(image, offset, static_cast<uint16_t>(value));
  PutWord(image, offset + 2, static_cast<uint16_t>(value >> 16));
}

// Writes NUL-terminated texts from offset, up to end; answers the offset
// after the last NUL.
uint32_t PutTextList(std::vector<uint8_t>& image, uint32_t offset, uint32_t end,
                     const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    // Each text needs room for itself and its NUL, so an empty text still takes one byte. "AB" at
    // 0x6C with an end of 0x6E fails, because 0x6C + 3 > 0x6E.
    if (offset + text.size() + 1 > end) {
      Fail("texts do not fit below " + std::to_string(end));
    }
    std::copy(text.begin(), text.end(), image.begin() + offset);
    offset += static_cast<uint32_t>(text.size());
    image[offset++] = 0;
  }
  return offset;
}

// The 4-byte common table header in front of a body.
std::vector<uint8_t> WithCommonHeader(const std::vector<uint8_t>& body, uint8_t format,
                                      uint8_t content) {
  // The size counts the 4 header bytes too and is stored little-endian: a 10-byte body gives 0E
  // 00, then the format and content bytes.
  const std::size_t size = kCommonHeaderSize + body.size();
  if (size > 0xFFFF) {
    Fail("table larger than 64 KB");
  }
  std::vector<uint8_t> table(size);
  table[0] = static_cast<uint8_t>(size);
  table[1] = static_cast<uint8_t>(size >> 8);
  table[2] = format;
  table[3] = content;
  std::copy(body.begin(), body.end(), table.begin() + kCommonHeaderSize);
  return table;
}

}  // namespace

BiosImageBuilder::BiosImageBuilder(ImageLayout layout) : layout_(layout) {}

BiosImageBuilder& BiosImageBuilder::BiosSize(uint32_t bytes) {
  biosSize_ = bytes;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::ImageSize(uint32_t bytes) {
  imageSize_ = bytes;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::VendorId(uint16_t id) {
  vendorId_ = id;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::DeviceId(uint16_t id) {
  deviceId_ = id;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::SubsystemIds(uint16_t ssid, uint16_t svid) {
  ssid_ = ssid;
  svid_ = svid;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::SubsystemCopy(SubsystemCopyForm form) {
  copyForm_ = form;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::Date(std::string text) {
  date_ = std::move(text);
  return *this;
}

BiosImageBuilder& BiosImageBuilder::PartNumber(std::string text) {
  partNumber_ = std::move(text);
  return *this;
}

BiosImageBuilder& BiosImageBuilder::PartNumberOffset(uint16_t offset) {
  partNumberOffset_ = offset;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::PartNumberPadding(uint32_t nulBytes) {
  partNumberPadding_ = nulBytes;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::ProductName(std::string text) {
  productName_ = std::move(text);
  return *this;
}

BiosImageBuilder& BiosImageBuilder::Version(std::string text) {
  version_ = std::move(text);
  return *this;
}

BiosImageBuilder& BiosImageBuilder::ConfigName(std::string text) {
  configName_ = std::move(text);
  return *this;
}

BiosImageBuilder& BiosImageBuilder::Texts(std::vector<std::string> texts) {
  texts_ = std::move(texts);
  return *this;
}

BiosImageBuilder& BiosImageBuilder::MemSetting(uint16_t value) {
  memSetting_ = value;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::RomHeaderRevision(uint8_t format, uint8_t content) {
  headerFormat_ = format;
  headerContent_ = content;
  return *this;
}

BiosImageBuilder& BiosImageBuilder::DataTable(uint32_t index, std::vector<uint8_t> body,
                                              uint8_t format, uint8_t content) {
  if (index >= kDataTableCount) {
    Fail("data table index " + std::to_string(index) + " out of range");
  }
  dataTables_[index] = Table{std::move(body), format, content};
  return *this;
}

BiosImageBuilder& BiosImageBuilder::CommandTable(uint32_t index, std::vector<uint8_t> body,
                                                 uint8_t format, uint8_t content) {
  if (index >= kCommandTableCount) {
    Fail("command table index " + std::to_string(index) + " out of range");
  }
  commandTables_[index] = Table{std::move(body), format, content};
  return *this;
}

BiosImageBuilder& BiosImageBuilder::MemoryTrainingTable(std::vector<uint8_t> body) {
  return DataTable(kMemoryTrainingTableIndex, std::move(body));
}

BiosImageBuilder& BiosImageBuilder::Isr(uint32_t build, uint32_t board) {
  isr_ = std::make_pair(build, board);
  return *this;
}

BiosImageBuilder& BiosImageBuilder::Patch(uint32_t offset, std::vector<uint8_t> bytes) {
  patches_.emplace_back(offset, std::move(bytes));
  return *this;
}

std::vector<uint8_t> BiosImageBuilder::Build() const {
  // 0x400 is also the smallest BIOS size, because the header, texts, PCI data, ROM header and both
  // table lists all lie below the table area.
  if (biosSize_ % kBiosSizeUnit != 0 || biosSize_ < kTableAreaOffset || biosSize_ > kMaxBiosSize) {
    Fail("BIOS size " + std::to_string(biosSize_) + " is not a multiple of 512 in 0x400-0x1FE00");
  }
  const uint32_t imageSize = imageSize_.value_or(biosSize_);
  if (imageSize < biosSize_) {
    Fail("image smaller than its BIOS size");
  }
  // Only the BIOS part is zeroed. Unused BIOS bytes therefore read 0, which later code relies on
  // for NUL padding, while the bytes past the BIOS stay 0xFF.
  std::vector<uint8_t> image(imageSize, 0xFF);
  std::fill_n(image.begin(), biosSize_, 0);

  PutHeaderFields(image);
  PutPciData(image);
  PutSubsystemCopy(image);
  PutTexts(image);
  if (layout_ == ImageLayout::Qupa) {
    PutQupaRomHeader(image);
    PutQupaTables(image);
  } else {
    PutLegacyRomHeader(image);
  }
  if (isr_) {
    if (imageSize < kIsrBlockOffset + kIsrBlockSize) {
      Fail("an ISR block needs an image of at least 64 KB");
    }
    const auto block = IsrBlock(isr_->first, isr_->second);
    PutBytes(image, kIsrBlockOffset, {block.begin(), block.end()});
  }
  // Patches go after every generated field so they can overwrite any of them, and before PutSums
  // so the sums cover them. A patch on the checksum byte, or on the Qupa CRC dword, is overwritten
  // by PutSums.
  for (const auto& [offset, bytes] : patches_) {
    PutBytes(image, offset, bytes);
  }
  PutSums(image);
  return image;
}

void BiosImageBuilder::PutHeaderFields(std::vector<uint8_t>& image) const {
  image[0] = 0x55;
  image[1] = 0xAA;
  // A 0x8000 BIOS gives a size byte of 0x40.
  image[2] = static_cast<uint8_t>(biosSize_ / kBiosSizeUnit);
  image[3] = kRetf;
  PutWord(image, 0x18, kPciDataOffset);
  PutWord(image, 0x48, kRomHeaderOffset);
  // The date area holds 30 bytes including the NUL, so a date of 30 characters or more throws.
  PutTextList(image, kDateOffset, kDateEnd, {date_});
}

void BiosImageBuilder::PutPciData(std::vector<uint8_t>& image) const {
  constexpr uint16_t kPciDataLength = 0x18;
  constexpr uint8_t kDisplayClass = 0x03;
  constexpr uint8_t kLastImage = 0x80;
  // This follows the PCI data structure layout: signature, vendor and device IDs, structure
  // length, base class 3 (display), image length in 512-byte units, and bit 7 of the indicator
  // byte marking the last image.
  PutBytes(image, kPciDataOffset, {'P', 'C', 'I', 'R'});
  PutWord(image, kPciDataOffset + 4, vendorId_);
  PutWord(image, kPciDataOffset + 6, deviceId_);
  PutWord(image, kPciDataOffset + 0x0A, kPciDataLength);
  image[kPciDataOffset + 0x0F] = kDisplayClass;
  PutWord(image, kPciDataOffset + 0x10, static_cast<uint16_t>(biosSize_ / kBiosSizeUnit));
  image[kPciDataOffset + 0x15] = kLastImage;
}

uint32_t BiosImageBuilder::SubsystemIdsDword() const {
  // ssid goes in the high half: ssid 0x3000 and svid 0x1F3C give 0x30001F3C, stored as 3C 1F 00
  // 30.
  return uint32_t{ssid_} << 16 | svid_;
}

void BiosImageBuilder::PutSubsystemCopy(std::vector<uint8_t>& image) const {
  switch (copyForm_) {
    case SubsystemCopyForm::None:
      break;
    case SubsystemCopyForm::A:
      PutDword(image, 0x76, SubsystemIdsDword());
      break;
    case SubsystemCopyForm::B:
      PutDword(image, 0x74, SubsystemIdsDword());
      break;
    case SubsystemCopyForm::C:
      PutDword(image, 0x7C, SubsystemIdsDword());
      break;
    case SubsystemCopyForm::D:
      // Form D writes a dword at 0x80. There legacy texts or the fixed Qupa part number would be
      // placed later by PutTexts and would overwrite it, so form D is allowed only with a Qupa
      // part-number offset.
      if (layout_ == ImageLayout::Legacy || partNumberOffset_ == 0) {
        Fail("form D needs 0x80-0x83, which holds the part-number text here");
      }
      // Each ID is shifted left one bit, so ssid 0x3000 becomes 0x6000.
      PutDword(image, 0x74, uint32_t{ssid_} << 1);
      PutDword(image, 0x80, uint32_t{svid_} << 1);
      break;
  }
}

std::vector<std::string> BiosImageBuilder::GeneratedTexts() const {
  if (layout_ == ImageLayout::Legacy) {
    // An empty config name leaves the third text empty, but it still occupies one NUL byte.
    std::string line = "\r\n" + partNumber_;
    std::string version = "VER" + version_;
    std::string config;
    if (!productName_.empty()) {
      line += " " + productName_;
    }
    if (!configName_.empty()) {
      version += " " + configName_;
      config = "Board config " + configName_;
    }
    return {line, version, config};
  }
  return {"VELMORAN SYNTHETIC VIDEO BIOS",
          "NOT FOR USE ON REAL HARDWARE",
          "PCI_EXPRESS",
          "\r\n" + productName_ + "\r\n",
          "(C) NOBODY",
          "BUILD 0000",
          "VER" + version_,
          configName_};
}

void BiosImageBuilder::PutTexts(std::vector<uint8_t>& image) const {
  // Texts set through Texts() replace the generated list entirely, for either layout.
  const std::vector<std::string> texts = texts_.value_or(GeneratedTexts());
  if (layout_ == ImageLayout::Legacy) {
    PutTextList(image, kLegacyTextOffset, kTextAreaEnd, texts);
    return;
  }
  // Word 0x6E holds the offset even when it is 0, which tells a reader to look in the fixed field
  // at 0x80.
  PutWord(image, kPartNumberPointerOffset, partNumberOffset_);
  if (partNumberOffset_ == 0) {
    if (partNumber_.size() > kFixedPartNumberSpace) {
      Fail("part number longer than its 20-byte field");
    }
    // This field gets no NUL of its own. A shorter part number is padded by the zeroed BIOS bytes,
    // and a 20-character one runs straight into the texts at 0x94.
    std::copy(partNumber_.begin(), partNumber_.end(), image.begin() + kLegacyTextOffset);
    PutTextList(image, kQupaTextOffset, kTextAreaEnd, texts);
    return;
  }
  // The lower bound keeps the text clear of the subsystem copy, which reaches 0x83 with form D.
  if (partNumberOffset_ < kSubsystemCopyEnd || partNumberOffset_ >= kTextAreaEnd) {
    Fail("part-number offset outside 0x84-0x1FF");
  }
  // Padding is only skipped, so the NULs come from the zero fill. With the default offset 0xA0 and
  // "113-A1234-101", the NUL lands at 0xAD, and with padding 2 the texts start at 0xB0.
  const uint32_t listStart = PutTextList(image, partNumberOffset_, kTextAreaEnd, {partNumber_});
  PutTextList(image, listStart + partNumberPadding_, kTextAreaEnd, texts);
}

void BiosImageBuilder::PutLegacyRomHeader(std::vector<uint8_t>& image) const {
  // The header size word comes first. The memory-setting pointer at +0x48 points just past this
  // 0x4A-byte header, at 0x270.
  PutWord(image, kRomHeaderOffset, kLegacyRomHeaderSize);
  PutDword(image, kRomHeaderOffset + 0x1C, SubsystemIdsDword());
  PutWord(image, kRomHeaderOffset + 0x48, kMemSettingOffset);
  PutWord(image, kMemSettingOffset, memSetting_);
}

void BiosImageBuilder::PutQupaRomHeader(std::vector<uint8_t>& image) const {
  // The first four bytes form a common table header whose size, 0x24, fits in the low byte.
  PutBytes(image, kRomHeaderOffset,
           {static_cast<uint8_t>(kQupaRomHeaderSize), 0, headerFormat_, headerContent_, 'Q', 'U',
            'P', 'A'});
  PutWord(image, kRomHeaderOffset + 0x0E, kQupaCrcOffset);
  PutDword(image, kRomHeaderOffset + 0x18, SubsystemIdsDword());
  PutWord(image, kRomHeaderOffset + 0x1E, kCommandTableListOffset);
  PutWord(image, kRomHeaderOffset + 0x20, kDataTableListOffset);
}

void BiosImageBuilder::PutQupaTables(std::vector<uint8_t>& image) const {
  // Tables are packed from 0x400 in index order, command tables before data tables, each starting
  // at an even offset. Each list entry holds its table's 16-bit offset, and entries without a
  // table stay 0.
  uint32_t next = kTableAreaOffset;
  const auto putList = [&](uint32_t listOffset, uint32_t count,
                           const std::map<uint32_t, Table>& tables) {
    // The command list takes 4 + 2*74 = 152 bytes (0x280 to 0x317), so it ends before the data
    // list at 0x320, which takes 72 bytes.
    PutBytes(image, listOffset, WithCommonHeader(std::vector<uint8_t>(2 * count), 1, 1));
    for (const auto& [index, table] : tables) {
      const std::vector<uint8_t> bytes = WithCommonHeader(table.body, table.format, table.content);
      // The second test keeps every table offset small enough to fit its 16-bit list entry.
      if (next + bytes.size() > biosSize_ || next > 0xFFFF) {
        Fail("tables do not fit in the BIOS size");
      }
      PutBytes(image, next, bytes);
      PutWord(image, listOffset + kCommonHeaderSize + 2 * index, static_cast<uint16_t>(next));
      next += static_cast<uint32_t>(bytes.size());
      // Rounds up to even: a 9-byte body makes a 13-byte table, so next goes from 0x400 to 0x40D
      // and then to 0x40E.
      next += (kTableAlignment - next % kTableAlignment) % kTableAlignment;
    }
  };
  putList(kCommandTableListOffset, kCommandTableCount, commandTables_);
  putList(kDataTableListOffset, kDataTableCount, dataTables_);
  // Checked only when an ISR block is requested and the BIOS extends past its offset. Otherwise
  // the biosSize_ bound already keeps the tables below the block.
  if (isr_ && next > kIsrBlockOffset && biosSize_ > kIsrBlockOffset) {
    Fail("tables reach into the ISR block");
  }
}

void BiosImageBuilder::PutSums(std::vector<uint8_t>& image) const {
  // The checksum byte is zeroed before the CRC is taken, so the CRC never depends on a stale
  // checksum. The CRC field itself is zeroed before its own computation.
  image[kChecksumOffset] = 0;
  if (layout_ == ImageLayout::Qupa) {
    PutDword(image, kQupaCrcOffset, 0);
    PutDword(image, kQupaCrcOffset, QupaCrc(image, biosSize_));
  }
  // Written last so the 8-bit sum also covers the CRC. The byte makes the BIOS sum come to 0: a
  // sum of 0x37 gives 0xC9, and a sum of 0 gives 0x100, which casts to 0.
  image[kChecksumOffset] = static_cast<uint8_t>(0x100 - Sum8(image, biosSize_));
}

}  // namespace tools
