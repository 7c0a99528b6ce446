/*
 * Builds the TX20 back end's runtime-table lists and the table functions they call. Each list is
 * an array of {condition, function} pairs closed by an empty pair, and each list is wrapped in an
 * extern header for the hardware manager to dispatch. Every table function has the signature
 * (hwMgr, input, output, storage, resultSoFar); most use only hwMgr and read their settings from
 * the private data that Data() returns. Bit 0 of GENERAL_PWRMGT is the shared DPM flag: StartDPM
 * sets it, StopDPM clears it, and the check steps that open the enable and disable lists read it.
 */
#include "power/backends/tx20/KhwTX20Sequences.h"

#include "power/core/KECI.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_PCIeLanes.h"
#include "power/backends/tx10/KhwTX10Helpers.h"
#include "power/backends/tx20/KhwTX20Registers.h"
#include "power/backends/tx20/KhwTX20Smc.h"
#include "power/backends/tx20/KhwTX20StateTable.h"
#include "power/backends/tx20/KhwTX23.h"

namespace {

using kt::Check;
using namespace tx20;

// Platform capability number tested by EnableMGCG: while it is enabled, CG_SSM_CTRL is left
// unwritten.
constexpr uint32_t kCapNoSsmControl = 41;
// Number of blocks KhwTX20_SetAsicBlockGating accepts, and the length of kBlockTable.
constexpr uint32_t kBlockCount = 4;
// Bits 23 and 24 of PCIE_LC_SPEED_CNTL; the dynamic Gen2 steps touch the speed register only when
// both are set.
constexpr uint32_t kBothSpeedBits = 1u << 23 | 1u << 24;

// Dereferences KhwTX20_Private's result with no null test, so the private data must exist before
// any function here runs.
KhwTX20Private& Data(KHM_HwMgr* hwMgr) { return *KhwTX20_Private(hwMgr); }

// SetBits and ClearBits do a read-modify-write, so every other bit of the register keeps its
// value.
void SetBits(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bits) {
  KHM_WriteRegister(hwMgr, index, KHM_ReadRegister(hwMgr, index) | bits);
}
void ClearBits(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bits) {
  KHM_WriteRegister(hwMgr, index, KHM_ReadRegister(hwMgr, index) & ~bits);
}
// Builds a width-bit mask at shift and drops value bits that do not fit. For example, shift 16 and
// width 16 give 0xFFFF0000, and value 0x12345 stores only 0x2345. A width of 32 or more yields the
// full mask, because 0u - 1 is 0xFFFFFFFF.
void SetField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t shift, uint32_t width, uint32_t value) {
  const uint32_t mask = ((width >= 32 ? 0u : 1u << width) - 1) << shift;
  KHM_WriteRegister(hwMgr, index, (KHM_ReadRegister(hwMgr, index) & ~mask) | (value << shift & mask));
}
// Clears first and then sets, so a bit named in both masks ends up set.
void SetPortField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t clear, uint32_t set) {
  const uint32_t value = KHM_ReadIndirectRegister(hwMgr, ixPCIE_PORT_INDEX, index);
  KHM_WriteIndirectRegister(hwMgr, ixPCIE_PORT_INDEX, index, (value & ~clear) | set);
}

// One table function per register step of the lists: set or clear bits of
// a register, or a whole-register value.
template <uint32_t Index, uint32_t Bits>
KT_Result SetStep(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Each instantiation is a separate function with the register and bits fixed at compile time,
  // which lets it fill a table's function slot; the pointer and result arguments are ignored.
  SetBits(hwMgr, Index, Bits);
  return KT_Result_OK;
}
template <uint32_t Index, uint32_t Bits>
KT_Result ClearStep(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  ClearBits(hwMgr, Index, Bits);
  return KT_Result_OK;
}

KT_Result SaveClockRegistersOnce(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX20_SaveClockRegistersOnce(hwMgr);
  return KT_Result_OK;
}

KT_Result ProgramMpllLockTime(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const KhwTX20Private& data = Data(hwMgr);
  // The low 16 bits take the product, truncated by SetField's mask: a divider-plus-1 of 2 and a
  // lock time of 300 store 600. The high 16 bits take the reset time.
  SetField(hwMgr, mmMPLL_TIME, 0, 16, data.engineReferenceDividerPlus1 * data.mpllLockTime);
  SetField(hwMgr, mmMPLL_TIME, 16, 16, data.mpllResetTime);
  return KT_Result_OK;
}

