/*
 * Loads the registry-tuned parameters of the chip's activity logic into the private record and
 * provides the table functions that write them to registers. KhwTX1x_ReadTuningParameters and
 * KhwTX1x_ReadASPMParameters fill the record, and KhwTX1x_InitThresholds derives the raising and
 * lowering percentages from the stepping block's engine clocks. The TF_ functions then read those
 * fields, so the reads must come before the tables that use them run.
 * TF_KhwTX1x_ProgramBusySampling also stores the sampling period that TF_KhwTX1x_ProgramThresholds
 * scales by, so it must run first. Event sources are kept as a bitmask in dpmEventSources, and
 * block gating dispatches the private record's per-block on and off tables.
 */
#include "power/backends/tx1x/KhwTX1xTuning.h"

#include "power/core/KECI.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_PCIeLanes.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/readers/KT_Tables.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/backends/tx10/KhwTX10Helpers.h"
#include "power/backends/tx1x/KhwTX1xState.h"

namespace {

using kt::Check;

// Used for either response time when the table lookup fails or reports 0.
constexpr uint32_t kDefaultResponseTime = 1000;
// Divider-plus-one taken when a clock-divider query fails.
constexpr uint32_t kDefaultReferenceDividerPlus1 = 4;
// Number of trend filter taps; it also fixes the byte size that a registry coefficient array must
// have.
constexpr uint32_t kTrendTaps = 15;
// Default taps are 36 followed by fourteen 34s, which sum to 36 + 14 * 34 = 512.
constexpr uint32_t kFirstTapCoefficient = 36;
constexpr uint32_t kOtherTapCoefficient = 34;
// Default activity sampling interval in microseconds, the unit KhwTX1x_CalculateValueAndUnit
// expects.
constexpr uint32_t kDefaultSamplingInterval = 10000;
// Written into the L1 inactivity field by TF_KhwTX1x_EnablePLLOffInL1, replacing the registry
// value that TF_KhwTX1x_ProgramASPML1 wrote just before it.
constexpr uint32_t kPllOffInL1Inactivity = 6;
// Set to 0 when any GFX clock gating condition holds, and to 1 otherwise.
constexpr uint32_t kGfxClockGatingDisabledBit = 3;

struct TuningKey {
  const char* name;
  uint32_t defaultValue;
};

// The keys of the tuning array, in the order they are read.
constexpr TuningKey kTuningKeys[KhwTX1xTuning_Count] = {
    {"KT_TX10RaisingLowPercentage", 25},
    {"KT_TX10RaisingMediumPercentage", 65},
    {"KT_TX10LoweringHighPercentage", 40},
    {"KT_TX10LoweringMediumPercentage", 15},
    {"KT_TX10GfxIdleThreshold", 512},
    {"KT_TX10TrendDetection", 0},
    {"KT_TX10VotingRightsClients", 0xC003},
    {"KT_TX10ThermalProtectUnit", 0},
    {"KT_TX10ThermalProtectCounter", 512},
    {"KT_TX10StaticScreenThresholdUnit", 0},
    {"KT_TX10StaticScreenThreshold", 200},
    {"KT_TX10FreqChangeTimeoutUnit", 0},
    {"KT_TX10FreqChangeTimeout", 1024},
    {"KT_TX10CTXCGTT3DRampPulseHiCount", 32},
    {"KT_TX10CTXCGTT3DRampStepDelayCount", 64},
    {"KT_TX10VDDC3DRampPulseHiCount", 256},
    {"KT_TX10VDDC3DRampStepDelayCount", 7},
    {"KT_TX10VDDC3DRampStepUnit", 0},
    {"KT_TX10VoltageResponseDelay", 0},  // default: the table's response time
    {"KT_TX10BackbiasResponseDelay", 0},
    {"KT_TX10VoltageResponseUnit", 3},
};

// Starts from the default so that the default is what comes back if the registry read leaves the
// value untouched.
uint32_t ReadKey(KHM_HwMgr* hwMgr, const char* key, uint32_t defaultValue) {
  uint32_t value = defaultValue;
  KECI_ReadRegistry(hwMgr->pKECI, key, &value, defaultValue);
  return value;
}

// A divider of 3 gives 4. Any failed query gives kDefaultReferenceDividerPlus1, whatever the
// dividers hold.
uint32_t ReferenceDividerPlus1(KT_Result result, const KT_QupaCtrl_Dividers& dividers) {
  return result == KT_Result_OK ? dividers.pllReferenceDivider + 1 : kDefaultReferenceDividerPlus1;
}

// The registry data is kept only when the read succeeds and returns exactly 15 * 4 = 60 bytes. A
// failed or short read is fully overwritten with the defaults.
void ReadTrendCoefficients(KHM_HwMgr* hwMgr, const char* key, uint32_t (&coefficients)[kTrendTaps]) {
  uint32_t size = sizeof coefficients;
  if (KECI_ReadRegistryBytes(hwMgr->pKECI, key, coefficients, &size) == KT_Result_OK && size == sizeof coefficients) {
    return;
  }
  coefficients[0] = kFirstTapCoefficient;
  for (uint32_t tap = 1; tap < kTrendTaps; ++tap) coefficients[tap] = kOtherTapCoefficient;
}

// Check reports a unit above 15 and the unit is then taken as 15, so 4^unit stays at most 2^30.
uint32_t ClampUnit(uint32_t unit) {
  constexpr uint32_t kLargest = KhwTX1x_LargestUnit;
  return Check(unit <= kLargest, "(unit < 16)", "Unit is too large to handle.") ? unit : kLargest;
}

// The arithmetic of the threshold derivation wraps like 32-bit signed C.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// index is one of the KhwTX1xTuning_ values, in registry order.
uint32_t Tuning(KHM_HwMgr* hwMgr, uint32_t index) { return KhwTX1x_Private(hwMgr)->tuning[index]; }

// Port registers are reached indirectly through mmPCIE_PORT_INDEX.
void WritePortRegister(KHM_HwMgr* hwMgr, uint32_t index, uint32_t value) {
  KHM_WriteIndirectRegister(hwMgr, mmPCIE_PORT_INDEX, index, value);
}
uint32_t ReadPortRegister(KHM_HwMgr* hwMgr, uint32_t index) {
  return KHM_ReadIndirectRegister(hwMgr, mmPCIE_PORT_INDEX, index);
}

// Bits of field above width are masked off. For example, value 0xFFFF with shift 8, width 4 and
// field 3 gives mask 0xF00 and result 0xF3FF.
uint32_t WithField(uint32_t value, uint32_t shift, uint32_t width, uint32_t field) {
  const uint32_t mask = ((1u << width) - 1) << shift;
  return (value & ~mask) | ((field << shift) & mask);
}

// Entries run in order and the list ends at the null pair; a null condition means the entry always
// runs. PLL-off comes after L1 and overwrites L1's inactivity field with 6.
const KHM_MasterTableItem kSetupList[] = {
    {nullptr, TF_KhwTX10_SetGeneralPwrmgtBit1},
    {KHM_CondCap10, TF_KhwTX1x_ProgramASPML0s},
    {KHM_CondCap11, TF_KhwTX1x_ProgramASPML1},
    {KHM_CondCap11And36, TF_KhwTX1x_EnablePLLOffInL1},
    {nullptr, nullptr},
};

// One-entry lists, each guarded by the clock gating condition of its block.
const KHM_MasterTableItem kQVPClockOn[] = {{KHM_CondMMClockGating, TF_KhwTX1x_QVPClockOn}, {nullptr, nullptr}};
const KHM_MasterTableItem kQVPClockOff[] = {{KHM_CondMMClockGating, TF_KhwTX1x_QVPClockOff}, {nullptr, nullptr}};
const KHM_MasterTableItem kIDCTClockOn[] = {{KHM_CondMMClockGating, TF_KhwTX1x_IDCTClockOn}, {nullptr, nullptr}};
const KHM_MasterTableItem kIDCTClockOff[] = {{KHM_CondMMClockGating, TF_KhwTX1x_IDCTClockOff}, {nullptr, nullptr}};
const KHM_MasterTableItem kVXCClockOn[] = {{KHM_CondMMClockGating, TF_KhwTX1x_VXCClockOn}, {nullptr, nullptr}};
const KHM_MasterTableItem kVXCClockOff[] = {{KHM_CondMMClockGating, TF_KhwTX1x_VXCClockOff}, {nullptr, nullptr}};
const KHM_MasterTableItem kGFXClockOn[] = {{KHM_CondGFXClockGating, TF_KhwTX10_GFXClockOn}, {nullptr, nullptr}};
const KHM_MasterTableItem kGFXClockOff[] = {{KHM_CondGFXClockGating, TF_KhwTX10_GFXClockOff}, {nullptr, nullptr}};

// Clock-on and clock-off table of each block.
constexpr uint32_t kBlockTables[][2] = {
    {KhwTX1x_GFXClockOnTable, KhwTX1x_GFXClockOffTable},
    {KhwTX1x_QVPClockOnTable, KhwTX1x_QVPClockOffTable},
    {KhwTX1x_VXCClockOnTable, KhwTX1x_VXCClockOffTable},
    {KhwTX1x_IDCTClockOnTable, KhwTX1x_IDCTClockOffTable},
};

}  // namespace

