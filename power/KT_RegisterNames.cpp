// The register-name table of the call-out traces: rows {name, dword index} in
// the chip's block order, ended by a row with an empty name and index
// 0xFFFFFFFF. Several indexes have more than one name; the first row wins.
// Lookups go through an index sorted once by register, first rows first.

#include <algorithm>
#include <array>
#include <cstdint>

#include "power/KT_Debug.h"

namespace {

struct RegisterName {
  const char* name;
  uint32_t index;
};

constexpr RegisterName kRegisterNames[] = {
    {"mmMM_INDEX", 0x0},
    {"mmPCIE_PORT_INDEX", 0xE},
    {"mmPCIE_PORT_DATA", 0xF},
    {"mmROM_INDEX", 0x2A},
    {"mmROM_DATA", 0x2B},
    {"mmGENMO_WT", 0xF0},
    {"mmSCLK_PWRMGT_CNTL", 0x188},
    {"mmBIOS_SCRATCH_0", 0x5C9},
    {"mmBIOS_SCRATCH_2", 0x5CB},
    {"mmBIOS_SCRATCH_6", 0x5CF},
    {"mmD1CRTC_CONTROL", 0x1820},
    {"mmD2CRTC_CONTROL", 0x1A20},
    {"mmSCRATCH_REG0", 0x2140},
    {"mmSCRATCH_REG1", 0x2141},
    {"mmSCRATCH_REG2", 0x2142},
    {"mmSCRATCH_REG3", 0x2143},
    {"mmSCRATCH_REG4", 0x2144},
    {"mmSCRATCH_REG5", 0x2145},
    {"mmSCRATCH_REG6", 0x2146},
    {"mmSCRATCH_REG7", 0x2147},
    {"mmGUI_SCRATCH_REG0", 0x2140},
    {"mmGUI_SCRATCH_REG1", 0x2141},
    {"mmGUI_SCRATCH_REG2", 0x2142},
    {"mmGUI_SCRATCH_REG3", 0x2143},
    {"mmGUI_SCRATCH_REG4", 0x2144},
    {"mmGUI_SCRATCH_REG5", 0x2145},
    {"mmGUI_SCRATCH_REG6", 0x2146},
    {"mmGUI_SCRATCH_REG7", 0x2147},
    {"ioROM_INDEX", 0x2A},
    {"ioROM_DATA", 0x2B},
    {"", 0xFFFFFFFF},
};

constexpr size_t kRows = std::size(kRegisterNames);

// Row numbers sorted by index; rows of one index keep their table order.
std::array<uint16_t, kRows> BuildIndex() {
  std::array<uint16_t, kRows> order{};
  for (size_t i = 0; i < kRows; ++i) order[i] = static_cast<uint16_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [](uint16_t a, uint16_t b) { return kRegisterNames[a].index < kRegisterNames[b].index; });
  return order;
}

}  // namespace

extern "C" const char* KT_GetRegisterName(const void* /*unused*/, uint32_t index) {
  static const std::array<uint16_t, kRows> byIndex = BuildIndex();
  const auto first = std::lower_bound(byIndex.begin(), byIndex.end(), index,
                                      [](uint16_t row, uint32_t wanted) { return kRegisterNames[row].index < wanted; });
  if (first == byIndex.end() || kRegisterNames[*first].index != index) return "UNKNOWN";
  return kRegisterNames[*first].name;
}
