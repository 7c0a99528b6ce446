#pragma once
// Builds synthetic video-BIOS images for tests and for the simulated
// adapters' ROMs: an option-ROM image in the legacy or the Qupa layout with
// its identifying texts, PCI data structure, ROM header, subsystem IDs,
// memory-setting word (legacy), command- and data-table lists with their
// tables (Qupa), an optional ISR block, and correct sums.
//
// Every field the flash utility reads for its adapter table lies in the
// first 0x400 bytes; tables follow from 0x400. The layout is described in
// docs/bios-image-builder.md. A layout that cannot hold what was asked for
// throws std::invalid_argument from Build().

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tools {

enum class ImageLayout { Legacy, Qupa };

// Where the image keeps its copy of the subsystem IDs near offset 0x74.
enum class SubsystemCopyForm {
  None,
  A,  // dword at 0x76: subsystem ID in bits 16-31, vendor in bits 0-15
  B,  // the same form at 0x74
  C,  // the same form at 0x7C
  D,  // subsystem ID in bits 1-16 of the dword at 0x74, vendor in bits 1-16 at 0x80
};

class BiosImageBuilder {
 public:
  // Places of the builder's layout.
  static constexpr uint32_t kQupaCrcOffset = 0x40;
  static constexpr uint32_t kDefaultPartNumberOffset = 0xA0;
  static constexpr uint32_t kTextAreaEnd = 0x200;
  static constexpr uint32_t kPciDataOffset = 0x200;
  static constexpr uint32_t kRomHeaderOffset = 0x220;
  static constexpr uint32_t kQupaRomHeaderSize = 0x24;
  static constexpr uint32_t kLegacyRomHeaderSize = 0x4A;
  static constexpr uint32_t kMemSettingOffset = 0x270;
  static constexpr uint32_t kCommandTableListOffset = 0x280;
  static constexpr uint32_t kCommandTableCount = 74;
  static constexpr uint32_t kDataTableListOffset = 0x320;
  static constexpr uint32_t kDataTableCount = 34;
  static constexpr uint32_t kTableAreaOffset = 0x400;
  // The flash utility finds the memory-training table at master data
  // table + 0x3E, which is this entry of the data-table list.
  static constexpr uint32_t kMemoryTrainingTableIndex = 29;
  // Qupa images without a part-number offset keep the text in this field.
  static constexpr uint32_t kFixedPartNumberSpace = 20;

  static constexpr uint16_t kDefaultVendorId = 0x1F3C;

  explicit BiosImageBuilder(ImageLayout layout = ImageLayout::Qupa);

  // BIOS size: a multiple of 512 from 0x400 to 0x1FE00 (the size byte).
  BiosImageBuilder& BiosSize(uint32_t bytes);
  // Length of the image; bytes past the BIOS are 0xFF. Default: BIOS size.
  BiosImageBuilder& ImageSize(uint32_t bytes);
  BiosImageBuilder& VendorId(uint16_t id);
  BiosImageBuilder& DeviceId(uint16_t id);
  // Subsystem IDs of the ROM header and of the image copy.
  BiosImageBuilder& SubsystemIds(uint16_t ssid, uint16_t svid);
  BiosImageBuilder& SubsystemCopy(SubsystemCopyForm form);
  BiosImageBuilder& Date(std::string text);
  // Part-number line. Legacy images hold it after CR LF at 0x80, followed by
  // a blank and the product name; Qupa images at the part-number offset.
  BiosImageBuilder& PartNumber(std::string text);
  // Qupa: offset of the part-number text (word 0x6E); 0 puts it at 0x80.
  BiosImageBuilder& PartNumberOffset(uint16_t offset);
  // Qupa with a part-number offset: NUL bytes after the text's own NUL.
  BiosImageBuilder& PartNumberPadding(uint32_t nulBytes);
  // Product name; in Qupa images also the boot-up message line.
  BiosImageBuilder& ProductName(std::string text);
  BiosImageBuilder& Version(std::string text);
  BiosImageBuilder& ConfigName(std::string text);
  // Replaces the generated text list (legacy: from 0x80; Qupa: after the
  // part number) with these NUL-terminated texts.
  BiosImageBuilder& Texts(std::vector<std::string> texts);
  // Legacy: the memory-setting word.
  BiosImageBuilder& MemSetting(uint16_t value);
  // Qupa: revisions of the ROM header's common table header.
  BiosImageBuilder& RomHeaderRevision(uint8_t format, uint8_t content);
  // Qupa: a data or command table; the builder puts the 4-byte common table
  // header (size, format and content revision) in front of the body.
  BiosImageBuilder& DataTable(uint32_t index, std::vector<uint8_t> body, uint8_t format = 1,
                              uint8_t content = 1);
  BiosImageBuilder& CommandTable(uint32_t index, std::vector<uint8_t> body, uint8_t format = 1,
                                 uint8_t content = 1);
  // Qupa: the memory-training data table (its first word is its size).
  BiosImageBuilder& MemoryTrainingTable(std::vector<uint8_t> body);
  // ISR block at 0xFFEC; needs an image of at least 64 KB.
  BiosImageBuilder& Isr(uint32_t build, uint32_t board);
  // Raw bytes written last, before the sums are computed.
  BiosImageBuilder& Patch(uint32_t offset, std::vector<uint8_t> bytes);

  std::vector<uint8_t> Build() const;

 private:
  struct Table {
    std::vector<uint8_t> body;
    uint8_t format = 1;
    uint8_t content = 1;
  };

  void PutHeaderFields(std::vector<uint8_t>& image) const;
  void PutPciData(std::vector<uint8_t>& image) const;
  void PutSubsystemCopy(std::vector<uint8_t>& image) const;
  void PutTexts(std::vector<uint8_t>& image) const;
  void PutLegacyRomHeader(std::vector<uint8_t>& image) const;
  void PutQupaRomHeader(std::vector<uint8_t>& image) const;
  void PutQupaTables(std::vector<uint8_t>& image) const;
  void PutSums(std::vector<uint8_t>& image) const;
  std::vector<std::string> GeneratedTexts() const;
  uint32_t SubsystemIdsDword() const;

  ImageLayout layout_;
  uint32_t biosSize_ = 0x8000;
  std::optional<uint32_t> imageSize_;
  uint16_t vendorId_ = kDefaultVendorId;
  uint16_t deviceId_ = 0x9400;
  uint16_t ssid_ = 0x3000;
  uint16_t svid_ = kDefaultVendorId;
  SubsystemCopyForm copyForm_ = SubsystemCopyForm::A;
  std::string date_ = "2005/07/12 10:22";
  std::string partNumber_ = "113-A1234-101";
  uint16_t partNumberOffset_ = kDefaultPartNumberOffset;
  uint32_t partNumberPadding_ = 0;
  std::string productName_ = "Velmoran Synthetic Board";
  std::string version_ = "012.034.000";
  std::string configName_ = "C12345.BIN";
  std::optional<std::vector<std::string>> texts_;
  uint16_t memSetting_ = 0;
  uint8_t headerFormat_ = 1;
  uint8_t headerContent_ = 1;
  std::map<uint32_t, Table> dataTables_;
  std::map<uint32_t, Table> commandTables_;
  std::optional<std::pair<uint32_t, uint32_t>> isr_;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> patches_;
};

}  // namespace tools
