/* The register indexes of the DPM block that the TX10, TX1x and TN20 chips
   share, and the one field writer and reader under its named accessors
   (KhwTX10Dpm.h). The TX10 helpers write their fields through these
   too. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX10_KHWTX10DPMREGISTERS_H
#define VELMORAN_POWER_BACKENDS_TX10_KHWTX10DPMREGISTERS_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Register indexes of the block (byte offset = index * 4). */
enum {
  mmCG_SPLL_FUNC_CNTL = 0x180,
  mmGENERAL_PWRMGT = 0x186,
  mmTHERMAL_PROTECT_COUNTER = 0x187,
  mmSCLK_PWRMGT_CNTL = 0x188,
  mmMCLK_PWRMGT_CNTL = 0x189,
  mmMPLL_TIME = 0x18D,
  mmSCLK_FREQ_SETTING_STEP_0_PART1 = 0x192,
  mmSCLK_FREQ_SETTING_STEP_0_PART2 = 0x193,
  mmMPLL_FREQ_LEVEL_0 = 0x1BA,
  mmVID_RESPONSE_TIME = 0x1BE,
  mmCTXSW_PROFILE_INDEX = 0x1BF,
  mmHIGH_PROFILE_INDEX = 0x1C0,
  mmMED_PROFILE_INDEX = 0x1C1,
  mmLOW_PROFILE_INDEX = 0x1C2,
  mmTARGET_AND_CURRENT_PROFILE_INDEX = 0x1C3,
  mmLOWER_GPIO_ENABLE = 0x1C4,
  mmUPPER_GPIO_ENABLE = 0x1C5,
  mmCTXSW_VID_LOWER_GPIO_CNTL = 0x1C6,
  mmVID_UPPER_GPIO_CNTL = 0x1D0,
  mmCG_CTX_CGTT3D_RAMP = 0x1D1,
  mmCG_VDDC3D_ON_OFF_RAMP = 0x1D2,
  mmCG_FREQ_TRAN_VOTING = 0x1D3,
  mmCG_FIR_FILTER_COEFF_TAP_0 = 0x1D4,
  mmCG_BUSY_SAMPLING_PARAMETERS = 0x1E3,
  mmRAISING_THRESHOLDS = 0x1E4,
  mmLOWERING_THRESHOLDS = 0x1E5,
  mmCG_GFX_IDLE_THRESHOLDS = 0x1E6,
  mmCG_STATIC_SCREEN_PARAMETER = 0x1EA,
  mmFREQ_CHANGE_TIMEOUT = 0x1F3,
  mmGPIOPAD_MASK = 0x5E6,
  mmGPIOPAD_A = 0x5E7,
  mmGPIOPAD_EN = 0x5E8,
  mmGPIOPAD_Y = 0x5E9
};

/* The one field writer under the named accessors: bits shift..shift+width-1
   of the register take value (masked to the width), the others stay as
   read. */
void KhwTX10_WriteRegisterField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t shift, uint32_t width, uint32_t value);
/* The field, shifted down. */
uint32_t KhwTX10_ReadRegisterField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t shift, uint32_t width);

#ifdef __cplusplus
}
#endif

#endif
