#pragma once
// The TX20 chips' registers by dword index, as the TX20 and TX23 back end
// reaches them. Some carry the names of TX10-family registers at other
// numbers: they live in a namespace of their own.

#include <cstdint>

namespace tx20 {

enum : uint32_t {
  ixPCIE_CORE_INDEX = 12,  // PCI Express core registers: index, then data
  ixPCIE_PORT_INDEX = 14,  // PCI Express port registers: index, then data
  mmCC_RCU_CG_STRAPS = 80,
  mmSMC_IND_INDEX = 128,
  mmSMC_IND_DATA = 129,
  mmSMC_CNTL = 130,
  mmSMC_MSG = 131,
  mmSMC_ISR_FFD8 = 134,
  mmSMC_ISR_FFFC = 143,
  mmCG_SPLL_FUNC_CNTL = 384,
  mmCG_SPLL_FUNC_CNTL_2 = 385,
  mmCG_SPLL_FUNC_CNTL_3 = 386,
  mmCG_SPLL_CNTL_MODE = 388,
  mmMC_SEQ_MISC0 = 391,
  mmMPLL_AD_FUNC_CNTL = 393,
  mmMPLL_AD_FUNC_CNTL_2 = 394,
  mmMPLL_DQ_FUNC_CNTL = 395,
  mmMPLL_DQ_FUNC_CNTL_2 = 396,
  mmMPLL_SS1 = 397,
  mmMPLL_SS2 = 398,
  mmGENERAL_PWRMGT = 399,
  mmCG_THERMAL_PROTECT_COUNTER = 400,
  mmSCLK_PWRMGT_CNTL = 401,
  mmMCLK_PWRMGT_CNTL = 402,
  mmDLL_CNTL = 403,
  mmMPLL_TIME = 405,
  mmCG_CLKPIN_CNTL = 408,
  mmCG_BUSY_COUNT = 410,
  mmTARGET_AND_CURRENT_PROFILE_INDEX = 411,
  mmCG_VOTING_RIGHTS = 420,
  mmCG_TREND_COEFFICIENT_0 = 421,
  mmCG_ACTIVITY_SAMPLING = 436,
  mmCG_GFX_IDLE_THRESHOLD = 438,
  mmCG_STATIC_SCREEN = 442,
  mmCG_DPM_OPTIONS = 453,
  mmCG_VXC_CLOCK_CNTL = 458,
  mmCG_THERMAL_CTRL = 459,
  mmCG_SPLL_SPREAD_SPECTRUM = 484,
  mmCG_SPLL_SPREAD_SPECTRUM_2 = 485,
  mmCG_SPLL_SPREAD_SPECTRUM_3 = 486,
  mmCG_CGTT_LOCAL_0 = 500,
  mmCG_CGTT_LOCAL_1 = 501,
  mmCG_POWER_GATING = 534,
  mmGPIOPAD_Y = 1513,
  mmMC_ARB_DRAM_TIMING = 2520,
  mmMC_ARB_RATIO_CLK_SEQ = 2524,
  mmMC_ARB_BURST_TIME = 2540,
  mmMC_SEQ_RAS_TIMING = 2690,
  mmD1CRTC_CONTROL = 6176,
  mmD2CRTC_CONTROL = 6688,
  mmCG_SSM_CTRL = 9300,
  mmRLC_CNTL = 9788,
  ixPCIE_P_CNTL = 0x40,
  ixPCIE_LC_CNTL = 0xA0,
  ixPCIE_LC_SPEED_CNTL = 0xA4,
};

}  // namespace tx20
