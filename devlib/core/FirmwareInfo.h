#pragma once
// The fields of the firmware-information table of a device's video-BIOS copy
// that the family devices read for their reference clock and default clocks.
// The table is the one GetFirmwareInfoTable (QupaImage.h) finds, with the
// same checks against the image buffer.

#include <cstdint>
#include <optional>

namespace devlib {

struct FirmwareInfo {
  uint32_t defaultEngineClock;  // 10 kHz units, table offset 8
  uint32_t defaultMemoryClock;  // table offset 12
  uint16_t referenceClock;      // table offset 0x52
};

// image: the start of a device's ROM image buffer (CDevice::GetRomImage).
std::optional<FirmwareInfo> ReadFirmwareInfo(const uint8_t* image);

}  // namespace devlib