KT_Result ProgramGfxIdleThreshold(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  SetField(hwMgr, mmCG_GFX_IDLE_THRESHOLD, 0, 16, Data(hwMgr).gfxIdleThreshold);
  return KT_Result_OK;
}

KT_Result ProgramThermalProtectCounter(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KHM_ReadRegister(hwMgr, mmCG_THERMAL_PROTECT_COUNTER);
  KHM_WriteRegister(hwMgr, mmCG_THERMAL_PROTECT_COUNTER, Data(hwMgr).thermalProtectCounter);
  return KT_Result_OK;
}

KT_Result ProgramStaticScreenThreshold(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Bits 16-19 take the threshold unit and bits 0-15 the threshold itself.
  SetField(hwMgr, mmCG_STATIC_SCREEN, 16, 4, Data(hwMgr).staticScreenThresholdUnit);
  SetField(hwMgr, mmCG_STATIC_SCREEN, 0, 16, Data(hwMgr).staticScreenThreshold);
  return KT_Result_OK;
}

KT_Result InitRegister453(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Replaces the whole register. Bits 24-27 of this value are 0xF, the code
  // UpdateRegister453ForDisplays also writes when neither CRTC is enabled.
  KHM_WriteRegister(hwMgr, mmCG_DPM_OPTIONS, 0x0F73FFF0);
  return KT_Result_OK;
}

KT_Result ProgramVotingRights(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KHM_WriteRegister(hwMgr, mmCG_VOTING_RIGHTS, Data(hwMgr).votingRightsClients);
  return KT_Result_OK;
}

KT_Result ClearVotingRights(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Writes zero to undo ProgramVotingRights, which the enable list runs.
  KHM_WriteRegister(hwMgr, mmCG_VOTING_RIGHTS, 0);
  return KT_Result_OK;
}

KT_Result EnableMGCG(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const KhwTX20Private& data = Data(hwMgr);
  KHM_WriteRegister(hwMgr, mmCG_CGTT_LOCAL_0, data.mgcgLocal0);
  // Bits 12-13 of CGTT_LOCAL_1 are forced clear here. DisableMGCG's 0xFFFFCFFF also leaves them
  // clear while setting every other bit.
  KHM_WriteRegister(hwMgr, mmCG_CGTT_LOCAL_1, data.mgcgLocal1 & ~(3u << 12));
  if (KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, kCapNoSsmControl) == 0) {
    KHM_WriteRegister(hwMgr, mmCG_SSM_CTRL, data.mgcgSsmCtrl);
  }
  return KT_Result_OK;
}

KT_Result DisableMGCG(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KHM_WriteRegister(hwMgr, mmCG_CGTT_LOCAL_0, 0xFFFFFFFF);
  KHM_WriteRegister(hwMgr, mmCG_CGTT_LOCAL_1, 0xFFFFCFFF);
  return KT_Result_OK;
}

KT_Result DisableGFXClockGating(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Clears bit 7, the bit the enable list sets under KHM_CondGFXClockGating, then sets and clears
  // bit 8 as a pulse; the RLC_CNTL read's value is not used.
  ClearBits(hwMgr, mmSCLK_PWRMGT_CNTL, 1u << 7);
  SetBits(hwMgr, mmSCLK_PWRMGT_CNTL, 1u << 8);
  ClearBits(hwMgr, mmSCLK_PWRMGT_CNTL, 1u << 8);
  KHM_ReadRegister(hwMgr, mmRLC_CNTL);
  return KT_Result_OK;
}

KT_Result DisableSpreadSpectrum(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  ClearBits(hwMgr, mmCG_SPLL_SPREAD_SPECTRUM, 1);
  // Clears bit 23 without any condition, although the enable list sets it only under
  // KHM_CondEngineSS.
  ClearBits(hwMgr, mmGENERAL_PWRMGT, 1u << 23);
  ClearBits(hwMgr, mmCG_SPLL_SPREAD_SPECTRUM_3, 1);
  return KT_Result_OK;
}

