/*
 * Fills the SMC state table that the TX20 back end uploads. Each power state becomes three 80-byte
 * levels, each holding engine PLL words, memory PLL words, a voltage block, a sampling period and
 * activity thresholds, all written most significant byte first. The PLL words start from register
 * values saved by TF_KhwTX20_SaveClockRegisters (or its TX23 counterpart). The memory words also
 * depend on memoryDQFlag, and the sampling words on TF_KhwTX20_CalculateSamplingPeriods, so those
 * must run before any state is populated. TF_KhwTX20_InitSMCTable uploads the whole table once: a
 * boot state, an ACPI state copied from it, and a driver state copied from the boot state. The
 * set-power-state master table at the end then uploads a new driver state, programs memory timing
 * and asks the SMC to switch to that state.
 */
#include "power/backends/tx20/KhwTX20StateTable.h"

#include <cstring>

#include "power/core/KECI.h"
#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_RegisterField.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx1x/KhwTX1xTuning.h"
#include "power/backends/tx20/KhwTX20Registers.h"
#include "power/backends/tx20/KhwTX20Smc.h"
#include "power/backends/tx20/KhwTX23.h"

namespace {

using kt::Check;
using namespace tx20;

// Levels 0, 1 and 2 get codes 10, 11 and 12. Every level's parameter byte gets kLevelParameter.
constexpr uint8_t kFirstLevelCode = 10;
constexpr uint8_t kLevelParameter = 6;
// These values of hwMgr->thermalControllerType map to table byte 0 as 0xFF (none) and 0
// (internal); any other type gives 1.
constexpr uint32_t kNoThermalController = 0;
constexpr uint32_t kInternalThermalController = 8;
// Capability bit indices passed to KHM_CapEnabled.
constexpr uint32_t kCapDCModeReported = 25;
constexpr uint32_t kCapEngineSpreadSpectrum = 28;
// Written as the boot level's activity-threshold word, in place of a computed ThresholdWord.
constexpr uint32_t kBootThresholds = 0x0000FFFF;
// Shift argument for KhwTX1x_CalculateValueAndUnit when converting the two sampling intervals.
constexpr uint32_t kSamplingShift = 16;

// Engine-block words.
enum : uint32_t { kSpll1, kSpll2, kSpll3, kSpllSS1, kSpllSS2 };
// TX20 memory-block words.
enum : uint32_t { kMpllAD, kMpllAD2, kMpllDQ, kMpllDQ2, kWordA, kWordB };

// Every function below reads the manager's private record through this reference, and some write
// to it.
KhwTX20Private& Data(KHM_HwMgr* hwMgr) { return *KhwTX20_Private(hwMgr); }

// A level starts after the 4-byte state flags, and levels lie 80 bytes apart: level 2 starts at 4
// + 160 = 164 and ends at 244, the state size.
uint8_t* LevelAt(uint8_t* state, uint32_t index) {
  return state + KhwTX20_SmcFirstLevel + index * KhwTX20_SmcLevelSize;
}

// The set-power-state steps receive a KHM_PowerStateChange; only its newState is used.
const KhwTX20PowerState* NewState(const void* input) {
  return cast_const_KhwTX20PowerState(static_cast<const KHM_PowerStateChange*>(input)->newState);
}

// The fields of the PLL words.

// The memory-divider code of a reference divider of 1 to 5.
uint32_t ReferenceDividerCode(uint32_t referenceDivider) {
  // Indexed by referenceDivider - 1, so the divider must be 1 to 5, which
  // KhwTX20_PopulateMCLKValue checks before calling. Example: a divider of 3 gives 17.
  constexpr uint32_t kCodes[] = {0, 16, 17, 20, 21};
  return kCodes[referenceDivider - 1];
}

// One memory PLL word pair from its saved values.
KT_Result MemoryPllWords(KHM_HwMgr* hwMgr, uint32_t memoryClock, const KT_QupaCtrl_DividersExt& dividers,
                         uint32_t saved, uint32_t saved2, const char* feedbackFailure, const char* postFailure,
                         uint32_t* word, uint32_t* word2) {
  // The feedback divider from the BIOS is overwritten with the computed integer part. On failure
  // the function returns before writing, so *word and *word2 keep the caller's values.
  uint32_t integer = dividers.pllFeedbackDivider;
  uint32_t fraction = 0;
  const KT_Result result = KhwTX20_CalculateMemoryFeedbackDivider(
      hwMgr, memoryClock, dividers.pllReferenceDivider, dividers.pllPostDivider, &integer, &fraction);
  if (!Check(result == KT_Result_OK, "KT_Result_OK == result", feedbackFailure)) return result;
  // If encoding fails, the Check only reports it and postCode stays 1. The word keeps saved bits
  // 20-31 and packs the integer into bits 0-6, the reference code into 7-11, the fraction into
  // 12-16 and the post code into 17-19. Example: integer 40, fraction 3, divider 2 (code 16) and
  // post 2 (code 1) give 0x23828. word2 only has bit 29 replaced by resultFlag25.
  uint32_t postCode = 1;
  Check(KhwTX20_EncodePostDivider(dividers.pllPostDivider, &postCode) == KT_Result_OK, "KT_Result_OK == result",
        postFailure);
  *word = (saved & 0xFFF00000u) | (integer & 0x7F) | ReferenceDividerCode(dividers.pllReferenceDivider) << 7 |
          (fraction & 0x1F) << 12 | (postCode & 7) << 17;
  *word2 = (saved2 & ~(1u << 29)) | (dividers.resultFlag25 & 1) << 29;
  return KT_Result_OK;
}

// Word i goes to out + 4i, so 6 words fill 24 bytes.
void PutWords(uint8_t* out, const uint32_t* words, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) KhwTX20_PutBig32(out + 4 * i, words[i]);
}

