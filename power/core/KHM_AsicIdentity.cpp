#include "power/core/KHM_AsicIdentity.h"

#include <array>
#include <cstring>

#include "hwaccess/VendorIds.h"

namespace {

struct AsicRow {
  uint16_t first;
  uint16_t last;
  uint32_t asicIndex;
};

// The rows that select a family, in table order: the first row holding the
// device ID wins, so 0x950F takes index 12 before the 0x9500 row. Of the rows
// that select none, only the integrated TN20's is known; it keeps family 0.
constexpr std::array<AsicRow, 11> kDeviceIdAsicTable = {{
    {0x9440, 0x945F, 13},
    {0x9480, 0x949F, 14},
    {0x9540, 0x957F, 15},
    {0x950F, 0x950F, 12},
    {0x9580, 0x958F, 7},
    {0x9590, 0x959F, 11},
    {0x9500, 0x951F, 9},
    {0x95C0, 0x95DF, 10},
    {0x94C0, 0x94DF, 8},
    {0x9400, 0x943F, 6},
    {0x9610, 0x9617, 34},
}};

uint32_t FamilyOf(uint32_t asicIndex) {
  if (asicIndex == 6) return 70;
  if (asicIndex >= 7 && asicIndex <= 12) return 71;
  if (asicIndex >= 13 && asicIndex <= 15) return 81;
  return 0;
}

uint32_t RevisionOf(uint32_t deviceId) {
  uint32_t revision = 0;
  if (deviceId >= 0x95C0 && deviceId <= 0x95DF) revision = 61;
  if (deviceId >= 0x9500 && deviceId <= 0x951F) revision = 41;
  switch (deviceId) {
    case 0x9598:
    case 0x9596:
    case 0x9599:
    case 0x9597:
    case 0x9591:
    case 0x9593:
      revision = 81;
      break;
    default:
      break;
  }
  return revision;
}

}  // namespace

extern "C" {

uint32_t LookupAsicIndex(uint32_t vendorId, uint32_t deviceId) {
  if (vendorId != hwaccess::QelVendorId) return 0;
  for (const AsicRow& row : kDeviceIdAsicTable) {
    if (deviceId >= row.first && deviceId <= row.last) return row.asicIndex;
  }
  return 0;
}

void KHM_FillInitInfo(uint32_t vendorId, uint32_t deviceId, KHM_InitInfo* info) {
  std::memset(info, 0, sizeof *info);
  const uint32_t device = deviceId & 0xFFFF;
  info->chipId = device;
  info->chipFamily = FamilyOf(LookupAsicIndex(vendorId, device));
  info->hwRevision = RevisionOf(device);
}

}  // extern "C"
