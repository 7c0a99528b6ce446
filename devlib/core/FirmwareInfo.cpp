#include "devlib/core/FirmwareInfo.h"

#include "devlib/core/Device.h"

namespace devlib {
namespace {

constexpr uint32_t kImageSize = CDevice::kRomImageSize;
constexpr uint32_t kRomHeaderPointer = 0x48;
constexpr uint32_t kDataTableListPointer = 0x20;  // in the ROM header
constexpr uint32_t kCommonHeaderSize = 4;
constexpr uint32_t kFirmwareInfoIndex = 4;
constexpr uint32_t kFirmwareInfoSize = 0x54;

std::optional<uint32_t> Word(const uint8_t* image, uint32_t offset) {
  if (offset + 2 > kImageSize) return std::nullopt;
  return image[offset] | image[offset + 1] << 8;
}

uint32_t Dword(const uint8_t* image, uint32_t offset) {
  return image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 | uint32_t{image[offset + 3]} << 24;
}

}  // namespace

std::optional<FirmwareInfo> ReadFirmwareInfo(const uint8_t* image) {
  const auto header = Word(image, kRomHeaderPointer);
  if (!header || *header == 0) return std::nullopt;
  const auto list = Word(image, *header + kDataTableListPointer);
  if (!list || *list == 0) return std::nullopt;
  const auto table = Word(image, *list + kCommonHeaderSize + 2 * kFirmwareInfoIndex);
  if (!table || *table == 0 || *table + kFirmwareInfoSize > kImageSize) return std::nullopt;
  return FirmwareInfo{Dword(image, *table + 8), Dword(image, *table + 12),
                      static_cast<uint16_t>(Word(image, *table + 0x52).value())};
}

}  // namespace devlib