KT_Result SetupGFXActivityInterrupts(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Setup and cleanup share the gfxActivity state in the private data.
  return KhwTX10_GFXActivity_SetupInterrupts(hwMgr, &Data(hwMgr).gfxActivity);
}

KT_Result CleanupGFXActivityInterrupts(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return KhwTX10_GFXActivity_CleanupInterrupts(hwMgr, &Data(hwMgr).gfxActivity);
}

KT_Result EnableDPMEventSource0(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Goes through the counted-mask functions, so the hardware is rewritten only when source 0's bit
  // actually changes.
  return KhwTX20_EnableDPMEventSource(hwMgr, 0);
}

KT_Result DisableDPMEventSource0(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return KhwTX20_DisableDPMEventSource(hwMgr, 0);
}

KT_Result ProgramASPML0s(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Only the low 4 bits of the tunable are used: an aspmL0sInactivity of 0x13 puts 3 into LC_CNTL
  // bits 8-11.
  SetPortField(hwMgr, ixPCIE_LC_CNTL, 0xFu << 8, (Data(hwMgr).aspmL0sInactivity & 0xF) << 8);
  return KT_Result_OK;
}

KT_Result ProgramASPML1(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Puts the L1 inactivity into bits 12-15 and also clears bits 16 and 24 of LC_CNTL.
  SetPortField(hwMgr, ixPCIE_LC_CNTL, 0xFu << 12 | 1u << 16 | 1u << 24, (Data(hwMgr).aspmL1Inactivity & 0xF) << 12);
  return KT_Result_OK;
}

KT_Result ProgramASPMCap36(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // In the setup list this runs after ProgramASPML1 (under capabilities 11 and 36), so it
  // overwrites the L1 field with 6. It then clears bits 4 and 9 of PCIE_P_CNTL and sets bits 3 and
  // 12.
  SetPortField(hwMgr, ixPCIE_LC_CNTL, 0xFu << 12, 6u << 12);
  const uint32_t value = KHM_ReadIndirectRegister(hwMgr, ixPCIE_CORE_INDEX, ixPCIE_P_CNTL);
  KHM_WriteIndirectRegister(hwMgr, ixPCIE_CORE_INDEX, ixPCIE_P_CNTL,
                            (value & ~(1u << 4 | 1u << 9)) | 1u << 3 | 1u << 12);
  return KT_Result_OK;
}

KT_Result GetActiveDisplays(KHM_HwMgr* hwMgr, const void*, void*, void* storage, KT_Result) {
  // Writes the controller bitmap into the table's storage, which the display header sizes at one
  // uint32_t.
  return KECI_GetActiveDisplayControllerBitmap(hwMgr->pKECI, static_cast<uint32_t*>(storage));
}

// Order: the stopped check, the power-management settings, the SMC firmware load, the SMC table
// and soft registers, the SMC start, the DPM start, and then gating, interrupts and event source
// 0. A step that needs the running SMC must come after TF_KhwTX20_StartSmc.
constexpr KHM_MasterTableItem kEnableList[] = {
    {nullptr, TF_TX20dpm_CheckDPMStopped},
    {nullptr, SaveClockRegistersOnce},
    {KhwTX20_CondVoltageControlledByGPIO, SetStep<mmGENERAL_PWRMGT, 1u << 10>},
    {KHM_CondCap16, SetStep<mmGENERAL_PWRMGT, 1u << 18>},
    {KHM_CondEngineSS, SetStep<mmGENERAL_PWRMGT, 1u << 23>},
    {KHM_CondGFXClockGatingAny, ClearStep<mmGENERAL_PWRMGT, 1u << 2>},
    {nullptr, ProgramMpllLockTime},
    {nullptr, TF_KhwTX20_CalculateSamplingPeriods},
    {nullptr, ProgramGfxIdleThreshold},
    {nullptr, TF_KhwTX20_ProgramTrendCoefficients},
    {nullptr, ProgramThermalProtectCounter},
    {nullptr, ProgramStaticScreenThreshold},
    {nullptr, SetStep<mmCG_SPLL_CNTL_MODE, 1u << 5>},
    {nullptr, InitRegister453},
    {nullptr, ProgramVotingRights},
    {KHM_CondDynamicPCIEGen2, TF_KhwTX20_EnableDynamicPCIeGen2},
    {nullptr, TF_KhwTX20_LoadSMCFirmware},
    {nullptr, TF_KhwTX20_InitSMCTable},
    {nullptr, TF_KhwTX20_InitSmcSoftRegisters},
    {nullptr, TF_KhwTX20_StartSmc},
    {nullptr, TF_TX20dpm_StartDPM},
    {KHM_CondPowerGating, TF_KhwTX23_EnablePowerGating},
    {KHM_CondGFXClockGating, SetStep<mmSCLK_PWRMGT_CNTL, 1u << 7>},
    {KHM_CondMGCGEnabled, EnableMGCG},
    {nullptr, SetupGFXActivityInterrupts},
    {nullptr, EnableDPMEventSource0},
    {nullptr, nullptr},
};