// C++ division truncates toward zero, so -21000000 / 1800000 gives -11, not -12.
int64_t Quotient(int64_t numerator, int64_t denominator) { return numerator / denominator; }

// Each percentage is cut to its low byte and scaled by count / 200. The lower value goes in the
// high half and the raise value in the low half. Example: lower 20, raise 80 and count 500 give 50
// and 200, so 0x003200C8.
uint32_t ThresholdWord(int64_t lower, int64_t raise, uint32_t count) {
  const uint32_t lowerByte = static_cast<uint8_t>(lower);
  const uint32_t raiseByte = static_cast<uint8_t>(raise);
  return (lowerByte * count / 200) << 16 | ((raiseByte * count / 200) & 0xFFFF);
}

// Levels 1 and 2 become byte copies of level 0, so the boot and ACPI states run the same settings
// at all three levels.
void CopyLevel0(uint8_t* state) {
  std::memcpy(LevelAt(state, 1), LevelAt(state, 0), KhwTX20_SmcLevelSize);
  std::memcpy(LevelAt(state, 2), LevelAt(state, 0), KhwTX20_SmcLevelSize);
}

}  // namespace

extern "C" {

// Writes the 24-byte engine block: control word, word 2, feedback word, two spread words, and the
// clock. Level clocks are in 10 kHz units.
KT_Result KhwTX20_PopulateSCLKValue(KHM_HwMgr* hwMgr, uint32_t engineClock, uint8_t* out) {
  KT_QupaCtrl_DividersExt dividers = {};
  KT_Result result = KT_QupaCtrl_GetEngineClockDividersExt(hwMgr, engineClock, &dividers);
  if (!Check(result == KT_Result_OK, "result == KT_Result_OK", "Error retrieving Engine Clock dividers from VBIOS.")) {
    return result;
  }
  const uint32_t referenceClock = KT_QupaCtrl_GetReferenceClock(hwMgr);
  if (!Check(engineClock != 0 && referenceClock != 0, "((0 != engineClock) && (0 != referenceClock))",
             "Cannot convert a clock of 0 or at a reference clock of 0.")) {
    return KT_Result_Failed;
  }
  const KhwTX20Private& data = Data(hwMgr);
  // The feedback value is engineClock x (refdiv + 1) x post length x 16384 / reference clock.
  // Example: 60000, divider 1 (r = 2), p = 4 and reference clock 2700 give 7864320000 / 2700 =
  // 2912711.
  const uint32_t r = dividers.pllReferenceDivider + 1;
  const uint32_t p = KhwTX20_PostDividerLength(&dividers);
  const uint64_t f = uint64_t{engineClock} * r * p * 16384 / referenceClock;
  // Word 2 gets its bits 0-8 cleared and set to 2, and the feedback word gets bit 28 set. The
  // saved spread words go out unchanged unless spread spectrum applies.
  uint32_t words[6] = {
      KhwTX20_PllControlWord(data.savedEngine[kSpll1], &dividers),
      (data.savedEngine[kSpll2] & ~0x1FFu) | 2,
      KhwTX20_PllFeedbackWord(data.savedEngine[kSpll3], static_cast<uint32_t>(f), 1),
      data.savedEngine[kSpllSS1],
      data.savedEngine[kSpllSS2],
      engineClock,
  };
  KT_QupaCtrl_SSInfo ss = {};
  // The spread assignment is looked up for engineClock x p, not for the output clock.
  if (KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, kCapEngineSpreadSpectrum) != 0 &&
      KT_AsicInternalSS_GetEngineClockSSAssignment(hwMgr, engineClock * p, &ss) == KT_Result_OK) {
    KhwTX20_PllSpreadSpectrumWords(referenceClock, r, f, &ss, &words[kSpllSS1], &words[kSpllSS2]);
  }
  PutWords(out, words, 6);
  return KT_Result_OK;
}

