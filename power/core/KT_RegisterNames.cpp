// The register-name table of the call-out traces: rows {name, dword index} in
// the chip's block order, ended by a row with an empty name and index
// 0xFFFFFFFF. Several indexes have more than one name; the first row wins.
// Lookups go through an index sorted once by register, first rows first.

#include <algorithm>
#include <array>
#include <cstdint>

#include "power/core/KT_Debug.h"

namespace {

// One row: a register name and the dword index it is known by.
struct RegisterName {
  const char* name;
  uint32_t index;
};

// The rows are not in index order (0xF0 comes before 0x44), and 0x2A, 0x2B and 0x2140-0x2147 each
// appear twice, which is why lookups go through a stable-sorted index instead of a plain binary
// search of this array.
constexpr RegisterName kRegisterNames[] = {
    {"mmMM_INDEX", 0x0},
    {"mmPCIE_PORT_INDEX", 0xE},
    {"mmPCIE_PORT_DATA", 0xF},
    {"mmROM_INDEX", 0x2A},
    {"mmROM_DATA", 0x2B},
    {"mmGENMO_WT", 0xF0},
    {"mmRCU_FCTRL", 0x44},
    {"mmRCU_STATUS", 0x47},
    {"mmCC_RCU_CG_STRAPS", 0x4C},
    {"mmRCU_SPARE_EFUSE", 0x4F},
    {"mmCG_SPLL_FUNC_CNTL", 0x180},
    {"mmGENERAL_PWRMGT", 0x186},
    {"mmTHERMAL_PROTECT_COUNTER", 0x187},
    {"mmSCLK_PWRMGT_CNTL", 0x188},
    {"mmMCLK_PWRMGT_CNTL", 0x189},
    {"mmMPLL_TIME", 0x18D},
    {"mmSCLK_FREQ_SETTING_STEP_0_PART1", 0x192},
    {"mmSCLK_FREQ_SETTING_STEP_0_PART2", 0x193},
    {"mmSCLK_FREQ_SETTING_STEP_1_PART1", 0x194},
    {"mmSCLK_FREQ_SETTING_STEP_1_PART2", 0x195},
    {"mmSCLK_FREQ_SETTING_STEP_2_PART1", 0x196},
    {"mmSCLK_FREQ_SETTING_STEP_2_PART2", 0x197},
    {"mmSCLK_FREQ_SETTING_STEP_3_PART1", 0x198},
    {"mmSCLK_FREQ_SETTING_STEP_3_PART2", 0x199},
    {"mmSCLK_FREQ_SETTING_STEP_4_PART1", 0x19A},
    {"mmSCLK_FREQ_SETTING_STEP_4_PART2", 0x19B},
    {"mmSCLK_FREQ_SETTING_STEP_5_PART1", 0x19C},
    {"mmSCLK_FREQ_SETTING_STEP_5_PART2", 0x19D},
    {"mmSCLK_FREQ_SETTING_STEP_6_PART1", 0x19E},
    {"mmSCLK_FREQ_SETTING_STEP_6_PART2", 0x19F},
    {"mmSCLK_FREQ_SETTING_STEP_7_PART1", 0x1A0},
    {"mmSCLK_FREQ_SETTING_STEP_7_PART2", 0x1A1},
    {"mmSCLK_FREQ_SETTING_STEP_8_PART1", 0x1A2},
    {"mmSCLK_FREQ_SETTING_STEP_8_PART2", 0x1A3},
    {"mmSCLK_FREQ_SETTING_STEP_9_PART1", 0x1A4},
    {"mmSCLK_FREQ_SETTING_STEP_9_PART2", 0x1A5},
    {"mmSCLK_FREQ_SETTING_STEP_10_PART1", 0x1A6},
    {"mmSCLK_FREQ_SETTING_STEP_10_PART2", 0x1A7},
    {"mmSCLK_FREQ_SETTING_STEP_11_PART1", 0x1A8},
    {"mmSCLK_FREQ_SETTING_STEP_11_PART2", 0x1A9},
    {"mmSCLK_FREQ_SETTING_STEP_12_PART1", 0x1AA},
    {"mmSCLK_FREQ_SETTING_STEP_12_PART2", 0x1AB},
    {"mmSCLK_FREQ_SETTING_STEP_13_PART1", 0x1AC},
    {"mmSCLK_FREQ_SETTING_STEP_13_PART2", 0x1AD},
    {"mmSCLK_FREQ_SETTING_STEP_14_PART1", 0x1AE},
    {"mmSCLK_FREQ_SETTING_STEP_14_PART2", 0x1AF},
    {"mmSCLK_FREQ_SETTING_STEP_15_PART1", 0x1B0},
    {"mmSCLK_FREQ_SETTING_STEP_15_PART2", 0x1B1},
    {"mmSCLK_FREQ_SETTING_STEP_16_PART1", 0x1B2},
    {"mmSCLK_FREQ_SETTING_STEP_16_PART2", 0x1B3},
    {"mmSCLK_FREQ_SETTING_STEP_17_PART1", 0x1B4},
    {"mmSCLK_FREQ_SETTING_STEP_17_PART2", 0x1B5},
    {"mmSCLK_FREQ_SETTING_STEP_18_PART1", 0x1B6},
    {"mmSCLK_FREQ_SETTING_STEP_18_PART2", 0x1B7},
    {"mmSCLK_FREQ_SETTING_STEP_19_PART1", 0x1B8},
    {"mmSCLK_FREQ_SETTING_STEP_19_PART2", 0x1B9},
    {"mmMPLL_FREQ_LEVEL_0", 0x1BA},
    {"mmMPLL_FREQ_LEVEL_1", 0x1BB},
    {"mmMPLL_FREQ_LEVEL_2", 0x1BC},
    {"mmMPLL_FREQ_LEVEL_3", 0x1BD},
    {"mmVID_RESPONSE_TIME", 0x1BE},
    {"mmCTXSW_PROFILE_INDEX", 0x1BF},
    {"mmHIGH_PROFILE_INDEX", 0x1C0},
    {"mmMED_PROFILE_INDEX", 0x1C1},
    {"mmLOW_PROFILE_INDEX", 0x1C2},
    {"mmTARGET_AND_CURRENT_PROFILE_INDEX", 0x1C3},
    {"mmLOWER_GPIO_ENABLE", 0x1C4},
    {"mmUPPER_GPIO_ENABLE", 0x1C5},
    {"mmCTXSW_VID_LOWER_GPIO_CNTL", 0x1C6},
    {"mmHIGH_VID_LOWER_GPIO_CNTL", 0x1C7},
    {"mmMEDIUM_VID_LOWER_GPIO_CNTL", 0x1C8},
    {"mmLOW_VID_LOWER_GPIO_CNTL", 0x1C9},
    {"mmVID_UPPER_GPIO_CNTL", 0x1D0},
    {"mmCG_CTX_CGTT3D_RAMP", 0x1D1},
    {"mmCG_VDDC3D_ON_OFF_RAMP", 0x1D2},
    {"mmCG_FREQ_TRAN_VOTING", 0x1D3},
    {"mmCG_FIR_FILTER_COEFF_TAP_0", 0x1D4},
    {"mmCG_FIR_FILTER_COEFF_TAP_1", 0x1D5},
    {"mmCG_FIR_FILTER_COEFF_TAP_2", 0x1D6},
    {"mmCG_FIR_FILTER_COEFF_TAP_3", 0x1D7},
    {"mmCG_FIR_FILTER_COEFF_TAP_4", 0x1D8},
    {"mmCG_FIR_FILTER_COEFF_TAP_5", 0x1D9},
    {"mmCG_FIR_FILTER_COEFF_TAP_6", 0x1DA},
    {"mmCG_FIR_FILTER_COEFF_TAP_7", 0x1DB},
    {"mmCG_FIR_FILTER_COEFF_TAP_8", 0x1DC},
    {"mmCG_FIR_FILTER_COEFF_TAP_9", 0x1DD},
    {"mmCG_FIR_FILTER_COEFF_TAP_10", 0x1DE},
    {"mmCG_FIR_FILTER_COEFF_TAP_11", 0x1DF},
    {"mmCG_FIR_FILTER_COEFF_TAP_12", 0x1E0},
    {"mmCG_FIR_FILTER_COEFF_TAP_13", 0x1E1},
    {"mmCG_FIR_FILTER_COEFF_TAP_14", 0x1E2},
    {"mmCG_BUSY_SAMPLING_PARAMETERS", 0x1E3},
    {"mmRAISING_THRESHOLDS", 0x1E4},
    {"mmLOWERING_THRESHOLDS", 0x1E5},
    {"mmCG_GFX_IDLE_THRESHOLDS", 0x1E6},
    {"mmCG_STATIC_SCREEN_PARAMETER", 0x1EA},
    {"mmCG_RLC_REQ_AND_RSP", 0x1F1},
    {"mmFREQ_CHANGE_TIMEOUT", 0x1F3},
    {"mmCG_THERMAL_CTRL", 0x1FC},
    {"mmCG_THERMAL_STATUS", 0x1FD},
    {"mmCG_THERMAL_INT", 0x1FE},
    {"mmCG_FDO_CTRL0", 0x201},
    {"mmCG_FDO_CTRL1", 0x202},
    {"mmCG_FDO_CTRL2", 0x203},
    {"mmBIOS_SCRATCH_0", 0x5C9},
    {"mmBIOS_SCRATCH_2", 0x5CB},
    {"mmBIOS_SCRATCH_6", 0x5CF},
    {"mmGPIOPAD_MASK", 0x5E6},
    {"mmGPIOPAD_A", 0x5E7},
    {"mmGPIOPAD_EN", 0x5E8},
    {"mmGPIOPAD_Y", 0x5E9},
    {"mmD1CRTC_CONTROL", 0x1820},
    {"mmD1CRTC_STATUS", 0x1827},
    {"mmD2CRTC_CONTROL", 0x1A20},
    {"mmD2CRTC_STATUS", 0x1A27},
    {"mmGRBM_PWR_CNTL", 0x2003},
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

// Counts every row including the end row, which has the largest uint32_t index and is therefore
// sorted last.
constexpr size_t kRows = std::size(kRegisterNames);

// Row numbers sorted by index; rows of one index keep their table order.
std::array<uint16_t, kRows> BuildIndex() {
  // Row numbers are stored as uint16_t, which holds as long as the table stays under 65536 rows.
  std::array<uint16_t, kRows> order{};
  for (size_t i = 0; i < kRows; ++i) order[i] = static_cast<uint16_t>(i);
  // A stable sort keeps rows with equal indexes in table order. This means 0x2141 lists
  // mmSCRATCH_REG1 before mmGUI_SCRATCH_REG1, and 0x2A lists mmROM_INDEX before ioROM_INDEX.
  std::stable_sort(order.begin(), order.end(),
                   [](uint16_t a, uint16_t b) { return kRegisterNames[a].index < kRegisterNames[b].index; });
  return order;
}

}  // namespace

extern "C" const char* KT_GetRegisterName(const void* /*unused*/, uint32_t index) {
  // Built on the first call only; a function-local static is initialized once even when several
  // threads call it at the same time.
  static const std::array<uint16_t, kRows> byIndex = BuildIndex();
  // Finds the first sorted row whose index is not below the wanted one, which for a duplicated
  // index is its earliest table row; for 0x2141 that is mmSCRATCH_REG1.
  const auto first = std::lower_bound(byIndex.begin(), byIndex.end(), index,
                                      [](uint16_t row, uint32_t wanted) { return kRegisterNames[row].index < wanted; });
  // A gap leaves the search on the next larger index. For example 0x1CA lands on the 0x1D0 row,
  // and 0x3000 lands on the end row. In either case the index does not match and the result is
  // "UNKNOWN".
  if (first == byIndex.end() || kRegisterNames[*first].index != index) return "UNKNOWN";
  return kRegisterNames[*first].name;
}
