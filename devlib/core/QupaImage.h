#pragma once
// The Qupa layout of a device's video-BIOS copy: the ROM header found through
// the word at 0x48, the command- and data-table lists it points to, and the
// data tables the device library reads. Every offset read from the image is
// checked against the device's image buffer before use: a header, list entry
// or table that does not lie wholly inside counts as absent. Nothing is
// copied; the results point into the caller's image.

#include <cstdint>

#include "devlib/core/CDevice.h"
#include "devlib/core/DeviceData.h"

namespace devlib {

// Every image the accessors and the interpreter read is a device's image
// buffer of this size.
constexpr uint32_t kQupaImageSize = CDevice::kRomImageBufferSize;

constexpr uint32_t kQupaCommandTableCount = 74;
constexpr uint32_t kQupaCommonHeaderSize = 4;
constexpr uint32_t kQupaCommandHeaderSize = 6;

// Data-table list indexes the library reads.
enum QupaDataTable : uint8_t {
  kQupaFirmwareInfo = 4,
  kQupaKinetra = 15,
  kQupaIOPrograms = 23,
  kQupaVDDCVoltage = 25,
  kQupaMVDDCVoltage = 26,
  kQupaType3Voltage = 29,
  kQupaType4Voltage = 31,
  kQupaVoltageObjectInfo = 32,
};

// Reads of the image within kQupaImageSize; outside it they give nothing.
bool QupaInImage(uint32_t offset, uint32_t length);
uint16_t QupaWord(const uint8_t* image, uint32_t offset);
uint32_t QupaDword(const uint8_t* image, uint32_t offset);

// One of the two table lists: a common table header followed by 16-bit
// image offsets, 0 for an absent table.
class QupaTableList {
 public:
  QupaTableList() = default;
  QupaTableList(const uint8_t* image, uint32_t offset) : image_(image), offset_(offset) {}

  bool valid() const { return image_ != nullptr; }
  // The image offset of table i, or 0 when it is absent or its entry lies
  // outside the image.
  uint16_t Entry(uint32_t index) const;

 private:
  const uint8_t* image_ = nullptr;
  uint32_t offset_ = 0;
};

// The image offset of the ROM header, or 0 when the header does not fit.
uint32_t QupaRomHeaderOffset(const uint8_t* image);
const uint8_t* GetQupaRomHeader(const uint8_t* image);
QupaTableList GetMasterCommandTable(const uint8_t* image);
QupaTableList GetMasterDataTable(const uint8_t* image);

// The image offset of command table i when its 6-byte header lies inside the
// image, else 0.
uint32_t QupaCommandTableOffset(const uint8_t* image, uint32_t index);
// The image offset of data table i when the structure size of its header
// lies inside the image, else 0.
uint32_t QupaDataTableOffset(const uint8_t* image, uint32_t index);

// The data tables by their list index; null when absent.
const uint8_t* GetFirmwareInfoTable(const uint8_t* image);
const uint8_t* GetQupaKinetraTable(const uint8_t* image);
const uint8_t* GetVDDCVoltageTable(const uint8_t* image);
const uint8_t* GetMVDDCVoltageTable(const uint8_t* image);
const uint8_t* GetType3VoltageTable(const uint8_t* image);
const uint8_t* GetType4VoltageTable(const uint8_t* image);
const uint8_t* GetAsicProfilingInfoTable(const uint8_t* image);
const uint8_t* GetVoltageObjectInfoTable(const uint8_t* image);

// The image a handle's device read, or the device's zero-filled buffer when
// it read none (so that every table is absent); null for a null handle or
// while there is no device list.
uint8_t* QupaDeviceImage(const DeviceData* handle);

// 1 with the format and content revisions (bits 0-5) of the SetMemoryClock
// command table of the handle's image, 0 when that table is absent.
int GetSetMemoryClockTableRevision(DeviceData* handle, int16_t* format, int16_t* content);

}  // namespace devlib
