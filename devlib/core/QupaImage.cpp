/*
 * Locates structures in a device's video-BIOS copy: the ROM header, the command and data table
 * lists that the header points to, and single tables through list entries. Each step reads
 * little-endian values through bound-checked helpers and treats a zero or out-of-bounds offset as
 * absent, so lookups can chain without separate error paths.
 */
#include "devlib/core/QupaImage.h"

#include "devlib/core/DeviceList.h"

namespace devlib {
namespace {

constexpr uint32_t kRomHeaderPointer = 0x48;
// The part of the ROM header that must lie inside the image. The list pointers at 0x1E and 0x20
// end exactly at 0x22.
constexpr uint32_t kRomHeaderUsedSize = 0x22;
constexpr uint32_t kCommandListPointer = 0x1E;
constexpr uint32_t kDataListPointer = 0x20;
constexpr uint32_t kSetMemoryClockTable = 11;

// Returns an empty list, whose Entry always gives 0, when the header, the list pointer or the
// list's common header is missing.
QupaTableList ListAt(const uint8_t* image, uint32_t pointerInHeader) {
  const uint32_t header = QupaRomHeaderOffset(image);
  if (header == 0) return {};
  const uint32_t list = QupaWord(image, header + pointerInHeader);
  if (list == 0 || !QupaInImage(list, kQupaCommonHeaderSize)) return {};
  return QupaTableList(image, list);
}

const uint8_t* DataTable(const uint8_t* image, uint32_t index) {
  const uint32_t offset = QupaDataTableOffset(image, index);
  return offset == 0 ? nullptr : image + offset;
}

}  // namespace

bool QupaInImage(uint32_t offset, uint32_t length) {
  // Written as a subtraction after offset <= size, so the check cannot wrap. Example: offset
  // 0xFFFFFFFF with length 2 fails the first test instead of summing to 1.
  return offset <= kQupaImageSize && length <= kQupaImageSize - offset;
}

uint16_t QupaWord(const uint8_t* image, uint32_t offset) {
  if (!QupaInImage(offset, 2)) return 0;
  // Little-endian: bytes 0x34 0x12 give 0x1234.
  return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}

uint32_t QupaDword(const uint8_t* image, uint32_t offset) {
  if (!QupaInImage(offset, 4)) return 0;
  // The top byte is widened before the 24-bit shift so that it cannot shift into the sign bit of
  // an int.
  return image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 | uint32_t{image[offset + 3]} << 24;
}

uint16_t QupaTableList::Entry(uint32_t index) const {
  if (image_ == nullptr) return 0;
  // Entries follow the 4-byte common header, two bytes each. Example: entry 3 is at offset + 10.
  return QupaWord(image_, offset_ + kQupaCommonHeaderSize + 2 * index);
}

uint32_t QupaRomHeaderOffset(const uint8_t* image) {
  const uint32_t header = QupaWord(image, kRomHeaderPointer);
  // A header pointer of 0, or one whose first 0x22 bytes overrun the image, gives 0.
  return header != 0 && QupaInImage(header, kRomHeaderUsedSize) ? header : 0;
}

const uint8_t* GetQupaRomHeader(const uint8_t* image) {
  const uint32_t header = QupaRomHeaderOffset(image);
  return header == 0 ? nullptr : image + header;
}

QupaTableList GetMasterCommandTable(const uint8_t* image) { return ListAt(image, kCommandListPointer); }
QupaTableList GetMasterDataTable(const uint8_t* image) { return ListAt(image, kDataListPointer); }

uint32_t QupaCommandTableOffset(const uint8_t* image, uint32_t index) {
  const uint32_t table = GetMasterCommandTable(image).Entry(index);
  // The check covers the 6-byte command header.
  return table != 0 && QupaInImage(table, kQupaCommandHeaderSize) ? table : 0;
}

uint32_t QupaDataTableOffset(const uint8_t* image, uint32_t index) {
  const uint32_t table = GetMasterDataTable(image).Entry(index);
  if (table == 0 || !QupaInImage(table, kQupaCommonHeaderSize)) return 0;
  // A data table must also fit its own size, which is the first word of its header. Example: a
  // table at 0x9000 of size 0x200 needs bytes up to 0x91FF inside the image.
  return QupaInImage(table, QupaWord(image, table)) ? table : 0;
}

const uint8_t* GetFirmwareInfoTable(const uint8_t* image) { return DataTable(image, kQupaFirmwareInfo); }
const uint8_t* GetQupaKinetraTable(const uint8_t* image) { return DataTable(image, kQupaKinetra); }
const uint8_t* GetVDDCVoltageTable(const uint8_t* image) { return DataTable(image, kQupaVDDCVoltage); }
const uint8_t* GetMVDDCVoltageTable(const uint8_t* image) { return DataTable(image, kQupaMVDDCVoltage); }
const uint8_t* GetType3VoltageTable(const uint8_t* image) { return DataTable(image, kQupaType3Voltage); }
const uint8_t* GetType4VoltageTable(const uint8_t* image) { return DataTable(image, kQupaType4Voltage); }
const uint8_t* GetAsicProfilingInfoTable(const uint8_t* image) { return DataTable(image, kQupaType4Voltage); }
const uint8_t* GetVoltageObjectInfoTable(const uint8_t* image) { return DataTable(image, kQupaVoltageObjectInfo); }

uint8_t* QupaDeviceImage(const DeviceData* handle) {
  CGraphicsDevice* device = DeviceOf(handle);
  if (device == nullptr) return nullptr;
  // The handle's own image pointer takes precedence over the device's buffer.
  return handle->romImage != nullptr ? handle->romImage : device->GetRomImage();
}

int GetSetMemoryClockTableRevision(DeviceData* handle, int16_t* format, int16_t* content) {
  const uint8_t* image = QupaDeviceImage(handle);
  if (image == nullptr) return 0;
  const uint32_t table = QupaCommandTableOffset(image, kSetMemoryClockTable);
  if (table == 0) return 0;
  *format = image[table + 2] & 0x3F;
  *content = image[table + 3] & 0x3F;
  return 1;
}

}  // namespace devlib