// Computes the feedback divider in eighths: bits above 2 form the integer part and bits 0-2 the
// fraction. Example: clock 50000, no DQ (m = 2), reference divider 2, post divider 2 and reference
// clock 2700 give 1185, so integer 148 and fraction 1. A reference clock of 0 fails and leaves
// both outputs untouched.
KT_Result KhwTX20_CalculateMemoryFeedbackDivider(KHM_HwMgr* hwMgr, uint32_t memoryClock, uint32_t referenceDivider,
                                                 uint32_t postDivider, uint32_t* integer, uint32_t* fraction) {
  const uint32_t referenceClock = KT_QupaCtrl_GetReferenceClock(hwMgr);
  if (referenceClock == 0) return KT_Result_Failed;
  const uint32_t m = Data(hwMgr).memoryDQFlag != 0 ? 4 : 2;
  const uint32_t x = memoryClock * m * referenceDivider * postDivider * 8 / referenceClock;
  *integer = x >> 3;
  *fraction = x & 7;
  return KT_Result_OK;
}

// Accepts 1, 2, 4, 8 or 16 and gives 0 to 4 (8 gives 3). Any other value fails and leaves *code
// untouched.
KT_Result KhwTX20_EncodePostDivider(uint32_t postDivider, uint32_t* code) {
  for (uint32_t i = 0; i <= 4; ++i) {
    if (postDivider == 1u << i) {
      *code = i;
      return KT_Result_OK;
    }
  }
  return KT_Result_Failed;
}