// TF_TX20dpm_StopDPM comes before TF_KhwTX20_StopSmc, so its ForceLow message is sent while both
// SMC control bits are still set.
constexpr KHM_MasterTableItem kDisableList[] = {
    {nullptr, TF_TX20dpm_CheckDPMRunning},
    {nullptr, ClearVotingRights},
    {KHM_CondGFXClockGatingAny, SetStep<mmGENERAL_PWRMGT, 1u << 2>},
    {nullptr, DisableSpreadSpectrum},
    {nullptr, DisableDPMEventSource0},
    {KHM_CondDynamicPCIEGen2, TF_KhwTX20_DisableDynamicPCIeGen2},
    {nullptr, CleanupGFXActivityInterrupts},
    {KHM_CondPowerGating, TF_KhwTX23_DisablePowerGating},
    {KHM_CondGFXClockGating, DisableGFXClockGating},
    {KHM_CondMGCGEnabled, DisableMGCG},
    {nullptr, TF_TX20dpm_StopDPM},
    {nullptr, TF_KhwTX20_StopSmc},
    {nullptr, nullptr},
};

// ProgramASPMCap36 must stay after ProgramASPML1, or L1's tunable would overwrite its fixed L1
// field.
constexpr KHM_MasterTableItem kSetupList[] = {
    {nullptr, TF_KhwTX20_SaveClockRegisters},
    {nullptr, TF_KhwTX20_ReadMemoryDQFlag},
    {nullptr, SetStep<mmGENERAL_PWRMGT, 1u << 1>},
    {KHM_CondCap10, ProgramASPML0s},
    {KHM_CondCap11, ProgramASPML1},
    {KHM_CondCap11And36, ProgramASPMCap36},
    {nullptr, nullptr},
};

constexpr KHM_MasterTableItem kDisplayList[] = {
    {nullptr, GetActiveDisplays},
    {nullptr, TF_KhwTX20_UpdateRegister453ForDisplays},
    {nullptr, nullptr},
};

constexpr KHM_MasterTableItem kRestrictList[] = {
    {nullptr, TF_KhwTX20_RestrictPerformanceLevels},
    {nullptr, nullptr},
};

constexpr KHM_MasterTableItem kLaneWidthList[] = {
    {nullptr, TF_KT_TX10_SetPCIeLaneWidth},
    {nullptr, nullptr},
};

// Each multimedia block's on and off list is a single step under KHM_CondMMClockGating, setting or
// clearing one gating bit.
constexpr KHM_MasterTableItem kQVPOn[] = {{KHM_CondMMClockGating, SetStep<mmGENERAL_PWRMGT, 1u << 12>}, {}};
constexpr KHM_MasterTableItem kQVPOff[] = {{KHM_CondMMClockGating, ClearStep<mmGENERAL_PWRMGT, 1u << 12>}, {}};
constexpr KHM_MasterTableItem kIDCTOn[] = {{KHM_CondMMClockGating, SetStep<mmGENERAL_PWRMGT, 1u << 13>}, {}};
constexpr KHM_MasterTableItem kIDCTOff[] = {{KHM_CondMMClockGating, ClearStep<mmGENERAL_PWRMGT, 1u << 13>}, {}};
constexpr KHM_MasterTableItem kVXCOn[] = {{KHM_CondMMClockGating, SetStep<mmCG_VXC_CLOCK_CNTL, 1u << 19>}, {}};
constexpr KHM_MasterTableItem kVXCOff[] = {{KHM_CondMMClockGating, ClearStep<mmCG_VXC_CLOCK_CNTL, 1u << 19>}, {}};
// GFX on and off share this list, whose only step is TF_KHM_ReturnOK, so a GFX gating request
// changes no register.
constexpr KHM_MasterTableItem kGFXOnOff[] = {{nullptr, TF_KHM_ReturnOK}, {}};

