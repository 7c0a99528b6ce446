#pragma once
// The firmware-information table (data table 4) of a device's video-BIOS
// copy, as the family devices read it for their reference clock and default
// clocks. Every offset is checked against the 64 KB a ROM read fills: a
// table that does not lie wholly inside counts as absent.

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
