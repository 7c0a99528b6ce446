#pragma once
// PCI vendor IDs of the adapters the program maintains: the maker's own ID,
// and the partner ID that -VASK accepts besides it.

#include <cstdint>

namespace hwaccess {

constexpr uint16_t QelVendorId = 0x1F3C;
constexpr uint16_t VaskVendorId = 0x1F3D;

}  // namespace hwaccess