// The display list's storage holds the bitmap of active display
// controllers.
constexpr uint32_t kDisplayStorage = sizeof(uint32_t);

// Index of a block's clock-on table in the private data; clock off follows.
constexpr uint32_t kBlockTable[kBlockCount] = {6, 0, 4, 2};

}  // namespace

extern "C" {

const KHM_MasterTableHeader KhwTX20_SetupAsicMasterTable = {0, 0, kSetupList};
const KHM_MasterTableHeader KhwTX20_EnableDynamicStateManagementMasterTable = {0, 0, kEnableList};
const KHM_MasterTableHeader KhwTX20_DisableDynamicStateManagementMasterTable = {0, 0, kDisableList};
// The only header with storage, which GetActiveDisplays fills, and with a sync flag.
const KHM_MasterTableHeader KhwTX20_DisplayConfigurationChangedMasterTable = {
    kDisplayStorage, KHM_TableFlag_SyncModeFour, kDisplayList};
const KHM_MasterTableHeader KhwTX20_RestrictPerformanceLevelsMasterTable = {0, 0, kRestrictList};
const KHM_MasterTableHeader KhwTX20_SetPCIeLaneWidthMasterTable = {0, 0, kLaneWidthList};
// The order must match kBlockTable: QVP on/off at 0-1, IDCT at 2-3, VXC at 4-5 and GFX at 6-7.
const KHM_MasterTableHeader KhwTX20_BlockGatingMasterTables[KhwTX20_BlockGatingTables] = {
    {0, 0, kQVPOn},  {0, 0, kQVPOff},  {0, 0, kIDCTOn},    {0, 0, kIDCTOff},
    {0, 0, kVXCOn},  {0, 0, kVXCOff},  {0, 0, kGFXOnOff},  {0, 0, kGFXOnOff},
};

// The registry results are not checked, so the function always returns KT_Result_OK.
KT_Result KhwTX20_ReadASPMTunables(KHM_HwMgr* hwMgr) {
  KhwTX20Private& data = Data(hwMgr);
  KECI_ReadRegistry(hwMgr->pKECI, "KT_ASPML0sInactivity", &data.aspmL0sInactivity, 3);
  KECI_ReadRegistry(hwMgr->pKECI, "KT_ASPML1Inactivity", &data.aspmL1Inactivity, 4);
  return KT_Result_OK;
}

uint8_t KhwTX20_CondVoltageControlledByGPIO(KHM_HwMgr* hwMgr) { return Data(hwMgr).voltageControlledByGPIO; }

KT_Result KhwTX20_SetAsicBlockGating(KHM_HwMgr* hwMgr, uint32_t block, uint32_t gate) {
  if (block >= kBlockCount) return KT_Result_OK;
  // Gate 1 adds one to pick the off table. For example, block 2 (VXC) with gate 1 gives 4 + 1 = 5,
  // and any gate other than 1 gives 4. A block of 4 or more returns OK without dispatching
  // anything.
  KHM_RuntimeTable& table = Data(hwMgr).blockGating[kBlockTable[block] + (gate == 1 ? 1 : 0)];
  return KHM_DispatchTable(hwMgr, &table, nullptr, nullptr);
}

// Returns 1 for every state and block.
uint8_t KhwTX20_IsSafeForAsicBlock(KHM_HwMgr*, const void*, uint32_t) { return 1; }

KT_Result TF_TX20dpm_CheckDPMStopped(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Returns TableImmediateExit when DPM bit 0 is already set, so a repeated enable stops at its
  // first step.
  return (KHM_ReadRegister(hwMgr, mmGENERAL_PWRMGT) & 1) != 0 ? KT_Result_TableImmediateExit : KT_Result_OK;
}

KT_Result TF_TX20dpm_CheckDPMRunning(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // The mirror of the stopped check: it returns TableImmediateExit when DPM bit 0 is already
  // clear.
  return (KHM_ReadRegister(hwMgr, mmGENERAL_PWRMGT) & 1) == 0 ? KT_Result_TableImmediateExit : KT_Result_OK;
}

KT_Result TF_TX20dpm_StartDPM(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Clears SCLK bit 0 and MCLK bit 5 before raising the global DPM bit; StopDPM sets them again
  // after dropping it.
  ClearBits(hwMgr, mmSCLK_PWRMGT_CNTL, 1);
  ClearBits(hwMgr, mmMCLK_PWRMGT_CNTL, 1u << 5);
  SetBits(hwMgr, mmGENERAL_PWRMGT, 1);
  return KT_Result_OK;
}

KT_Result TF_TX20dpm_StopDPM(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Only warns: DPM is stopped even when the SMC does not answer ForceLow with KTSMC_Result_OK.
  kt::Warn(tx20_SendMessageToSmc(hwMgr, KTSMC_Message_ForceLow) == KTSMC_Result_OK, "KTSMC_Result_OK == result",
           "Could not force DPM to low.");
  ClearBits(hwMgr, mmGENERAL_PWRMGT, 1);
  SetBits(hwMgr, mmSCLK_PWRMGT_CNTL, 1);
  SetBits(hwMgr, mmMCLK_PWRMGT_CNTL, 1u << 5);
  return KT_Result_OK;
}

KT_Result TF_KhwTX20_ProgramTrendCoefficients(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const KhwTX20Private& data = Data(hwMgr);
  for (uint32_t i = 0; i < KhwTX20_TrendCoefficients; ++i) {
    // Each coefficient register holds the up coefficient in bits 0-9 and the down coefficient in
    // bits 10-19, and values over 1023 are truncated.
    SetField(hwMgr, mmCG_TREND_COEFFICIENT_0 + i, 0, 10, data.upTrendCoefficients[i]);
    SetField(hwMgr, mmCG_TREND_COEFFICIENT_0 + i, 10, 10, data.downTrendCoefficients[i]);
  }
  // Bit 5 is set for any nonzero mode. Bit 6 is cleared for mode 1 and set for mode 2, and any
  // other mode leaves it as it was.
  SetField(hwMgr, mmSCLK_PWRMGT_CNTL, 5, 1, data.trendDetection != 0 ? 1 : 0);
  if (data.trendDetection == 1) ClearBits(hwMgr, mmSCLK_PWRMGT_CNTL, 1u << 6);
  if (data.trendDetection == 2) SetBits(hwMgr, mmSCLK_PWRMGT_CNTL, 1u << 6);
  return KT_Result_OK;
}

KT_Result TF_KhwTX20_EnableDynamicPCIeGen2(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const uint32_t value = KHM_ReadIndirectRegister(hwMgr, ixPCIE_PORT_INDEX, ixPCIE_LC_SPEED_CNTL);
  if ((value & kBothSpeedBits) == kBothSpeedBits) {
    // Masking with 0xFFFFCFFE clears bits 0, 12 and 13, and OR-ing 0x1001 sets bits 0 and 12
    // again, so the net change is bit 13 cleared and bits 0 and 12 set. GENERAL_PWRMGT bit 4 is
    // set whether or not this write happens.
    KHM_WriteIndirectRegister(hwMgr, ixPCIE_PORT_INDEX, ixPCIE_LC_SPEED_CNTL, (value & 0xFFFFCFFEu) | 0x1001);
  }
  SetBits(hwMgr, mmGENERAL_PWRMGT, 1u << 4);
  return KT_Result_OK;
}

KT_Result TF_KhwTX20_DisableDynamicPCIeGen2(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const uint32_t value = KHM_ReadIndirectRegister(hwMgr, ixPCIE_PORT_INDEX, ixPCIE_LC_SPEED_CNTL);
  if ((value & kBothSpeedBits) == kBothSpeedBits) {
    // With bootPCIeGen2 set, the value is written back unchanged; otherwise bits 0, 12 and 13 are
    // cleared.
    const uint32_t kept = Data(hwMgr).bootPCIeGen2 != 0 ? value : value & ~(1u | 1u << 12 | 1u << 13);
    KHM_WriteIndirectRegister(hwMgr, ixPCIE_PORT_INDEX, ixPCIE_LC_SPEED_CNTL, kept);
  }
  ClearBits(hwMgr, mmGENERAL_PWRMGT, 1u << 4);
  return KT_Result_OK;
}

KT_Result TF_KhwTX20_UpdateRegister453ForDisplays(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Display controller 1 takes priority: when both CRTCs have bit 0 set, the code is 0xD. Only D2
  // enabled gives 0x7, and neither gives 0xF. The code goes into bits 24-27.
  uint32_t code = 0xF;
  if ((KHM_ReadRegister(hwMgr, tx20::mmD1CRTC_CONTROL) & 1) != 0) {
    code = 0xD;
  } else if ((KHM_ReadRegister(hwMgr, tx20::mmD2CRTC_CONTROL) & 1) != 0) {
    code = 0x7;
  }
  SetField(hwMgr, mmCG_DPM_OPTIONS, 24, 4, code);
  return KT_Result_OK;
}

KT_Result TF_KhwTX20_RestrictPerformanceLevels(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  // input must point to a uint32_t. Any count equal to or above hardwarePerformanceLevels is
  // rejected with KT_Result_BadInput before the SMC is asked.
  const uint32_t levels = *static_cast<const uint32_t*>(input);
  if (!Check(levels < hwMgr->platformDescriptor.hardwarePerformanceLevels,
             "(pHwMgr->platformDescriptor.hardwarePerformanceLevels > *levels)",
             "TF_KhwTX20_RestrictPerformanceLevels Invalid Input!")) {
    return KT_Result_BadInput;
  }
  // The message is the level-0 code plus the count: 1 level gives 0x13 + 1 = 0x14. Any SMC answer
  // other than KTSMC_Result_OK (1) returns KT_Result_Failed.
  const uint8_t message = static_cast<uint8_t>(KTSMC_Message_RestrictLevel0 + levels);
  return tx20_SendMessageToSmc(hwMgr, message) == KTSMC_Result_OK ? KT_Result_OK : KT_Result_Failed;
}

KT_Result KhwTX20_EnableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source) {
  KhwTX20Private* data = KhwTX20_Private(hwMgr);
  // Only the low 5 bits of source are used, so the shift stays below 32: source 33 sets bit 1.
  const uint32_t mask = data->dpmEventSources | 1u << (source & 31);
  if (mask != data->dpmEventSources) {
    data->dpmEventSources = mask;
    KhwTX20_SetDPMEventSources(hwMgr, mask);
  }
  return KT_Result_OK;
}