// Writes 7 words (28 bytes) into the 32-byte memory block: the AD pair, the DQ pair, two saved
// words as read, and the clock. Nothing is written on failure, because PutWords runs last.
KT_Result KhwTX20_PopulateMCLKValue(KHM_HwMgr* hwMgr, uint32_t, uint32_t memoryClock, uint8_t* out) {
  KT_QupaCtrl_DividersExt dividers = {};
  const KT_Result result = KT_QupaCtrl_GetMemoryClockDividersExt(hwMgr, memoryClock, &dividers);
  if (!Check(result == KT_Result_OK, "KT_Result_OK == result", "Error retrieving Memory Clock dividers (AD) from VBIOS.")) {
    return result;
  }
  if (!Check(dividers.pllReferenceDivider >= 1 && dividers.pllReferenceDivider <= 5,
             "((dividers.pllReferenceDivider >= 1) && (dividers.pllReferenceDivider <= 5))", "Invalid MPLL RefDiv.")) {
    return KT_Result_Failed;
  }
  const KhwTX20Private& data = Data(hwMgr);
  uint32_t words[7] = {data.savedMemory[kMpllAD], data.savedMemory[kMpllAD2], data.savedMemory[kMpllDQ],
                       data.savedMemory[kMpllDQ2], data.savedMemory[kWordA], data.savedMemory[kWordB], memoryClock};
  KT_Result step = MemoryPllWords(hwMgr, memoryClock, dividers, words[kMpllAD], words[kMpllAD2],
                                  "Fractional Feedback Divider Calculation has failed!",
                                  "Postdivider encoding has failed!", &words[kMpllAD], &words[kMpllAD2]);
  if (step != KT_Result_OK) return step;
  // Without the DQ flag, the saved DQ pair goes out unchanged. With it, the pair is rebuilt from
  // the same dividers as the AD pair.
  if (data.memoryDQFlag != 0) {
    step = MemoryPllWords(hwMgr, memoryClock, dividers, words[kMpllDQ], words[kMpllDQ2],
                          "Fractional Feedback Divider Calculation (DQ) has failed!",
                          "Postdivider (DQ) encoding has failed!", &words[kMpllDQ], &words[kMpllDQ2]);
    if (step != KT_Result_OK) return step;
  }
  PutWords(out, words, 7);
  return KT_Result_OK;
}

// Fills the engine, memory and voltage blocks in that order and stops at the first failure,
// leaving later blocks as the caller had them. highest goes in the highest-level byte.
KT_Result KhwTX20_PopulateLevel(KHM_HwMgr* hwMgr, const KhwTX20PerformanceLevel* level, uint8_t* out,
                                uint8_t highest) {
  out[KhwTX20_SmcPCIeGen2A] = level->pcieGen2;
  out[KhwTX20_SmcPCIeGen2B] = level->pcieGen2;
  out[KhwTX20_SmcBackBias] = level->backBias;
  out[KhwTX20_SmcHighestLevel] = highest;
  KT_Result result = KhwTX20_PopulateSCLKValue(hwMgr, level->engineClock, out + KhwTX20_SmcEngineBlock);
  if (result != KT_Result_OK) return result;
  result = KhwTX20_IsTX23(hwMgr)
               ? KhwTX23_PopulateMCLKValue(hwMgr, level->engineClock, level->memoryClock, out + KhwTX20_SmcMemoryBlock)
               : KhwTX20_PopulateMCLKValue(hwMgr, level->engineClock, level->memoryClock, out + KhwTX20_SmcMemoryBlock);
  if (result != KT_Result_OK) return result;
  return KhwTX20_PopulateVoltageValue(hwMgr, level->vddc, out + KhwTX20_SmcVoltageBlock);
}

