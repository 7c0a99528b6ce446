/*
 * Builds the TN20 back end's dispatch tables and supplies the conditions and table functions they
 * run. KhwTN20_ConstructRuntimeTables binds each manager table slot to a master list, and
 * KhwTN20_ClockGating_Initialize builds the eight per-block gating tables in the private record,
 * which KhwTN20_SetAsicBlockGating then dispatches. The table functions program the throttle
 * registers 0xC00–0xC33 from the private record's voltages, flags and registry tuning, so that
 * record must be filled before any table runs. The enable list sets throttling up, the disable
 * list undoes it, and the set-power-state list raises the voltage, changes the clocks, then
 * settles the final voltage.
 */
#include "power/backends/tn20/KhwTN20Tables.h"

#include <cstddef>

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_Tables.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tn20/KhwTN20State.h"
#include "power/backends/tn20/KhwTN20HTLink.h"
#include "power/backends/tn20/KhwTN20SPMemory.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/backends/tx10/KhwTX10Helpers.h"

namespace {

using kt::Check;

constexpr const char* kInvalidParameter = "Invalid Parameter!";
// Passed to both KhwTX10_WriteDPMParameters and KhwTX10_WriteDPMProfiles while DPM parameters are
// initialized.
constexpr KhwTX10DpmDefaults kDpmDefaults = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kBothDisplays = 3;
constexpr uint32_t kSettleMs = 5;

// Throttle registers (dword indexes).
enum : uint32_t {
  kRegC00 = 0xC00,
  kRegC01 = 0xC01,
  kRegC06 = 0xC06,
  kRegC0B = 0xC0B,
  kRegC10 = 0xC10,
  kRegC11 = 0xC11,
  kRegC12 = 0xC12,
  kRegC13 = 0xC13,
  kRegC17 = 0xC17,
  kRegC18 = 0xC18,
  kRegC19 = 0xC19,
  kRegC20 = 0xC20,
  kRegC21 = 0xC21,
  kRegC23 = 0xC23,
  kRegC24 = 0xC24,
  kRegC25 = 0xC25,
  kRegC26 = 0xC26,
  kRegC2B = 0xC2B,
  kRegC30 = 0xC30,
  kRegC33 = 0xC33
};
// North-bridge function-3 dwords.
constexpr uint32_t kFunction3Dword12 = 0x12;
constexpr uint32_t kFunction3Dword33 = 0x33;

// Rows run in order; a null condition means the row always runs. Later rows depend on earlier
// ones, e.g. the feedback-divider range must be seeded before the step registers are written last.
constexpr KHM_MasterTableItem kEnableList[] = {
    {KhwTN20_CondNotRevision1, TF_KhwTN20_ClearRegC20Bits20_31},
    {nullptr, TF_KhwTX10_ExitIfPowerManagementEnabled},
    {nullptr, TF_KhwTN20_InitializeDPMParameters},
    {KHM_CondGFXClockGating, TF_KhwTN20_EnableDynamicClockGating},
    {nullptr, TF_KhwTN20_StartDPM},
    {KhwTN20_CondDriverProgramsHTLink, TF_KhwTN20_InitHTLink},
    {nullptr, TF_KhwTN20_ProgramSlowClockFeedbackDivider},
    {nullptr, TF_KhwTN20_InitFeedbackDividerRange},
    {KhwTN20_CondVoltageSwitching, TF_KhwTN20_ProgramVoltageThrottling},
    {nullptr, TF_KhwTN20_RewriteRegC00},
    {KhwTN20_CondVoltageSwitchingNotSpecial, TF_KhwTN20_ClearNorthBridgeOptions},
    {nullptr, TF_KhwTN20_ProgramFbDivTimer},
    {nullptr, TF_KhwTN20_ProgramTrendCoefficients},
    {nullptr, TF_KhwTN20_ProgramRefreshTimers},
    {nullptr, TF_KhwTN20_ClearRegC00Bits29_30},
    {nullptr, TF_KhwTN20_ProgramFeedbackStepRegisters},
    {nullptr, nullptr}};

// Undoes the enable list: gating off, DPM stopped, the C00 bits 27–28 and 31 that other steps set
// are cleared, and the HT link is reset.
constexpr KHM_MasterTableItem kDisableList[] = {{KHM_CondGFXClockGating, TF_KhwTN20_DisableDynamicClockGating},
                                                {nullptr, TF_KhwTX10_StopDynamicPowerManagement},
                                                {nullptr, TF_KhwTN20_ClearRegC00Bits27_28},
                                                {nullptr, TF_KhwTN20_ClearRegC00Bit31},
                                                {KhwTN20_CondDriverProgramsHTLink, TF_KhwTN20_ResetHTLink},
                                                {nullptr, nullptr}};

// Order matters: the high voltage is written and given time to settle before the engine and memory
// clocks and the HT link change, and a lower voltage is programmed only after all of them.
constexpr KHM_MasterTableItem kSetPowerStateList[] = {
    {KhwTN20_CondVoltageSwitching, TF_KhwTN20_SetHighVoltage},
    {KhwTN20_CondVoltageSwitching, TF_KhwTN20_WaitVoltageSettle},
    {nullptr, TF_KhwTN20_SetEngineClockScaling},
    {nullptr, TF_KhwTN20_ProgramDisplayActivityBit},
    {nullptr, TF_KhwTN20_SetRegC00Bits27_28},
    {KhwTN20_CondMemoryClockSwitching, TF_KhwTN20_SwitchMemoryClock},
    {KhwTN20_CondUpdateHTLink, TF_KhwTN20_UpdateHTLinkSettings},
    {KhwTN20_CondVoltageSwitching, TF_KhwTN20_ProgramVoltageAfterChange},
    {nullptr, nullptr}};

constexpr KHM_MasterTableItem kPowerDownList[] = {{KhwTN20_CondDriverProgramsHTLink, TF_KhwTN20_ResetHTLink},
                                                  {nullptr, nullptr}};
constexpr KHM_MasterTableItem kDisplayChangedList[] = {{nullptr, TF_KhwTN20_ProgramRefreshTimers}, {nullptr, nullptr}};

constexpr KHM_MasterTableHeader kEnableTable = {0, KHM_TableFlag_Synchronized, kEnableList};
constexpr KHM_MasterTableHeader kDisableTable = {0, 0, kDisableList};
constexpr KHM_MasterTableHeader kSetPowerStateTable = {0, 0, kSetPowerStateList};
constexpr KHM_MasterTableHeader kPowerDownTable = {0, 0, kPowerDownList};
constexpr KHM_MasterTableHeader kDisplayChangedTable = {0, 0, kDisplayChangedList};

// Paired index for index with kManagerLists, so both arrays must keep the same order and length.
constexpr KHM_RuntimeTable KHM_HwMgr::*kManagerTables[] = {
    &KHM_HwMgr::setupAsicTable,
    &KHM_HwMgr::powerDownAsicTable,
    &KHM_HwMgr::setPowerStateTable,
    &KHM_HwMgr::setPCIeLaneWidthTable,
    &KHM_HwMgr::disableDynamicStateManagementTable,
    &KHM_HwMgr::enableDynamicStateManagementTable,
    &KHM_HwMgr::restrictPerformanceLevelsTable,
    &KHM_HwMgr::displayConfigurationChangedTable,
};
// The setup, PCIe lane-width and restrict-levels slots get the generic table that only returns OK.
constexpr const KHM_MasterTableHeader* kManagerLists[] = {
    &KHM_GenericTable_ReturnOK, &kPowerDownTable, &kSetPowerStateTable, &KHM_GenericTable_ReturnOK,
    &kDisableTable,             &kEnableTable,    &KHM_GenericTable_ReturnOK, &kDisplayChangedTable,
};

constexpr KHM_MasterTableItem kReturnOKList[] = {{nullptr, TF_KHM_ReturnOK}, {nullptr, nullptr}};
constexpr KHM_MasterTableItem kVxcOnList[] = {{nullptr, TF_KhwTN20_VXCClockOn}, {nullptr, nullptr}};
constexpr KHM_MasterTableItem kVxcOffList[] = {{nullptr, TF_KhwTN20_VXCClockOff}, {nullptr, nullptr}};
constexpr KHM_MasterTableItem kGfxOnList[] = {{KHM_CondGFXClockGating, TF_KhwTX10_GFXClockOn}, {nullptr, nullptr}};
constexpr KHM_MasterTableItem kGfxOffList[] = {{KHM_CondGFXClockGating, TF_KhwTX10_GFXClockOff}, {nullptr, nullptr}};

struct GatingTable {
  KHM_MasterTableHeader list;
  const char* releaseFailure;
};
// Indexed by the KhwTN20_ClockGatingTables enum, whose order this array must follow. The QVP and
// IDCT entries only return OK; only VXC and GFX touch hardware.
constexpr GatingTable kGatingTables[KhwTN20_ClockGatingTables] = {
    {{0, 0, kReturnOKList}, "Failed to release 'QVP clock on' table!"},
    {{0, 0, kReturnOKList}, "Failed to release 'QVP clock off' table!"},
    {{0, 0, kReturnOKList}, "Failed to release 'IDCT clock on' table!"},
    {{0, 0, kReturnOKList}, "Failed to release 'IDCT clock off' table!"},
    {{0, 0, kVxcOnList}, "Failed to release 'VXC clock on' table!"},
    {{0, 0, kVxcOffList}, "Failed to release 'VXC clock off' table!"},
    {{0, 0, kGfxOnList}, "Failed to release 'GFX clock on' table!"},
    {{0, 0, kGfxOffList}, "Failed to release 'GFX clock off' table!"},
};

// The clock-on table of each block (0 GFX, 1 QVP, 2 VXC, 3 IDCT); the
// clock-off table follows it.
constexpr uint32_t kBlockTables[] = {KhwTN20_GfxClockOn, KhwTN20_QvpClockOn, KhwTN20_VxcClockOn, KhwTN20_IdctClockOn};

KhwTN20PrivateData* Private(KHM_HwMgr* hwMgr) { return KhwTN20_Private(hwMgr); }

void WriteField(KHM_HwMgr* hwMgr, uint32_t index, uint32_t shift, uint32_t width, uint32_t value) {
  KhwTX10_WriteRegisterField(hwMgr, index, shift, width, value);
}
void SetBit(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bit) { WriteField(hwMgr, index, bit, 1, 1); }
void ClearBit(KHM_HwMgr* hwMgr, uint32_t index, uint32_t bit) { WriteField(hwMgr, index, bit, 1, 0); }

// Reports a null input through Check and returns null then, so each caller tests the result before
// dereferencing.
const KHM_PowerStateChange* Change(const void* input) {
  Check(input != nullptr, "(NULL != pInput)", kInvalidParameter);
  return static_cast<const KHM_PowerStateChange*>(input);
}

// Level 1 gives the low voltage; levels 0 and 2, and any other value, give the high voltage.
uint32_t VddcLevelToVoltage(const KhwTN20PrivateData* d, uint32_t level) {
  return level == 1 ? d->nbVoltageLow : d->nbVoltageHigh;
}

}  // namespace

