/*
 * Reads the default engine clock, default memory clock and reference clock from the image's
 * firmware-information table, or nothing when that table is absent.
 */
#include "devlib/core/FirmwareInfo.h"

#include "devlib/core/QupaImage.h"

namespace devlib {
namespace {

constexpr uint32_t kDefaultEngineClock = 8;
constexpr uint32_t kDefaultMemoryClock = 12;
constexpr uint32_t kReferenceClock = 0x52;

}  // namespace

std::optional<FirmwareInfo> ReadFirmwareInfo(const uint8_t* image) {
  const uint8_t* table = GetFirmwareInfoTable(image);
  if (table == nullptr) return std::nullopt;
  // Reading by image offset lets QupaDword and QupaWord bound-check each field.
  const auto offset = static_cast<uint32_t>(table - image);
  return FirmwareInfo{QupaDword(image, offset + kDefaultEngineClock), QupaDword(image, offset + kDefaultMemoryClock),
                      QupaWord(image, offset + kReferenceClock)};
}

}  // namespace devlib