KT_Result KhwTX20_PopulateActivityThresholds(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state, uint8_t* out) {
  const KhwTX20Private& data = Data(hwMgr);
  // Each input is read as a signed 32-bit value and widened to 64 bits, so the products are formed
  // in 64 bits and a and c can go negative.
  const int64_t l = static_cast<int32_t>(state->low.engineClock);
  const int64_t m = static_cast<int32_t>(state->medium.engineClock);
  const int64_t h = static_cast<int32_t>(state->high.engineClock);
  const int64_t rl = static_cast<int32_t>(data.raisingLowPercentage);
  const int64_t rm = static_cast<int32_t>(data.raisingMediumPercentage);
  const int64_t lh = static_cast<int32_t>(data.loweringHighPercentage);
  const int64_t lm = static_cast<int32_t>(data.loweringMediumPercentage);
  const int64_t hysteresis = static_cast<int32_t>(data.activityHysteresis);
  // a/b sets the point between low and medium, and c/d the point between medium and high. Example:
  // l 30000, m 60000, rl 80, lm 20 and hysteresis 5 give a = -1050000 and b = 1800000. Then
  // raise[0] = 80 + (-11) = 69 and lower[1] = 20 - (-11) = 31.
  const int64_t a = m * lm + (hysteresis - rl) * l;
  const int64_t b = (100 - rl) * l + lm * m;
  const int64_t c = h * lh + (hysteresis - rm) * m;
  const int64_t d = (100 - rm) * m + lh * h;
  if (!Check(b != 0 && d != 0, "((0 != b) && (0 != d))", "Activity thresholds have a zero divisor.")) {
    return KT_Result_Failed;
  }
  // Level 2 always raises at 100, and level 0 never lowers (0).
  const int64_t raise[3] = {rl + Quotient((100 - rl) * a, b), rm + Quotient((100 - rm) * c, d), 100};
  const int64_t lower[3] = {0, lm - Quotient(lm * a, b), lh - Quotient(lh * c, d)};
  // Levels 0 and 1 use the activity count and level 2 the high count, matching the sampling-period
  // choice in KhwTX20_ConvertToSmcState.
  const uint32_t counts[3] = {data.activitySamplingCount, data.activitySamplingCount, data.highSamplingCount};
  for (uint32_t i = 0; i < 3; ++i) {
    KhwTX20_PutBig32(LevelAt(out, i) + KhwTX20_SmcActivityThresholds, ThresholdWord(lower[i], raise[i], counts[i]));
  }
  return KT_Result_OK;
}

// Starts from a zeroed 244-byte buffer. KhwTX20_Level maps index 2 to the high level, which alone
// is flagged highest. Code and parameter are written after PopulateLevel, and thresholds last. On
// failure the partial buffer is returned to the caller.
KT_Result KhwTX20_ConvertToSmcState(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state, uint8_t* out) {
  std::memset(out, 0, KhwTX20_SmcStateSize);
  out[KhwTX20_SmcStateFlags] = state->stateFlag != 0 ? 1 : 0;
  for (uint32_t i = 0; i < KhwTX20_PerformanceLevels; ++i) {
    uint8_t* level = LevelAt(out, i);
    const KT_Result result = KhwTX20_PopulateLevel(hwMgr, KhwTX20_Level(state, i), level, i == 2 ? 1 : 0);
    if (result != KT_Result_OK) return result;
    level[KhwTX20_SmcLevelCode] = static_cast<uint8_t>(kFirstLevelCode + i);
    level[KhwTX20_SmcLevelParameter] = kLevelParameter;
  }
  const KhwTX20Private& data = Data(hwMgr);
  for (uint32_t i = 0; i < KhwTX20_PerformanceLevels; ++i) {
    KhwTX20_PutBig32(LevelAt(out, i) + KhwTX20_SmcSamplingPeriod, data.samplingPeriod[i == 2 ? 1 : 0]);
  }
  return KhwTX20_PopulateActivityThresholds(hwMgr, state, out);
}

// The reference clock is capped at l x 255 / 64, so reference x 64 / l fits a byte. Example: l
// 30000, m 60000 and h 80000 give cap 119531, reference 80000 and ratios 170, 85, 64, 64, so the
// register gets 0x404055AA. A DRAM-settings failure is only reported, and the registers are still
// written. The high clock fills both bytes 2 and 3 of both registers.
KT_Result Khw20_ProgramMemoryTimingParameters(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state) {
  const uint32_t l = state->low.engineClock;
  const uint32_t m = state->medium.engineClock;
  const uint32_t h = state->high.engineClock;
  if (!Check(l != 0 && m != 0 && h != 0, "(0 != engineClock)", "Memory timings need engine clocks above 0.")) {
    return KT_Result_Failed;
  }
  const uint32_t limit = (l * 255) >> 6;
  const uint32_t reference = h < limit ? h : limit;
  Check(KT_QupaCtrl_DynamicMemorySettingsWithMemoryClock(hwMgr, reference, state->high.memoryClock) == KT_Result_OK,
        "(KT_Result_OK == result)", "Failed to set DRAM timings.");
  const uint32_t ratios[4] = {reference * 64 / l, reference * 64 / m, reference * 64 / h, reference * 64 / h};
  uint32_t ratio = 0;
  for (uint32_t i = 0; i < 4; ++i) ratio |= (ratios[i] & 0xFF) << (8 * i);
  KHM_WriteRegister(hwMgr, mmMC_ARB_RATIO_CLK_SEQ, ratio);
  const uint32_t clocks[4] = {l, m, h, h};
  uint32_t burst = 0;
  for (uint32_t i = 0; i < 4; ++i) burst |= uint32_t{KhwTX20_CalculateTimingByte(hwMgr, clocks[i])} << (8 * i);
  KHM_WriteRegister(hwMgr, mmMC_ARB_BURST_TIME, burst);
  return KT_Result_OK;
}