extern "C" {

const KHM_MasterTableHeader KhwTX1x_SetupAsicMasterTable = {0, 0, kSetupList};
// The order must match the KhwTX1x_ table enum (QVP, IDCT, VXC, GFX, each as on then off), because
// kBlockTables picks the tables by those indexes.
const KHM_MasterTableHeader KhwTX1x_BlockGatingMasterTables[KhwTX1x_BlockGatingTables] = {
    {0, 0, kQVPClockOn}, {0, 0, kQVPClockOff}, {0, 0, kIDCTClockOn}, {0, 0, kIDCTClockOff},
    {0, 0, kVXCClockOn}, {0, 0, kVXCClockOff}, {0, 0, kGFXClockOn},  {0, 0, kGFXClockOff},
};

// Always returns KT_Result_OK. Every missing key or failed query falls back to a default.
KT_Result KhwTX1x_ReadTuningParameters(KHM_HwMgr* hwMgr) {
  KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  uint32_t voltageResponse = 0;
  uint32_t backBiasResponse = 0;
  // A failed lookup zeroes both times, so the 1000 fallback below applies to each.
  if (KT_Tables_GetResponseTimes(hwMgr, &voltageResponse, &backBiasResponse) != KT_Result_OK) {
    voltageResponse = 0;
    backBiasResponse = 0;
  }
  if (voltageResponse == 0) voltageResponse = kDefaultResponseTime;
  if (backBiasResponse == 0) backBiasResponse = kDefaultResponseTime;

  // Not part of the tuning array; InitThresholds uses it as the hysteresis.
  data->activityHysteresis = ReadKey(hwMgr, "KT_TX10ActivityHysteresis", 5);
  for (uint32_t i = 0; i < KhwTX1xTuning_Count; ++i) {
    uint32_t defaultValue = kTuningKeys[i].defaultValue;
    // The two delay keys default to the table's response times rather than to kTuningKeys.
    if (i == KhwTX1xTuning_VoltageResponseDelay) defaultValue = voltageResponse;
    if (i == KhwTX1xTuning_BackbiasResponseDelay) defaultValue = backBiasResponse;
    data->tuning[i] = ReadKey(hwMgr, kTuningKeys[i].name, defaultValue);
  }
  data->spllStepTime = ReadKey(hwMgr, "KT_TX10SPLLStepTime", 4096);
  data->spllStepUnit = ReadKey(hwMgr, "KT_TX10SPLLStepUnit", 3);
  data->mpllLockTime = ReadKey(hwMgr, "KT_TX10MPLLLockTime", 100);
  data->mpllResetTime = ReadKey(hwMgr, "KT_TX10MPLLResetTime", 150);
  data->vcoStepPercent = ReadKey(hwMgr, "KT_TX10VcoStepPercent", 20);
  data->endingVcoStepPercent = ReadKey(hwMgr, "KT_TX10EndingVcoStepPercent", 5);

  KT_QupaCtrl_Dividers dividers{};
  // Queries divider set 0 for the engine clock and, below, for the memory clock.
  KT_Result result = KT_QupaCtrl_GetEngineClockDividers(hwMgr, 0, &dividers);
  data->engineReferenceDividerPlus1 = ReferenceDividerPlus1(result, dividers);
  data->referenceClock = KT_QupaCtrl_GetReferenceClock(hwMgr);
  // With the defaults of step time 4096, divider-plus-one 4 and unit 3, this gives ceil(16384 /
  // 64) = 256.
  data->spllStepTimeInUnits =
      KhwTX1x_ScaleToUnit(hwMgr, data->spllStepTime * data->engineReferenceDividerPlus1, data->spllStepUnit);
  dividers = {};
  result = KT_QupaCtrl_GetMemoryClockDividers(hwMgr, 0, &dividers);
  data->memoryReferenceDividerPlus1 = ReferenceDividerPlus1(result, dividers);

  ReadTrendCoefficients(hwMgr, "KT_TX10UpTrendCoef", data->upTrendCoefficients);
  ReadTrendCoefficients(hwMgr, "KT_TX10DownTrendCoef", data->downTrendCoefficients);
  return KT_Result_OK;
}

// Always returns KT_Result_OK; the inactivity defaults are 3 for L0s and 4 for L1.
KT_Result KhwTX1x_ReadASPMParameters(KHM_HwMgr* hwMgr) {
  KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  data->aspmL0sInactivity = ReadKey(hwMgr, "KT_ASPML0sInactivity", 3);
  data->aspmL1Inactivity = ReadKey(hwMgr, "KT_ASPML1Inactivity", 4);
  return KT_Result_OK;
}

// Returns 4^unit as a shift. Unit 3 gives 64, and any unit above 15 gives 2^30.
uint64_t KhwTX1x_ClocksPerUnit(KHM_HwMgr*, uint32_t unit) { return uint64_t{1} << (2 * ClampUnit(unit)); }

// Sums in 64 bits because the divisor is 64-bit. For example, 100 in unit 3 is (100 + 63) / 64 =
// 2.
uint32_t KhwTX1x_ScaleToUnit(KHM_HwMgr* hwMgr, uint32_t value, uint32_t unit) {
  const uint64_t divisor = KhwTX1x_ClocksPerUnit(hwMgr, unit);
  return static_cast<uint32_t>((value + divisor - 1) / divisor);
}

// The reference clock is in 10 kHz steps, so dividing it by 100 gives ticks per microsecond. With
// a reference clock of 2700, 1000 us in unit 3 is ceil(27000 / 64) = 422.
uint32_t KhwTX1x_MicrosecondsToReferenceTicks(KHM_HwMgr* hwMgr, uint32_t microseconds, uint32_t unit) {
  return KhwTX1x_ScaleToUnit(hwMgr, microseconds * (KhwTX1x_Private(hwMgr)->referenceClock / 100), unit);
}

void KhwTX1x_CalculateValueAndUnit(uint32_t interval, uint32_t referenceClock, uint32_t shift, uint32_t* period,
                                   uint32_t* unit) {
  // The product is taken in 64 bits before dividing by 100.
  const uint64_t ticks = uint64_t{interval} * referenceClock / 100;
  uint32_t bits = 0;
  // bits is the bit length of the part of ticks that does not fit in shift bits.
  for (uint64_t rest = ticks >> shift; rest != 0; rest >>= 1) ++bits;
  *unit = (bits + 1) >> 1;
  *period = static_cast<uint32_t>(ticks >> (2 * *unit));
}

// Uses a, b as the lower and higher clock, h as hysteresis, l as the lowering and r as the raising
// percentage. For a=100, b=200, h=5, l=15, r=25, the numerator is 3000 - 2000 = 1000 and the
// denominator is 10500. This gives lowering 15 - 15000/10500 = 14 and raising 25 + 75000/10500 =
// 32, since the division truncates. Only the low byte of each result is stored.
void KhwTX1x_CalculateThresholds(int32_t a, int32_t b, int32_t h, int32_t l, int32_t r, uint8_t* loweringOut,
                                 uint8_t* raisingOut) {
  const int32_t numerator = Wrap(int64_t{b} * l + int64_t{a} * Wrap(int64_t{h} - r));
  const int32_t denominator = Wrap(int64_t{a} * Wrap(100 - int64_t{r}) + int64_t{b} * l);
  // On a zero denominator it returns before touching either output.
  if (!Check(denominator != 0, "adjustDenominator != 0", "Threshold adjustment failed.")) return;
  const int32_t lowering = Wrap(l - int64_t{Wrap(int64_t{l} * numerator)} / denominator);
  const int32_t raising = Wrap(r + int64_t{Wrap(Wrap(100 - int64_t{r}) * int64_t{numerator})} / denominator);
  *loweringOut = static_cast<uint8_t>(lowering);
  *raisingOut = static_cast<uint8_t>(raising);
}

// Works on three levels. Pair 0-1 uses LoweringMedium and RaisingLow and fills lowering[1] and
// raising[0]. Pair 1-2 uses LoweringHigh and RaisingMedium and fills lowering[2] and raising[1].
// Returns KT_Result_OK even when a zero clock makes it skip everything.
KT_Result KhwTX1x_InitThresholds(KHM_HwMgr* hwMgr) {
  KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  KhwTX1xStepping& stepping = data->stepping;
  const uint32_t* clocks = stepping.engineClocks;
  if (!Check(clocks[0] != 0 && clocks[1] != 0 && clocks[2] != 0, "(0 != engineClock)",
             "Engine clock is zero: thresholds are left as they are.")) {
    return KT_Result_OK;
  }
  // The ends are fixed: the lowest level can't lower and the highest can't raise.
  stepping.loweringThresholds[0] = 0;
  stepping.raisingThresholds[2] = 100;
  const auto h = static_cast<int32_t>(data->activityHysteresis);
  KhwTX1x_CalculateThresholds(static_cast<int32_t>(clocks[0]), static_cast<int32_t>(clocks[1]), h,
                              static_cast<int32_t>(data->tuning[KhwTX1xTuning_LoweringMediumPercentage]),
                              static_cast<int32_t>(data->tuning[KhwTX1xTuning_RaisingLowPercentage]),
                              &stepping.loweringThresholds[1], &stepping.raisingThresholds[0]);
  KhwTX1x_CalculateThresholds(static_cast<int32_t>(clocks[1]), static_cast<int32_t>(clocks[2]), h,
                              static_cast<int32_t>(data->tuning[KhwTX1xTuning_LoweringHighPercentage]),
                              static_cast<int32_t>(data->tuning[KhwTX1xTuning_RaisingMediumPercentage]),
                              &stepping.loweringThresholds[2], &stepping.raisingThresholds[1]);
  return KT_Result_OK;
}

// Maps mask 1 to code 2, mask 2 to code 1 and mask 3 to code 4. Mask 0 takes the bit-3 path
// instead of writing a code. Any other mask is reported and then handled like 0.
void KhwTX1x_SetDPMEventSources(KHM_HwMgr* hwMgr, uint32_t mask) {
  uint32_t code = 0;
  switch (mask) {
    case 0:
      break;
    case 1:
      code = 2;
      break;
    case 2:
      code = 1;
      break;
    case 3:
      code = 4;
      break;
    default:
      Check(false, "0", "Unknown throttling event sources.");
      break;
  }
  if (code == 0) {
    KhwTX10_SetGeneralPwrmgtBit3(hwMgr);
    return;
  }
  // The code goes into bits 0-2 of mmCG_THERMAL_CTRL before the gating bit is written.
  KhwTX10_WriteRegisterField(hwMgr, mmCG_THERMAL_CTRL, 0, 3, code);
  KhwTX10_WriteRegisterField(hwMgr, mmGENERAL_PWRMGT, kGfxClockGatingDisabledBit, 1,
                             KHM_CondGFXClockGatingAny(hwMgr) != 0 ? 0 : 1);
}

// The source is masked to 0-31. Hardware is rewritten only when the mask changes, so a repeated
// enable does nothing; for example, enabling source 1 with mask 1 gives mask 3 and code 4.
KT_Result KhwTX1x_EnableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source) {
  KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  const uint32_t bit = 1u << (source & 31);
  if ((data->dpmEventSources & bit) == 0) {
    data->dpmEventSources |= bit;
    KhwTX1x_SetDPMEventSources(hwMgr, data->dpmEventSources);
  }
  return KT_Result_OK;
}

