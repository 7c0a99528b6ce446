// The fixed index table that a registry description of a runtime table
// names its steps by (power/core/KHM_Tables.h). Its rows are fixed: a back
// end keeps the functions of its own tables in its runtime tables.
#include "power/core/KHM_Tables.h"
#include "power/backends/tx10/KhwTX10.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/readers/KT_PCIeLanes.h"
#include "power/thermal/KT_NoThermalController.h"

extern "C" {

// Rows 5 to 27 are the TX10 back end's steps.
const KHM_TableFunction allTableFunctions[KHM_AllTableFunctionCount] = {
    TF_KHM_ReturnOK,                          // 0
    TF_KHM_Fail,                              // 1
    KT_NoThermalController_TF_Fail,           // 2
    TF_KHM_WaitForGuiIdle,                    // 3
    TF_KHM_WaitForMCIdle,                     // 4
    TF_KhwTX10_SetCrtcControlBit24,           // 5
    TF_KhwTX10_SaveDisplayBlockRegisters,     // 6
    TF_KhwTX10_RestoreDisplayBlockRegisters,  // 7
    TF_KhwTX10_SetEngineClock,                // 8
    TF_KhwTX10_SetMemoryClock,                // 9
    TF_KhwTX10_SetHigherVoltage,              // 10
    TF_KhwTX10_SetVoltage,                    // 11
    TF_KT_TX10_SetPCIeLaneWidth,              // 12
    TF_KhwTX10_EnableLowProfile,              // 13
    TF_KhwTX10_EnableHighProfile,             // 14
    TF_KhwTX10_EnableMediumProfile,           // 15
    TF_KhwTX10_DisableLowProfile,             // 16
    TF_KhwTX10_DisableHighProfile,            // 17
    TF_KhwTX10_DisableMediumProfile,          // 18
    TF_KhwTX10_WaitForLeavingLowProfile,      // 19
    TF_KhwTX10_WaitForLeavingMediumProfile,   // 20
    TF_KhwTX10_WaitForLeavingHighProfile,     // 21
    TF_KhwTX10_StartDynamicPowerManagement,   // 22
    TF_KhwTX10_StopDynamicPowerManagement,    // 23
    TF_KhwTX10_ExitIfPowerManagementDisabled, // 24
    TF_KhwTX10_ExitIfPowerManagementEnabled,  // 25
    TF_KhwTX10_InitializeDPMParameters,       // 26
    TF_KhwTX10_InitDPMState,                  // 27
    TF_KHM_Fail,                              // 28
};

}  // extern "C"