// The boot level sends the saved PLL words as read, not recomputed, together with the low level's
// clocks and voltage. bootPCIeGen2 is only set here, never cleared. Fields not written (back bias,
// highest-level byte) keep the table's values. Bit 0 of the initial state's flags is then set.
KT_Result KhwTX20_InitBootState(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state, uint8_t* table) {
  KhwTX20Private& data = Data(hwMgr);
  uint8_t* level = LevelAt(table + KhwTX20_SmcInitialState, 0);
  const uint32_t engine[6] = {data.savedEngine[0], data.savedEngine[1], data.savedEngine[2],
                              data.savedEngine[3], data.savedEngine[4], state->low.engineClock};
  PutWords(level + KhwTX20_SmcEngineBlock, engine, 6);
  const uint32_t memory[7] = {data.savedMemory[0], data.savedMemory[1], data.savedMemory[2], data.savedMemory[3],
                              data.savedMemory[4], data.savedMemory[5], state->low.memoryClock};
  PutWords(level + KhwTX20_SmcMemoryBlock, memory, 7);
  level[KhwTX20_SmcLevelCode] = kFirstLevelCode;
  level[KhwTX20_SmcLevelParameter] = kLevelParameter;
  const KT_Result result = KhwTX20_PopulateVoltageValue(hwMgr, state->low.vddc, level + KhwTX20_SmcVoltageBlock);
  if (result != KT_Result_OK) return result;
  KhwTX20_PutBig32(level + KhwTX20_SmcActivityThresholds, kBootThresholds);
  KhwTX20_PutBig32(level + KhwTX20_SmcSamplingPeriod, data.samplingPeriod[0]);
  if (state->low.pcieGen2 != 0) {
    data.bootPCIeGen2 = 1;
    level[KhwTX20_SmcPCIeGen2A] = 1;
    level[KhwTX20_SmcPCIeGen2B] = 1;
  }
  CopyLevel0(table + KhwTX20_SmcInitialState);
  table[KhwTX20_SmcInitialState + KhwTX20_SmcStateFlags] |= 1;
  return KT_Result_OK;
}

// Copies the initial state, so it must run after the boot state is built, and clears flag bit 0.
// Level 0's voltage is replaced only when acpiVddc is nonzero. The memory block and the first
// three engine words are replaced with constants, and the engine clock word at offset 20 is
// zeroed. The saved spread words 3 and 4 are kept. Levels 1 and 2 are then copied from level 0.
KT_Result KhwTX20_InitACPIState(KHM_HwMgr* hwMgr, uint8_t* table) {
  const KhwTX20Private& data = Data(hwMgr);
  uint8_t* state = table + KhwTX20_SmcACPIState;
  std::memcpy(state, table + KhwTX20_SmcInitialState, KhwTX20_SmcStateSize);
  state[KhwTX20_SmcStateFlags] &= static_cast<uint8_t>(~1u);
  uint8_t* level = LevelAt(state, 0);
  if (data.acpiVddc != 0) KhwTX20_PopulateVoltageValue(hwMgr, data.acpiVddc, level + KhwTX20_SmcVoltageBlock);
  const uint32_t memory[7] = {0, 0x23000000, 0, 0x23000000, 0x00010000, 0x01000000, 0};
  PutWords(level + KhwTX20_SmcMemoryBlock, memory, 7);
  const uint32_t engine[3] = {0x0001102F, 4, 0x10263E8E};
  PutWords(level + KhwTX20_SmcEngineBlock, engine, 3);
  KhwTX20_PutBig32(level + KhwTX20_SmcEngineBlock + 20, 0);
  CopyLevel0(state);
  return KT_Result_OK;
}