// Mirrors the enable: the register is written only when the bit was set.
KT_Result KhwTX1x_DisableDPMEventSource(KHM_HwMgr* hwMgr, uint32_t source) {
  KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  const uint32_t bit = 1u << (source & 31);
  if ((data->dpmEventSources & bit) != 0) {
    data->dpmEventSources &= ~bit;
    KhwTX1x_SetDPMEventSources(hwMgr, data->dpmEventSources);
  }
  return KT_Result_OK;
}

KT_Result KhwTX1x_EnableDPMEventSource0(KHM_HwMgr* hwMgr) { return KhwTX1x_EnableDPMEventSource(hwMgr, 0); }
KT_Result KhwTX1x_DisableDPMEventSource0(KHM_HwMgr* hwMgr) { return KhwTX1x_DisableDPMEventSource(hwMgr, 0); }

// Rows of kBlockTables follow the block enum (GFX, QVP, VXC, IDCT). A block out of range returns
// KT_Result_OK without dispatching. gate 1 picks the off table and any other value the on table.
KT_Result KhwTX1x_SetAsicBlockGating(KHM_HwMgr* hwMgr, uint32_t block, uint32_t gate) {
  if (block >= sizeof kBlockTables / sizeof kBlockTables[0]) return KT_Result_OK;
  const uint32_t table = kBlockTables[block][gate == 1 ? 1 : 0];
  return KHM_DispatchTable(hwMgr, &KhwTX1x_Private(hwMgr)->blockGating[table], nullptr, nullptr);
}