extern "C" {

// Stops at the first failure and returns it; slots constructed before that point stay constructed.
KT_Result KhwTN20_ConstructRuntimeTables(KHM_HwMgr* hwMgr) {
  for (size_t i = 0; i < sizeof kManagerTables / sizeof kManagerTables[0]; ++i) {
    const KT_Result result = KHM_ConstructTable(hwMgr, kManagerLists[i], &(hwMgr->*kManagerTables[i]));
    if (result != KT_Result_OK) return result;
  }
  return KT_Result_OK;
}

// A block outside 0–3 is ignored with OK. gate == 1 picks the clock-off table that follows the
// block's clock-on table: block 2 (VXC) with gate 1 gives KhwTN20_VxcClockOn + 1, which is
// KhwTN20_VxcClockOff. Any other gate value picks the clock-on table.
KT_Result KhwTN20_SetAsicBlockGating(KHM_HwMgr* hwMgr, uint32_t block, uint32_t gate) {
  if (block >= sizeof kBlockTables / sizeof kBlockTables[0]) return KT_Result_OK;
  const uint32_t table = kBlockTables[block] + (gate == 1 ? 1 : 0);
  return KHM_DispatchTable(hwMgr, &Private(hwMgr)->clockGating[table], nullptr, nullptr);
}

// Like the manager tables, stops at the first construction failure.
KT_Result KhwTN20_ClockGating_Initialize(KHM_HwMgr* hwMgr) {
  for (uint32_t i = 0; i < KhwTN20_ClockGatingTables; ++i) {
    const KT_Result result = KHM_ConstructTable(hwMgr, &kGatingTables[i].list, &Private(hwMgr)->clockGating[i]);
    if (result != KT_Result_OK) return result;
  }
  return KT_Result_OK;
}

// Destroys every table even after a failure, warns with that table's message, and returns only the
// first failing result.
KT_Result KhwTN20_ClockGating_Uninitialize(KHM_HwMgr* hwMgr) {
  KT_Result first = KT_Result_OK;
  for (uint32_t i = 0; i < KhwTN20_ClockGatingTables; ++i) {
    const KT_Result result = KHM_DestroyTable(hwMgr, &Private(hwMgr)->clockGating[i]);
    if (!kt::Warn(result == KT_Result_OK, "(KT_Result_OK == result)", kGatingTables[i].releaseFailure) &&
        first == KT_Result_OK) {
      first = result;
    }
  }
  return first;
}

// False for hardware revisions 0x11 and 1, so only other revisions clear C20 bits 20–31 on enable.
uint8_t KhwTN20_CondNotRevision1(KHM_HwMgr* hwMgr) { return hwMgr->hwRevision != 0x11 && hwMgr->hwRevision != 1; }
uint8_t KhwTN20_CondVoltageSwitching(KHM_HwMgr* hwMgr) { return Private(hwMgr)->voltageSwitching != 0; }
uint8_t KhwTN20_CondVoltageSwitchingNotSpecial(KHM_HwMgr* hwMgr) {
  return Private(hwMgr)->voltageSwitching != 0 && KhwTN20_IsSpecialDeviceId(hwMgr) == 0;
}
// The driver programs the link only when both this flag and updateHTLink are set.
uint8_t KhwTN20_CondDriverProgramsHTLink(KHM_HwMgr* hwMgr) {
  return Private(hwMgr)->driverProgramsHTLink != 0 && Private(hwMgr)->updateHTLink != 0;
}
uint8_t KhwTN20_CondMemoryClockSwitching(KHM_HwMgr* hwMgr) { return Private(hwMgr)->memoryClockSwitching != 0; }
uint8_t KhwTN20_CondUpdateHTLink(KHM_HwMgr* hwMgr) { return Private(hwMgr)->updateHTLink != 0; }

KT_Result TF_KhwTN20_ClearRegC20Bits20_31(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // The 0xFFFFF mask keeps bits 0–19 and zeroes bits 20–31.
  KHM_WriteRegister(hwMgr, kRegC20, KHM_ReadRegister(hwMgr, kRegC20) & 0xFFFFF);
  return KT_Result_OK;
}

// Here the input is a power state itself, not a power-state change as in TF_KhwTN20_InitDPMState.
KT_Result TF_KhwTN20_InitializeDPMParameters(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  if (!Check(input != nullptr, "(NULL != pInput)", kInvalidParameter)) return KT_Result_Failed;
  KhwTX10_WriteDPMParameters(hwMgr, &kDpmDefaults);
  KhwTN20_InitializeDPMPowerState(hwMgr, cast_const_KhwTN20PowerState(input));
  KhwTX10_WriteDPMProfiles(hwMgr, &kDpmDefaults);
  KhwTX10_WriteCgFreqTranVoting(hwMgr, Private(hwMgr)->tuning.freqTranVoting);
  return KT_Result_OK;
}

// Writes the same two tuning values that TF_KhwTN20_VXCClockOff restores; the disable path writes
// 0xFFFFFFFF and 0 instead.
KT_Result TF_KhwTN20_EnableDynamicClockGating(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTN20_WriteNBFunction3Dword24Bit9(hwMgr, 1);
  KhwTN20_WriteNBIndexedRegister0CBits1_2(hwMgr->pKECI, 1);
  KHM_WriteRegister(hwMgr, kRegC33, Private(hwMgr)->tuning.cgClkGating);
  KHM_WriteRegister(hwMgr, kRegC21, Private(hwMgr)->tuning.cgIntGfxMisc2);
  return KhwTX10_GFXActivity_SetupInterrupts(hwMgr, &Private(hwMgr)->gfxActivity);
}

// Sets bit 0 in the engine, memory and general power-management controls and waits for vertical
// blank with kBothDisplays. It then pulses SPLL bit 25 twice, waiting on bit 29 after each edge,
// and clears only the engine-clock bit 0 at the end.
KT_Result TF_KhwTN20_StartDPM(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_SetSclkPwrmgtCntlBit0(hwMgr);
  KhwTX10_SetMclkPwrmgtCntlBit0(hwMgr);
  KhwTX10_SetGeneralPwrmgtBit0(hwMgr);
  KhwTX10_DisplayBlock_WaitForVBlank(hwMgr, kBothDisplays);
  for (int i = 0; i < 2; ++i) {
    KhwTX10_SetCgSpllFuncCntlBit25(hwMgr);
    KhwTX10_WaitForCgSpllFuncCntlBit29(hwMgr);
    KhwTX10_ClearCgSpllFuncCntlBit25(hwMgr);
    KhwTX10_WaitForCgSpllFuncCntlBit29(hwMgr);
  }
  KhwTX10_ClearSclkPwrmgtCntlBit0(hwMgr);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_ProgramSlowClockFeedbackDivider(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Bit 12 is set before the divider is written into bits 0–11.
  SetBit(hwMgr, kRegC2B, 12);
  WriteField(hwMgr, kRegC2B, 0, 12, Private(hwMgr)->tuning.slowClockFeedbackDiv);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_InitFeedbackDividerRange(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Reads the 8-bit field at bit 5 of the SPLL control and writes it to both ends of the range,
  // C11 bits 12–23 and C12 bits 0–11. These are the same fields that
  // TF_KhwTN20_SetEngineClockScaling later fills with the maximum divider.
  const uint32_t feedback = KhwTX10_ReadRegisterField(hwMgr, mmCG_SPLL_FUNC_CNTL, 5, 8);
  WriteField(hwMgr, kRegC11, 12, 12, feedback);
  WriteField(hwMgr, kRegC12, 0, 12, feedback);
  SetBit(hwMgr, kRegC11, 24);
  return KT_Result_OK;
}

// C17 holds the high voltage (bits 0–11), the control value (12–23), enable bit 24 and the
// polarity flag in bit 25. C18 holds the low/high pair, and C19–C1C take the two up steps and then
// the two down steps.
KT_Result TF_KhwTN20_ProgramVoltageThrottling(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const KhwTN20PrivateData* d = Private(hwMgr);
  const KhwTN20Tuning& t = d->tuning;
  WriteField(hwMgr, kRegC17, 0, 12, d->nbVoltageHigh);
  WriteField(hwMgr, kRegC17, 12, 12, d->nbVoltageControl);
  SetBit(hwMgr, kRegC17, 24);
  WriteField(hwMgr, kRegC17, 25, 1, d->pwmPolarityFlag);
  // Cleared again by TF_KhwTN20_ClearRegC00Bit31 in the disable list.
  SetBit(hwMgr, kRegC00, 31);
  WriteField(hwMgr, kRegC18, 0, 12, d->nbVoltageLow);
  WriteField(hwMgr, kRegC18, 12, 12, d->nbVoltageHigh);
  const uint32_t steps[] = {t.pwmUpStep[0], t.pwmUpStep[1], t.pwmDownStep[0], t.pwmDownStep[1]};
  for (uint32_t i = 0; i < 4; ++i) KHM_WriteRegister(hwMgr, kRegC19 + i, steps[i]);
  WriteField(hwMgr, kRegC23, 0, 12, t.pwmFbDivRange[0]);
  WriteField(hwMgr, kRegC24, 0, 12, t.pwmFbDivRange[1]);
  WriteField(hwMgr, kRegC24, 12, 12, t.pwmFbDivRange[2]);
  WriteField(hwMgr, kRegC25, 0, 12, t.pwmRange[0]);
  WriteField(hwMgr, kRegC25, 12, 12, t.pwmRange[1]);
  WriteField(hwMgr, kRegC26, 0, 12, t.pwmRange[2]);
  WriteField(hwMgr, kRegC26, 12, 12, t.pwmRange[3]);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_RewriteRegC00(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Writes back the value just read, leaving the register contents unchanged.
  KHM_WriteRegister(hwMgr, kRegC00, KHM_ReadRegister(hwMgr, kRegC00));
  return KT_Result_OK;
}

// Read-modify-write of two north-bridge function-3 dwords: bit 0 of 0x33 and bit 31 of 0x12 are
// cleared.
KT_Result TF_KhwTN20_ClearNorthBridgeOptions(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  uint32_t value = 0;
  KhwTN20_ReadNBFunction3Register(hwMgr, kFunction3Dword33, &value);
  value &= ~1u;
  KhwTN20_WriteNBFunction3Register(hwMgr, kFunction3Dword33, &value);
  value = 0;
  KhwTN20_ReadNBFunction3Register(hwMgr, kFunction3Dword12, &value);
  value &= ~(1u << 31);
  KhwTN20_WriteNBFunction3Register(hwMgr, kFunction3Dword12, &value);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_ProgramFbDivTimer(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // The timer fills the 16-bit field at bits 12–27. In C00, bits 25–26 are cleared and the 24-bit
  // field from bit 1 is set to 0xF.
  WriteField(hwMgr, kRegC12, 12, 16, Private(hwMgr)->tuning.fbDivTimerVal);
  WriteField(hwMgr, kRegC00, 25, 2, 0);
  WriteField(hwMgr, kRegC00, 1, 24, 0xF);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_ProgramTrendCoefficients(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const KhwTN20Tuning& t = Private(hwMgr)->tuning;
  // The up and down coefficients occupy the contiguous ranges C06–C0A and C0B–C0F.
  for (uint32_t i = 0; i < 5; ++i) KHM_WriteRegister(hwMgr, kRegC06 + i, t.upTrendCoef[i]);
  for (uint32_t i = 0; i < 5; ++i) KHM_WriteRegister(hwMgr, kRegC0B + i, t.downTrendCoef[i]);
  return KT_Result_OK;
}

// Each period is divided by the refresh rate with truncation and written into the low 24 bits of
// C01–C05. At 60, for example, 30000000/60 gives 500000 and 5000000/60 gives 83333. Because the
// display-changed table runs this too, the values follow refresh-rate changes.
KT_Result TF_KhwTN20_ProgramRefreshTimers(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  constexpr uint32_t kPeriods[] = {30000000, 5000000, 10000000, 30000000, 50000000};
  const uint32_t rate = KhwTN20_GetRefreshRate(hwMgr);
  for (uint32_t i = 0; i < 5; ++i) WriteField(hwMgr, kRegC01 + i, 0, 24, kPeriods[i] / rate);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_ClearRegC00Bits29_30(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  ClearBit(hwMgr, kRegC00, 30);
  ClearBit(hwMgr, kRegC00, 29);
  return KT_Result_OK;
}

// C13–C16 take up[0], up[1], down[0], down[1]; then C11 bits 0–11 are set to 1.
KT_Result TF_KhwTN20_ProgramFeedbackStepRegisters(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const KhwTN20Tuning& t = Private(hwMgr)->tuning;
  const uint32_t steps[] = {t.fbUpStep[0], t.fbUpStep[1], t.fbDownStep[0], t.fbDownStep[1]};
  for (uint32_t i = 0; i < 4; ++i) KHM_WriteRegister(hwMgr, kRegC13 + i, steps[i]);
  WriteField(hwMgr, kRegC11, 0, 12, 1);
  return KT_Result_OK;
}

// Mirror of TF_KhwTN20_EnableDynamicClockGating: both north-bridge bits are cleared and C33/C21
// are set to 0xFFFFFFFF and 0.
KT_Result TF_KhwTN20_DisableDynamicClockGating(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTN20_WriteNBFunction3Dword24Bit9(hwMgr, 0);
  KhwTN20_WriteNBIndexedRegister0CBits1_2(hwMgr->pKECI, 0);
  KHM_WriteRegister(hwMgr, kRegC33, 0xFFFFFFFF);
  KHM_WriteRegister(hwMgr, kRegC21, 0);
  return KhwTX10_GFXActivity_CleanupInterrupts(hwMgr, &Private(hwMgr)->gfxActivity);
}

KT_Result TF_KhwTN20_ClearRegC00Bits27_28(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  WriteField(hwMgr, kRegC00, 27, 2, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_ClearRegC00Bit31(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  ClearBit(hwMgr, kRegC00, 31);
  return KT_Result_OK;
}

// C30 bit 0 is held set around the update, with a short delay on each side. The update writes the
// high voltage into C17 with bit 24 set and clears C23 bit 12, the reverse of the range setup in
// TF_KhwTN20_ProgramVoltageAfterChange.
KT_Result TF_KhwTN20_SetHighVoltage(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  SetBit(hwMgr, kRegC30, 0);
  KECI_Delay(hwMgr->pKECI, 1);
  WriteField(hwMgr, kRegC17, 0, 12, Private(hwMgr)->nbVoltageHigh);
  SetBit(hwMgr, kRegC17, 24);
  ClearBit(hwMgr, kRegC23, 12);
  KECI_Delay(hwMgr->pKECI, 1);
  ClearBit(hwMgr, kRegC30, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_WaitVoltageSettle(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KECI_Sleep(hwMgr->pKECI, kSettleMs);
  return KT_Result_OK;
}

// Gets dividers for the new minimum, the new maximum and the current maximum engine clocks, and
// returns the first lookup failure before any write. Only feedback dividers are programmed; a
// mismatch in reference or post dividers is reported, but execution continues.
KT_Result TF_KhwTN20_SetEngineClockScaling(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = Change(input);
  if (change == nullptr) return KT_Result_Failed;
  const KhwTN20PowerState* next = cast_const_KhwTN20PowerState(change->newState);
  const KhwTN20PowerState* current = cast_const_KhwTN20PowerState(change->currentState);
  KT_QupaCtrl_Dividers minimum{};
  KT_QupaCtrl_Dividers maximum{};
  KT_QupaCtrl_Dividers currentMaximum{};
  KT_Result result = KT_QupaCtrl_GetEngineClockDividers(hwMgr, next->min.engineClock, &minimum);
  if (result == KT_Result_OK) result = KT_QupaCtrl_GetEngineClockDividers(hwMgr, next->max.engineClock, &maximum);
  if (result == KT_Result_OK) {
    result = KT_QupaCtrl_GetEngineClockDividers(hwMgr, current->max.engineClock, &currentMaximum);
  }
  if (result != KT_Result_OK) return result;
  Check(minimum.pllReferenceDivider == maximum.pllReferenceDivider &&
            minimum.pllPostDivider == maximum.pllPostDivider &&
            maximum.pllReferenceDivider == currentMaximum.pllReferenceDivider &&
            maximum.pllPostDivider == currentMaximum.pllPostDivider,
        "(mindividers.pllReferenceDivider == maxdividers.pllReferenceDivider && mindividers.pllPostDivider == "
        "maxdividers.pllPostDivider && maxdividers.pllReferenceDivider == currentmaxdividers.pllReferenceDivider && "
        "maxdividers.pllPostDivider == currentmaxdividers.pllPostDivider)",
        "Wrong PLL parameters initialized!");
  // Inside the C30 bit-0 bracket, both range fields get the maximum divider and C11 bit 24 is set,
  // so the engine runs at the top clock.
  SetBit(hwMgr, kRegC30, 0);
  WriteField(hwMgr, kRegC12, 0, 12, maximum.pllFeedbackDivider);
  WriteField(hwMgr, kRegC11, 12, 12, maximum.pllFeedbackDivider);
  SetBit(hwMgr, kRegC11, 24);
  KECI_Delay(hwMgr->pKECI, 100);
  ClearBit(hwMgr, kRegC30, 0);
  // With min 0x20 and max 0x40, C10 gets (0x40 << 12) | 0x20 = 0x40020 and C11 bit 24 is cleared.
  // When the dividers are equal, bit 24 stays set.
  if (minimum.pllFeedbackDivider < maximum.pllFeedbackDivider) {
    WriteField(hwMgr, kRegC10, 0, 24, (maximum.pllFeedbackDivider << 12) | minimum.pllFeedbackDivider);
    ClearBit(hwMgr, kRegC11, 24);
  }
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_ProgramDisplayActivityBit(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = Change(input);
  if (change == nullptr) return KT_Result_Failed;
  const KhwTN20PowerState* next = cast_const_KhwTN20PowerState(change->newState);
  uint32_t bitmap = 0;
  // Short-circuits: the bitmap is queried only when the new state's engine clocks differ. The bit
  // is set only when controller bit 0 is clear and bit 1 is set, so bitmap 2 sets it and bitmap 3
  // clears it; a failed query clears it.
  const bool set = next->min.engineClock != next->max.engineClock &&
                   KECI_GetActiveDisplayControllerBitmap(hwMgr->pKECI, &bitmap) == KT_Result_OK &&
                   (bitmap & 1) == 0 && (bitmap & 2) != 0;
  WriteField(hwMgr, kRegC20, 9, 1, set ? 1 : 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_SetRegC00Bits27_28(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Sets both bits 27 and 28 (value 3); the disable list clears the same field.
  WriteField(hwMgr, kRegC00, 27, 2, 3);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_SwitchMemoryClock(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  KhwTN20PrivateData* d = Private(hwMgr);
  // Returns OK without dispatching when switching is off or the switch table was never built (null
  // function list). Otherwise the power-state change is passed on as the table's input.
  if (d->memoryClockSwitching == 0 || d->memoryClockSwitchTable.functionList == nullptr) return KT_Result_OK;
  return KHM_DispatchTable(hwMgr, &d->memoryClockSwitchTable, input, nullptr);
}

KT_Result TF_KhwTN20_ProgramVoltageAfterChange(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KHM_PowerStateChange* change = Change(input);
  if (change == nullptr) return KT_Result_Failed;
  const KhwTN20PowerState* next = cast_const_KhwTN20PowerState(change->newState);
  const KhwTN20PrivateData* d = Private(hwMgr);
  // The comparison below uses the mapped register values, not the levels. Levels 2 and 1 give high
  // and low, so when low < high, throttling between them is enabled.
  KECI_Delay(hwMgr->pKECI, 100);
  const uint32_t vMax = VddcLevelToVoltage(d, next->max.vddcLevel);
  const uint32_t vMin = VddcLevelToVoltage(d, next->min.vddcLevel);
  SetBit(hwMgr, kRegC30, 0);
  KECI_Delay(hwMgr->pKECI, 1);
  // When both ends are equal and differ from the high voltage, that value is written as a fixed
  // voltage. When both equal the high voltage, or vMin > vMax, nothing changes and the high
  // voltage written earlier in this list stays.
  if (vMin < vMax) {
    SetBit(hwMgr, kRegC23, 12);
    ClearBit(hwMgr, kRegC17, 24);
  } else if (vMin == vMax && vMax != d->nbVoltageHigh) {
    WriteField(hwMgr, kRegC17, 0, 12, vMax);
    SetBit(hwMgr, kRegC17, 24);
  }
  ClearBit(hwMgr, kRegC30, 0);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_VXCClockOn(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Clears C21 and sets bits 0 and 11 of C33; TF_KhwTN20_VXCClockOff restores both from the
  // tuning.
  KHM_WriteRegister(hwMgr, kRegC21, 0);
  SetBit(hwMgr, kRegC33, 0);
  SetBit(hwMgr, kRegC33, 11);
  return KT_Result_OK;
}

KT_Result TF_KhwTN20_VXCClockOff(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KHM_WriteRegister(hwMgr, kRegC33, Private(hwMgr)->tuning.cgClkGating);
  KHM_WriteRegister(hwMgr, kRegC21, Private(hwMgr)->tuning.cgIntGfxMisc2);
  return KT_Result_OK;
}

// Unlike TF_KhwTN20_InitializeDPMParameters, the input is a power-state change, and its new state
// is used.
KT_Result TF_KhwTN20_InitDPMState(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  if (!Check(input != nullptr, "(NULL != pInput)", kInvalidParameter)) return KT_Result_Failed;
  const auto* change = static_cast<const KHM_PowerStateChange*>(input);
  return KhwTN20_InitializeDPMPowerState(hwMgr, cast_const_KhwTN20PowerState(change->newState));
}

// The DPM engine step comes from the minimum level's engine clock. If that write fails, the
// memory-clock bit and the voltage GPIO enable are left untouched.
KT_Result KhwTN20_InitializeDPMPowerState(KHM_HwMgr* hwMgr, const KhwTN20PowerState* state) {
  const KT_Result result = KhwTX10_WriteDPMEngineStep(hwMgr, state->min.engineClock);
  if (result != KT_Result_OK) return result;
  KhwTX10_SetMclkPwrmgtCntlBit0(hwMgr);
  KhwTX10_WriteVoltageGPIOEnable(hwMgr, 0);
  return KT_Result_OK;
}

}  // extern "C"