// clockRegistersSaved is set inside TF_KhwTX20_SaveClockRegisters, so later calls skip both the
// save and the DQ-flag read.
void KhwTX20_SaveClockRegistersOnce(KHM_HwMgr* hwMgr) {
  if (Data(hwMgr).clockRegistersSaved != 0) return;
  TF_KhwTX20_SaveClockRegisters(hwMgr, nullptr, nullptr, nullptr, KT_Result_OK);
  TF_KhwTX20_ReadMemoryDQFlag(hwMgr, nullptr, nullptr, nullptr, KT_Result_OK);
}

// Task-function signature; only hwMgr is used. On TX20, the six memory registers are read in the
// order of kMpllAD..kWordB, and savedMemory[6] is not written here.
KT_Result TF_KhwTX20_SaveClockRegisters(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX20Private& data = Data(hwMgr);
  if (KhwTX20_IsTX23(hwMgr)) {
    KhwTX23_SaveClockRegisters(hwMgr);
  } else {
    const uint32_t engine[KhwTX20_SavedEngineWords] = {mmCG_SPLL_FUNC_CNTL, mmCG_SPLL_FUNC_CNTL_2,
                                                       mmCG_SPLL_FUNC_CNTL_3, mmCG_SPLL_SPREAD_SPECTRUM,
                                                       mmCG_SPLL_SPREAD_SPECTRUM_2};
    const uint32_t memory[6] = {mmMPLL_AD_FUNC_CNTL, mmMPLL_AD_FUNC_CNTL_2, mmMPLL_DQ_FUNC_CNTL,
                                mmMPLL_DQ_FUNC_CNTL_2, mmMCLK_PWRMGT_CNTL, mmDLL_CNTL};
    for (uint32_t i = 0; i < KhwTX20_SavedEngineWords; ++i) data.savedEngine[i] = KHM_ReadRegister(hwMgr, engine[i]);
    for (uint32_t i = 0; i < 6; ++i) data.savedMemory[i] = KHM_ReadRegister(hwMgr, memory[i]);
  }
  data.clockRegistersSaved = 1;
  return KT_Result_OK;
}

KT_Result TF_KhwTX20_ReadMemoryDQFlag(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  // Bit 13 of MC_SEQ_MISC0 selects the multiplier 4 in the feedback calculation and the rebuilding
  // of the DQ word pair.
  Data(hwMgr).memoryDQFlag = (KHM_ReadRegister(hwMgr, mmMC_SEQ_MISC0) >> 13 & 1) != 0 ? 1 : 0;
  return KT_Result_OK;
}

// Each period packs its count into bits 0-15 and its unit into bits 16-19. Only the level 0-1
// period is written to the sampling register here. Both periods are later copied into every
// state's levels.
KT_Result TF_KhwTX20_CalculateSamplingPeriods(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KhwTX20Private& data = Data(hwMgr);
  const uint32_t referenceClock = KhwTX20_GetReferenceClock(hwMgr);
  KhwTX1x_CalculateValueAndUnit(data.activitySamplingInterval, referenceClock, kSamplingShift,
                                &data.activitySamplingCount, &data.activitySamplingUnit);
  KhwTX1x_CalculateValueAndUnit(data.highSamplingInterval, referenceClock, kSamplingShift, &data.highSamplingCount,
                                &data.highSamplingUnit);
  data.samplingPeriod[0] = (data.activitySamplingCount & 0xFFFF) | (data.activitySamplingUnit & 0xF) << 16;
  data.samplingPeriod[1] = (data.highSamplingCount & 0xFFFF) | (data.highSamplingUnit & 0xF) << 16;
  KHM_WriteRegister(hwMgr, mmCG_ACTIVITY_SAMPLING, data.samplingPeriod[0]);
  return KT_Result_OK;
}