// Returns 1 for any state and block; the state is only passed to cast_const_KhwTX1xPowerState.
uint8_t KhwTX1x_IsSafeForAsicBlock(KHM_HwMgr*, const void* state, uint32_t) {
  cast_const_KhwTX1xPowerState(state);
  return 1;
}

KT_Result TF_KhwTX1x_ProgramMPLLTime(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  // Only the lock time is scaled by the memory divider-plus-one, so the defaults give 100 * 4 =
  // 400. The reset time is written as read.
  KhwTX10_WriteMpllTimeBits0_15(hwMgr, data->mpllLockTime * data->memoryReferenceDividerPlus1);
  KhwTX10_WriteMpllTimeBits16_31(hwMgr, data->mpllResetTime);
  return KT_Result_OK;
}

// Reads the interval key each time it runs. It stores the resulting period and unit for
// TF_KhwTX1x_ProgramThresholds, which must therefore run later.
KT_Result TF_KhwTX1x_ProgramBusySampling(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  const uint32_t interval = ReadKey(hwMgr, "KT_ActivitySamplingInterval", kDefaultSamplingInterval);
  // A shift of 16 keeps the period within 16 bits. For example, interval 10000 at 2700 gives
  // 270000 ticks; 270000 >> 16 = 4 has 3 bits, so the unit is 2 and the period is 270000 >> 4 =
  // 16875.
  KhwTX1x_CalculateValueAndUnit(interval, KT_QupaCtrl_GetReferenceClock(hwMgr), 16, &data->busySamplingPeriod,
                                &data->busySamplingUnit);
  KhwTX10_WriteCgBusySamplingParameters(hwMgr, data->busySamplingUnit, data->busySamplingPeriod);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramGfxIdleThreshold(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteCgGfxIdleThresholdsBits0_15(hwMgr, Tuning(hwMgr, KhwTX1xTuning_GfxIdleThreshold));
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramTrendFilter(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  // Writes each of the 15 up/down coefficient pairs by tap index, then the detection mode.
  for (uint32_t tap = 0; tap < kTrendTaps; ++tap) {
    KhwTX10_SetFIRFilterCoefficients(hwMgr, tap, data->upTrendCoefficients[tap], data->downTrendCoefficients[tap]);
  }
  KhwTX10_WriteTrendDetectionMode(hwMgr, data->tuning[KhwTX1xTuning_TrendDetection]);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramThermalProtection(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteThermalProtectCounterBits23_27(hwMgr, Tuning(hwMgr, KhwTX1xTuning_ThermalProtectUnit));
  KhwTX10_WriteThermalProtectCounterBits0_22(hwMgr, Tuning(hwMgr, KhwTX1xTuning_ThermalProtectCounter));
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramStaticScreen(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteCgStaticScreenParameterBits16_19(hwMgr, Tuning(hwMgr, KhwTX1xTuning_StaticScreenThresholdUnit));
  KhwTX10_WriteCgStaticScreenParameterBits0_15(hwMgr, Tuning(hwMgr, KhwTX1xTuning_StaticScreenThreshold));
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramFreqChangeTimeout(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteFreqChangeTimeoutBits16_20(hwMgr, Tuning(hwMgr, KhwTX1xTuning_FreqChangeTimeoutUnit));
  KhwTX10_WriteFreqChangeTimeoutBits0_15(hwMgr, Tuning(hwMgr, KhwTX1xTuning_FreqChangeTimeout));
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramRamps(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteCgVddc3dOnOffRampBits23_26(hwMgr, Tuning(hwMgr, KhwTX1xTuning_VddcRampStepUnit));
  KhwTX10_WriteCgVddc3dOnOffRampBits0_8(hwMgr, Tuning(hwMgr, KhwTX1xTuning_VddcRampPulseHiCount));
  KhwTX10_WriteCgVddc3dOnOffRampBits9_22(hwMgr, Tuning(hwMgr, KhwTX1xTuning_VddcRampStepDelayCount));
  KhwTX10_WriteCgCtxCgtt3dRampBits0_8(hwMgr, Tuning(hwMgr, KhwTX1xTuning_CtxRampPulseHiCount));
  KhwTX10_WriteCgCtxCgtt3dRampBits9_22(hwMgr, Tuning(hwMgr, KhwTX1xTuning_CtxRampStepDelayCount));
  return KT_Result_OK;
}

// The registry unit (default 3) is written first, and both delays are converted to ticks in that
// same unit.
KT_Result TF_KhwTX1x_ProgramVoltageResponseTime(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const uint32_t unit = Tuning(hwMgr, KhwTX1xTuning_VoltageResponseUnit);
  KhwTX10_WriteVidResponseTimeBits13_15(hwMgr, unit);
  KhwTX10_WriteVidResponseTimeBits0_12(
      hwMgr, KhwTX1x_MicrosecondsToReferenceTicks(hwMgr, Tuning(hwMgr, KhwTX1xTuning_VoltageResponseDelay), unit));
  const uint32_t backBias =
      KhwTX1x_MicrosecondsToReferenceTicks(hwMgr, Tuning(hwMgr, KhwTX1xTuning_BackbiasResponseDelay), unit);
  // Bits 24-31 take the back-bias ticks divided by 32 and rounded up, so 422 ticks become 14.
  KhwTX10_WriteRegisterField(hwMgr, mmVID_RESPONSE_TIME, 24, 8, (backBias + 31) >> 5);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramSPLLStepUnit(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteVidResponseTimeBits16_18(hwMgr, KhwTX1x_Private(hwMgr)->spllStepUnit);
  // Sets bit 5 of mmSPLL_CNTL_MODE after writing the step unit.
  KhwTX10_WriteRegisterField(hwMgr, mmSPLL_CNTL_MODE, 5, 1, 1);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramThresholds(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  const KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  const KhwTX1xStepping& stepping = data->stepping;
  const uint32_t period = data->busySamplingPeriod;
  // Each percentage is multiplied by the sampling period and then divided by 200. For example,
  // raising 32 with period 16875 gives 2700. Arguments go in the order raising[0], raising[1],
  // lowering[2], lowering[1].
  KhwTX10_WriteThresholds(hwMgr, stepping.raisingThresholds[0] * period / 200,
                          stepping.raisingThresholds[1] * period / 200, stepping.loweringThresholds[2] * period / 200,
                          stepping.loweringThresholds[1] * period / 200);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramASPML0s(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Read-modify-write that changes only bits 8-11, the L0s inactivity.
  const uint32_t value = ReadPortRegister(hwMgr, ixPCIE_LC_CNTL);
  WritePortRegister(hwMgr, ixPCIE_LC_CNTL, WithField(value, 8, 4, KhwTX1x_Private(hwMgr)->aspmL0sInactivity));
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_ProgramASPML1(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Puts the L1 inactivity in bits 12-15, then clears bits 16 and 24 before writing back.
  uint32_t value = WithField(ReadPortRegister(hwMgr, ixPCIE_LC_CNTL), 12, 4, KhwTX1x_Private(hwMgr)->aspmL1Inactivity);
  value &= ~(1u << 16 | 1u << 24);
  WritePortRegister(hwMgr, ixPCIE_LC_CNTL, value);
  return KT_Result_OK;
}

KT_Result TF_KhwTX1x_EnablePLLOffInL1(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  WritePortRegister(hwMgr, ixPCIE_LC_CNTL,
                    WithField(ReadPortRegister(hwMgr, ixPCIE_LC_CNTL), 12, 4, kPllOffInL1Inactivity));
  // Sets bits 3 and 12 and clears bits 4 and 9 of P_CNTL, which is reached through mmPCIE_INDEX
  // rather than the port index.
  uint32_t value = KHM_ReadIndirectRegister(hwMgr, mmPCIE_INDEX, ixPCIE_P_CNTL);
  value = (value | 1u << 3 | 1u << 12) & ~(1u << 4 | 1u << 9);
  KHM_WriteIndirectRegister(hwMgr, mmPCIE_INDEX, ixPCIE_P_CNTL, value);
  return KT_Result_OK;
}

// QVP and IDCT gating are single bits of mmGENERAL_PWRMGT: bit 12 and bit 13. On writes 1 and off
// writes 0.
KT_Result TF_KhwTX1x_QVPClockOn(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteRegisterField(hwMgr, mmGENERAL_PWRMGT, 12, 1, 1);
  return KT_Result_OK;
}
KT_Result TF_KhwTX1x_QVPClockOff(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteRegisterField(hwMgr, mmGENERAL_PWRMGT, 12, 1, 0);
  return KT_Result_OK;
}
KT_Result TF_KhwTX1x_IDCTClockOn(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteRegisterField(hwMgr, mmGENERAL_PWRMGT, 13, 1, 1);
  return KT_Result_OK;
}
KT_Result TF_KhwTX1x_IDCTClockOff(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteRegisterField(hwMgr, mmGENERAL_PWRMGT, 13, 1, 0);
  return KT_Result_OK;
}
// VXC gating is bit 19 of mmCG_VXCA_CLKS_CNTL_2.
KT_Result TF_KhwTX1x_VXCClockOn(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_VXCA_CLKS_CNTL_2, 19, 1, 1);
  return KT_Result_OK;
}
KT_Result TF_KhwTX1x_VXCClockOff(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX10_WriteRegisterField(hwMgr, mmCG_VXCA_CLKS_CNTL_2, 19, 1, 0);
  return KT_Result_OK;
}

}  // extern "C"