KT_Result KhwTX20_DisableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source) {
  KhwTX20Private* data = KhwTX20_Private(hwMgr);
  // Clearing an already clear source leaves the mask equal, so the hardware is not touched.
  const uint32_t mask = data->dpmEventSources & ~(1u << (source & 31));
  if (mask != data->dpmEventSources) {
    data->dpmEventSources = mask;
    KhwTX20_SetDPMEventSources(hwMgr, mask);
  }
  return KT_Result_OK;
}

void KhwTX20_SetDPMEventSources(KHM_HwMgr* hwMgr, uint32_t mask) {
  // Maps masks 1, 2 and 3 to codes 2, 1 and 4 for the low 3 bits of CG_THERMAL_CTRL.
  constexpr uint32_t kSourceCodes[] = {0, 2, 1, 4};
  bool gatingClear = false;
  // A mask of 4 or more only raises the check. With gatingClear still false, GENERAL_PWRMGT bit 2
  // is then set, as it is for mask 0.
  if (mask >= 4) {
    Check(false, "0", "Unknown throttling event sources.");
  } else if (mask != 0) {
    const uint32_t value = KHM_ReadRegister(hwMgr, tx20::mmCG_THERMAL_CTRL);
    KHM_WriteRegister(hwMgr, tx20::mmCG_THERMAL_CTRL, (value & ~7u) | kSourceCodes[mask]);
    // For masks 1-3, bit 2 is cleared only when any GFX clock gating condition holds, and set
    // otherwise.
    gatingClear = KHM_CondGFXClockGatingAny(hwMgr) != 0;
  }
  const uint32_t general = KHM_ReadRegister(hwMgr, mmGENERAL_PWRMGT);
  KHM_WriteRegister(hwMgr, mmGENERAL_PWRMGT, gatingClear ? general & ~(1u << 2) : general | 1u << 2);
}

}  // extern "C"
