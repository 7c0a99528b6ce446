/* TX1x runtime tables for state management and state switching: the master
   lists of enabling and disabling dynamic state management, switching the
   power state, restricting the performance levels, a display-configuration
   change and a PCI Express lane-width change, with the conditions and
   table functions that only these lists use. A switch parks the chip in
   the low profile, borrows the medium profile as a transition profile at
   the new low engine clock, reprograms everything behind it and enables
   the profiles again. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XTABLES_H
#define VELMORAN_POWER_BACKENDS_TX1X_KHWTX1XTABLES_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/core/KHM_Tables.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  mmCG_DISPLAY_GAP_CNTL = 0x1F7,
  mmLVTMA_DATA_SYNCHRONIZATION = 0x1EB7,
  ixPCIE_LC_SPEED_CNTL = 0xA4
};

extern const KHM_MasterTableHeader KhwTX1x_EnableDynamicStateManagementMasterTable;
extern const KHM_MasterTableHeader KhwTX1x_DisableDynamicStateManagementMasterTable;
extern const KHM_MasterTableHeader KhwTX1x_SetPowerStateMasterTable;
extern const KHM_MasterTableHeader KhwTX1x_RestrictPerformanceLevelsMasterTable;
extern const KHM_MasterTableHeader KhwTX1x_DisplayConfigurationChangedMasterTable;
extern const KHM_MasterTableHeader KhwTX1x_SetPCIeLaneWidthMasterTable;

/* Conditions, evaluated when a table is built. */
uint8_t KhwTX1x_CondDisplayGapOff(KHM_HwMgr* hwMgr);
uint8_t KhwTX1x_CondVoltageByGPIO(KHM_HwMgr* hwMgr);
uint8_t KhwTX1x_CondVoltageStepping(KHM_HwMgr* hwMgr);
uint8_t KhwTX1x_CondBackBias(KHM_HwMgr* hwMgr);

/* Port register 0xA4: a speed change requested and waited out. */
void KhwTX1x_ChangePCIeLinkSpeed(KHM_HwMgr* hwMgr);

/* The table-function signature, for declaring the functions below. */
typedef KT_Result KhwTX1x_TableFunction(KHM_HwMgr* hwMgr, const void* input, void* output, void* storage,
                                        KT_Result resultSoFar);

KhwTX1x_TableFunction TF_KhwTX1x_ProgramLowProfile;
KhwTX1x_TableFunction TF_KhwTX1x_ProgramMediumProfile;
KhwTX1x_TableFunction TF_KhwTX1x_ProgramHighProfile;
KhwTX1x_TableFunction TF_KhwTX1x_ProgramLowestLowProfile;
KhwTX1x_TableFunction TF_KhwTX1x_ProgramTransitionProfile;
KhwTX1x_TableFunction TF_KhwTX1x_StoreRestriction;
KhwTX1x_TableFunction TF_KhwTX1x_EnableMediumProfileIfAllowed;
KhwTX1x_TableFunction TF_KhwTX1x_EnableHighProfileIfAllowed;
KhwTX1x_TableFunction TF_KhwTX1x_DisableLowProfileIfRestricted;
/* Voltage step 3 for the switch; a failed GPIO lookup is the result. */
KhwTX1x_TableFunction TF_KhwTX1x_ProgramTransitionVoltage;
KhwTX1x_TableFunction TF_KhwTX1x_ProgramTransitionVoltageCurrent;
KhwTX1x_TableFunction TF_KhwTX1x_ClearGeneralPwrmgtBit10;
KhwTX1x_TableFunction TF_KhwTX1x_SetGeneralPwrmgtBit10;
KhwTX1x_TableFunction TF_KhwTX1x_SetLowVoltage;
KhwTX1x_TableFunction TF_KhwTX1x_EnableBackBias;
KhwTX1x_TableFunction TF_KhwTX1x_DisableBackBias;
KhwTX1x_TableFunction TF_KhwTX1x_ProgramSwitchBackBias;
KhwTX1x_TableFunction TF_KhwTX1x_ClearGeneralPwrmgtBit18;
KhwTX1x_TableFunction TF_KhwTX1x_SetGeneralPwrmgtBit18;
KhwTX1x_TableFunction TF_KhwTX1x_ChangePCIeGen2ForSwitch;
KhwTX1x_TableFunction TF_KhwTX1x_EnablePCIeGen2;
KhwTX1x_TableFunction TF_KhwTX1x_DisablePCIeGen2;
KhwTX1x_TableFunction TF_KhwTX1x_ProgramDisplayGap;
KhwTX1x_TableFunction TF_KhwTX1x_DisableDisplayGap;
/* The call-out's result (a failure with the device-library host). */
KhwTX1x_TableFunction TF_KhwTX1x_GetActiveDisplays;
KhwTX1x_TableFunction TF_KhwTX1x_ProgramDisplayGapForDisplays;
KhwTX1x_TableFunction TF_KhwTX1x_ProgramVotingRights;
KhwTX1x_TableFunction TF_KhwTX1x_ClearVotingRights;
KhwTX1x_TableFunction TF_KhwTX1x_SetTargetProfileBits4_5;
KhwTX1x_TableFunction TF_KhwTX1x_EnableEventSourcesIfAny;
KhwTX1x_TableFunction TF_KhwTX1x_SetLvtmaDataSyncBit8;
KhwTX1x_TableFunction TF_KhwTX1x_SetupGFXActivityInterrupts;
KhwTX1x_TableFunction TF_KhwTX1x_CleanupGFXActivityInterrupts;
KhwTX1x_TableFunction TF_KhwTX1x_WaitForRegisterAccess;

#ifdef __cplusplus
}
#endif

#endif
