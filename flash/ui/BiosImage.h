#pragma once
// Fields of a video-BIOS image as the flash utility reads and writes them:
// the identifying texts and numbers, the ROM header, the image sums and the
// header of family-6 EEPROM images. The command object's getters forward
// here, passing the image as a span and their own field buffers as outputs;
// the header pointer and Qupa flag that the version, configuration and
// product getters leave in the command object come from RomHeaderOffset and
// IsQupaImage.
//
// Every read is bounded by the span: bytes past its end read as 0, so a text
// or a walk that runs off the image simply ends there. Every text copy is
// bounded by the output buffer it is given.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bios_image {

using Image = std::span<const uint8_t>;
using MutableImage = std::span<uint8_t>;

// Option-ROM image offsets.
inline constexpr uint32_t kBiosSizeOffset = 0x02;
inline constexpr uint32_t kPciDataPointerOffset = 0x18;
inline constexpr uint32_t kPciDeviceIdOffset = 6;  // within the PCI data structure
inline constexpr uint32_t kChecksumOffset = 0x21;
inline constexpr uint32_t kRomHeaderPointerOffset = 0x48;
inline constexpr uint32_t kDateOffset = 0x50;
inline constexpr uint32_t kPartNumberPointerOffset = 0x6E;
inline constexpr uint32_t kLegacyTextOffset = 0x80;
inline constexpr uint32_t kLegacyProductOffset = 0x82;
inline constexpr uint32_t kQupaTextOffset = 0x94;
inline constexpr uint32_t kBiosSizeUnit = 512;

// ROM-header offsets.
inline constexpr uint32_t kQupaSignatureOffset = 0x04;
inline constexpr uint32_t kQupaCrcPointerOffset = 0x0E;
inline constexpr uint32_t kQupaSubsystemOffset = 0x18;
inline constexpr uint32_t kLegacySubsystemOffset = 0x1C;
inline constexpr uint32_t kMasterDataTablePointerOffset = 0x20;
inline constexpr uint32_t kMemSettingPointerOffset = 0x48;
// Offset of the memory-training table's pointer within the master data table.
inline constexpr uint32_t kMemoryTrainingPointerOffset = 0x3E;

// Field sizes of the command object and the cuts its callers apply.
inline constexpr std::size_t kFieldSize = 64;
inline constexpr uint32_t kPartNumberMaxChars = 63;
inline constexpr uint32_t kShownPartNumberChars = 17;
inline constexpr uint32_t kShownDateChars = 16;
inline constexpr std::size_t kCheckPartNumberSize = 32;

// The family-6 header walk looks at this many bytes of the ROM.
inline constexpr uint32_t kFamily6HeaderSize = 512;

using Field = std::array<char, kFieldSize>;

enum class PartNumberForm { Filtered, Raw };

// Little-endian reads; bytes past the image read as 0.
uint8_t Byte(Image image, uint32_t offset);
uint16_t Word(Image image, uint32_t offset);
uint32_t Dword(Image image, uint32_t offset);

// Starts 0x55 0xAA with a non-zero size byte.
bool IsValidImage(Image image);
// Size byte at 0x02 times 512.
uint32_t ImageBiosSize(Image image);
// Image offset of the ROM header (the word at 0x48).
uint32_t RomHeaderOffset(Image image);
// The ROM header carries the "QUPA" signature.
bool IsQupaImage(Image image);
// Subsystem IDs of the ROM header (vendor in bits 0-15, subsystem in 16-31)
// and its subsystem-ID word, at the place of the Qupa or the legacy layout.
uint32_t HeaderSubsystemIds(Image image, bool qupa);
uint16_t HeaderSSID(Image image, bool qupa);
// The legacy memory-setting word, found through the ROM header.
uint16_t MemSetting(Image image);
// Image offsets of the master data table and of the memory-training table.
uint32_t MasterDataTableOffset(Image image);
uint32_t MemoryTrainingTableOffset(Image image);

// Part-number line (raw) or the 1xx-... token in it (filtered). At most
// min(max, out.size() - 1) characters; not terminated, so the caller ends
// the text at the returned length.
uint32_t GetBIOSPartNumber(Image image, std::span<char> out, uint32_t max, PartNumberForm form);
// The part-number text that the programming check compares: clears the
// first 32 bytes of out and leaves a terminated text of at most 31 characters.
void GetCheckPartNumber(Image image, std::span<char> out);
// Date text at 0x50; not terminated (see GetBIOSPartNumber).
uint32_t GetBIOSDate(Image image, std::span<char> out);
uint32_t GetProductName(Image image, std::span<char> out);
// Version text; for legacy images also the configuration-name candidate
// into configOut when that is not empty.
uint32_t GetBIOSVersion(Image image, std::span<char> out, std::span<char> configOut = {});
// Configuration file name ending in a dot and three characters, else empty.
uint32_t GetConfigName(Image image, std::span<char> out);
// PCI device ID of the image; 0 when the image is not valid.
uint32_t GetDeviceID(Image image);

// The new-image fields of the command object.
struct ImageInfo {
  uint32_t deviceId = 0;
  Field partNumber{};
  Field date{};
  Field configName{};
  Field version{};
  Field productName{};
};
ImageInfo GetImageInfo(Image image);

// 8-bit sum and Qupa CRC of the first size bytes.
uint8_t ImageSum8(Image image, uint32_t size);
uint32_t QupaCrc(Image image, uint32_t size);
// Image offset of the Qupa CRC (the ROM header's word 0x0E).
uint32_t QupaCrcOffset(Image image);
// Rewrites the Qupa CRC (when qupa) and the checksum byte over biosSize
// bytes after a change to the image. False, with nothing changed, when the
// BIOS size or the CRC field lies outside the image.
bool RewriteImageSums(MutableImage image, uint32_t biosSize, bool qupa);
// The same, for a Qupa image when its ROM header says so.
bool RewriteImageSums(MutableImage image, uint32_t biosSize);

// A variable-length number of the family-6 header.
struct VarLength {
  uint32_t value = 0;
  uint32_t size = 0;
  bool overflow = false;
};
VarLength ReadVarLength(Image image, uint32_t offset);
// Value and byte count; both report an overflow on the console and then
// answer 0 and 3.
uint32_t DecodeVarLength(Image image, uint32_t offset);
uint32_t VarLengthSize(Image image, uint32_t offset);
void ReportVarLengthOverflow();

// Walks the family-6 header in the first 512 bytes for its type-1 record:
// the ROM size in bytes, with the part-number text copied (terminated,
// bounded) into partNumber. Nothing when there is no such record or a
// number overflows.
std::optional<uint32_t> WalkFamily6Header(Image image, std::span<char> partNumber);

}  // namespace bios_image