// input is the boot power state itself, not a change. The states lie back to back (0x004, 0x0F8,
// 0x1EC, each 244 bytes, ending at 736), so one copy uploads all three. The driver state starts as
// a copy of the boot state.
KT_Result TF_KhwTX20_InitSMCTable(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KhwTX20PowerState* state = cast_const_KhwTX20PowerState(input);
  uint8_t table[KhwTX20_SmcStateTableSize] = {};
  table[0] = hwMgr->thermalControllerType == kNoThermalController         ? 0xFF
             : hwMgr->thermalControllerType == kInternalThermalController ? 0
                                                                          : 1;
  table[1] = KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, kCapDCModeReported) != 0 ? 1 : 0;
  const bool tx23 = KhwTX20_IsTX23(hwMgr) != 0;
  KT_Result result = tx23 ? KhwTX23_InitBootState(hwMgr, state, table) : KhwTX20_InitBootState(hwMgr, state, table);
  if (!Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to initialize Boot State!")) return result;
  result = tx23 ? KhwTX23_InitACPIState(hwMgr, table) : KhwTX20_InitACPIState(hwMgr, table);
  if (!Check(result == KT_Result_OK, "KT_Result_OK == result", "Failed to initialize ACPI State!")) return result;
  std::memcpy(table + KhwTX20_SmcDriverState, table + KhwTX20_SmcInitialState, KhwTX20_SmcStateSize);
  return tx20_CopyBytesToSmc(hwMgr, KhwTX20_SmcStateTableAddress, table, KhwTX20_SmcStateTableSize);
}

// Converts into a zeroed local buffer and sends only the 244-byte driver slot at 0xB1EC. If the
// conversion fails, nothing is sent.
KT_Result TF_KhwTX20_UploadDriverState(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  uint8_t state[KhwTX20_SmcStateSize] = {};
  const KT_Result result = KhwTX20_ConvertToSmcState(hwMgr, NewState(input), state);
  if (result != KT_Result_OK) return result;
  return tx20_CopyBytesToSmc(hwMgr, KhwTX20_SmcDriverStateAddress, state, KhwTX20_SmcStateSize);
}

KT_Result TF_KhwTX20_ProgramMemoryTiming(KHM_HwMgr* hwMgr, const void* input, void*, void*, KT_Result) {
  const KhwTX20PowerState* state = NewState(input);
  return KhwTX20_IsTX23(hwMgr) ? KhwTX23_ProgramMemoryTimingParameters(hwMgr, state)
                               : Khw20_ProgramMemoryTimingParameters(hwMgr, state);
}

// Succeeds only when the SMC's answer equals KTSMC_Result_OK.
KT_Result TF_KhwTX20_SwitchToDriverState(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  return tx20_SendMessageToSmc(hwMgr, KTSMC_Message_SwitchToDriverState) == KTSMC_Result_OK ? KT_Result_OK
                                                                                           : KT_Result_Failed;
}

}  // extern "C"

namespace {

// The steps run in this order, so the new driver state and memory timing are in place before the
// SMC is told to switch. The all-null entry ends the list.
constexpr KHM_MasterTableItem kSetPowerStateList[] = {
    {nullptr, TF_KhwTX20_UploadDriverState},
    {nullptr, TF_KhwTX20_ProgramMemoryTiming},
    {nullptr, TF_KhwTX20_SwitchToDriverState},
    {nullptr, nullptr},
};

}  // namespace

// The master table that KHM walks to set a power state on TX20, listing the steps above.
extern "C" const KHM_MasterTableHeader KhwTX20_SetPowerStateMasterTable = {0, 0, kSetPowerStateList};
