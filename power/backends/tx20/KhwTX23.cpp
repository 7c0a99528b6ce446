/*
 * Builds the TX23 parts of the TX20 SMC state table: the memory-clock block from the video BIOS
 * dividers laid over memory PLL registers saved from the chip, the initial and ACPI states, the
 * burst-time register and the power-gating bit. KhwTX23_SaveClockRegisters fills savedEngine and
 * savedMemory in the back end's private data, and the populate and init calls read them back, so
 * the save must run first. The ACPI state starts as a copy of the initial state, so the boot state
 * must be written before it.
 */
#include "power/backends/tx20/KhwTX23.h"

#include <cstring>

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx20/KhwTX20Registers.h"
#include "power/backends/tx20/KhwTX20SmcLayout.h"
#include "power/backends/tx20/KhwTX20State.h"

namespace {

using kt::Check;
using namespace tx20;

// Platform capability number checked before the memory spread-spectrum words are rebuilt; when it
// is off, the saved words are kept.
constexpr uint32_t kCapMemorySpreadSpectrum = 27;
constexpr uint8_t kFirstLevelCode = 10;
constexpr uint8_t kLevelParameter = 6;
constexpr uint32_t kBootThresholds = 0x0000FFFF;

// The TX23 memory words as saved.
enum : uint32_t { kWordA, kWordB, kMpll1, kMpll2, kMpll3, kMpllSS1, kMpllSS2, kMemoryClock };

KhwTX20Private& Data(KHM_HwMgr* hwMgr) { return *KhwTX20_Private(hwMgr); }

uint8_t* Level0(uint8_t* table, uint32_t state) { return table + state + KhwTX20_SmcFirstLevel; }

// Writes count words as consecutive big-endian 32-bit values, so words[i] lands at byte 4 * i; out
// must have 4 * count bytes.
void PutWords(uint8_t* out, const uint32_t* words, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) KhwTX20_PutBig32(out + 4 * i, words[i]);
}

// Levels 1 and 2 become byte copies of level 0, so a state filled through level 0 ends with three
// equal levels; state points at the start of a state, not at its first level.
void CopyLevel0(uint8_t* state) {
  uint8_t* level0 = state + KhwTX20_SmcFirstLevel;
  std::memcpy(level0 + KhwTX20_SmcLevelSize, level0, KhwTX20_SmcLevelSize);
  std::memcpy(level0 + 2 * KhwTX20_SmcLevelSize, level0, KhwTX20_SmcLevelSize);
}

}  // namespace

extern "C" {

// The engine clock is unused. Words A, B and PLL word 2 go out as saved; the clock, PLL word 1 and
// PLL word 3 are reworked from the dividers.
KT_Result KhwTX23_PopulateMCLKValue(KHM_HwMgr* hwMgr, uint32_t, uint32_t memoryClock, uint8_t* out) {
  KT_QupaCtrl_DividersExt dividers = {};
  const KT_Result result = KT_QupaCtrl_GetMemoryClockDividersExt(hwMgr, memoryClock, &dividers);
  if (!Check(result == KT_Result_OK, "result == KT_Result_OK", "Error retrieving Engine Clock dividers from VBIOS.")) {
    return result;
  }
  const uint32_t referenceClock = KT_QupaCtrl_GetReferenceClock(hwMgr);
  if (!Check(referenceClock != 0, "(0 != referenceClock)", "Cannot convert a clock at a reference clock of 0.")) {
    return KT_Result_Failed;
  }
  const KhwTX20Private& data = Data(hwMgr);
  // The spread-spectrum words take the reference divider plus one: a divider field of 3 gives r =
  // 4.
  const uint32_t r = dividers.pllReferenceDivider + 1;
  const uint32_t p = KhwTX20_PostDividerLength(&dividers);
  uint32_t words[8] = {};
  // Fills words 0-6 in the order KhwTX23_SaveClockRegisters read the registers, which is the order
  // of the enum.
  std::memcpy(words, data.savedMemory, sizeof data.savedMemory);
  words[kMemoryClock] = memoryClock;
  words[kMpll1] = KhwTX20_PllControlWord(words[kMpll1], &dividers);
  words[kMpll3] = KhwTX20_PllFeedbackWord(words[kMpll3], dividers.pllFeedbackDivider, dividers.resultFlag25);
  KT_QupaCtrl_SSInfo ss = {};
  // The assignment is looked up at the memory clock times the post-divider length: 40000 with p =
  // 2 looks up 80000. When the capability is off or the lookup fails, the saved spread-spectrum
  // words stand.
  if (KHM_CapEnabled(hwMgr->platformDescriptor.platformCaps, kCapMemorySpreadSpectrum) != 0 &&
      KT_AsicInternalSS_GetMemoryClockSSAssignment(hwMgr, memoryClock * p, &ss) == KT_Result_OK) {
    KhwTX20_PllSpreadSpectrumWords(referenceClock, r, dividers.pllFeedbackDivider, &ss, &words[kMpllSS1],
                                   &words[kMpllSS2]);
  }
  PutWords(out, words, 8);
  return KT_Result_OK;
}

// The memory registers are read in enum order, so savedMemory[kMpll1] holds MPLL_AD_FUNC_CNTL.
void KhwTX23_SaveClockRegisters(KHM_HwMgr* hwMgr) {
  KhwTX20Private& data = Data(hwMgr);
  const uint32_t engine[KhwTX20_SavedEngineWords] = {mmCG_SPLL_FUNC_CNTL, mmCG_SPLL_FUNC_CNTL_2, mmCG_SPLL_FUNC_CNTL_3,
                                                     mmCG_SPLL_SPREAD_SPECTRUM, mmCG_SPLL_SPREAD_SPECTRUM_2};
  const uint32_t memory[KhwTX20_SavedMemoryWords] = {mmMCLK_PWRMGT_CNTL,  mmDLL_CNTL, mmMPLL_AD_FUNC_CNTL,
                                                     mmMPLL_AD_FUNC_CNTL_2, mmMPLL_DQ_FUNC_CNTL, mmMPLL_SS1,
                                                     mmMPLL_SS2};
  for (uint32_t i = 0; i < KhwTX20_SavedEngineWords; ++i) data.savedEngine[i] = KHM_ReadRegister(hwMgr, engine[i]);
  for (uint32_t i = 0; i < KhwTX20_SavedMemoryWords; ++i) data.savedMemory[i] = KHM_ReadRegister(hwMgr, memory[i]);
}

// On a voltage failure it returns before the thresholds, the level copies and the flag are
// written.
KT_Result KhwTX23_InitBootState(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state, uint8_t* table) {
  const KhwTX20Private& data = Data(hwMgr);
  uint8_t* level = Level0(table, KhwTX20_SmcInitialState);
  const uint32_t engine[6] = {data.savedEngine[0], data.savedEngine[1], data.savedEngine[2],
                              data.savedEngine[3], data.savedEngine[4], state->low.engineClock};
  PutWords(level + KhwTX20_SmcEngineBlock, engine, 6);
  const uint32_t memory[8] = {data.savedMemory[kWordA], data.savedMemory[kWordB], data.savedMemory[kMpll1],
                              data.savedMemory[kMpll2], data.savedMemory[kMpll3], 0, 0, state->low.memoryClock};
  PutWords(level + KhwTX20_SmcMemoryBlock, memory, 8);
  level[KhwTX20_SmcLevelCode] = kFirstLevelCode;
  level[KhwTX20_SmcLevelParameter] = kLevelParameter;
  const KT_Result result = KhwTX20_PopulateVoltageValue(hwMgr, state->low.vddc, level + KhwTX20_SmcVoltageBlock);
  if (result != KT_Result_OK) return result;
  KhwTX20_PutBig32(level + KhwTX20_SmcActivityThresholds, kBootThresholds);
  // Read from the private data, so sampling period 0 must already hold its value when this runs.
  KhwTX20_PutBig32(level + KhwTX20_SmcSamplingPeriod, data.samplingPeriod[0]);
  CopyLevel0(table + KhwTX20_SmcInitialState);
  table[KhwTX20_SmcInitialState + KhwTX20_SmcStateFlags] |= 1;
  return KT_Result_OK;
}

KT_Result KhwTX23_InitACPIState(KHM_HwMgr* hwMgr, uint8_t* table) {
  const KhwTX20Private& data = Data(hwMgr);
  uint8_t* state = table + KhwTX20_SmcACPIState;
  // A full copy, so the thresholds, sampling period, level code and parameter carry over from the
  // initial state.
  std::memcpy(state, table + KhwTX20_SmcInitialState, KhwTX20_SmcStateSize);
  state[KhwTX20_SmcStateFlags] &= static_cast<uint8_t>(~1u);
  uint8_t* level = state + KhwTX20_SmcFirstLevel;
  if (data.acpiVddc != 0) KhwTX20_PopulateVoltageValue(hwMgr, data.acpiVddc, level + KhwTX20_SmcVoltageBlock);
  const uint32_t memory[5] = {0x00010100, 0x01000000, 0x0001100F, 1, 0x00004000};
  // Memory words A, B and PLL words 1-3 become fixed values; word 5 keeps the boot zero and word 7
  // the boot memory clock.
  PutWords(level + KhwTX20_SmcMemoryBlock, memory, 5);
  KhwTX20_PutBig32(level + KhwTX20_SmcMemoryBlock + 4 * kMpllSS2, 0);
  const uint32_t engine[3] = {0x0001102F, 4, 0x10263E8E};
  // Engine PLL words 1-3 become fixed; the engine spread-spectrum words at bytes 12-19 keep the
  // saved values, and byte 20 is the clock word, set to 0.
  PutWords(level + KhwTX20_SmcEngineBlock, engine, 3);
  KhwTX20_PutBig32(level + KhwTX20_SmcEngineBlock + 20, 0);
  CopyLevel0(state);
  return KT_Result_OK;
}

// One timing byte per clock, byte i at bits 8 * i, with the high engine clock filling bytes 2 and
// 3: timing bytes 0x12, 0x34 and 0x56 give 0x56563412.
KT_Result KhwTX23_ProgramMemoryTimingParameters(KHM_HwMgr* hwMgr, const KhwTX20PowerState* state) {
  const uint32_t clocks[4] = {state->low.engineClock, state->medium.engineClock, state->high.engineClock,
                              state->high.engineClock};
  uint32_t burst = 0;
  for (uint32_t i = 0; i < 4; ++i) burst |= uint32_t{KhwTX20_CalculateTimingByte(hwMgr, clocks[i])} << (8 * i);
  KHM_WriteRegister(hwMgr, mmMC_ARB_BURST_TIME, burst);
  return KT_Result_OK;
}

// A read-modify-write of bit 0 that keeps the register's other bits; the table-function arguments
// and the earlier result are ignored, and it always reports OK.
KT_Result TF_KhwTX23_EnablePowerGating(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KHM_WriteRegister(hwMgr, mmCG_POWER_GATING, KHM_ReadRegister(hwMgr, mmCG_POWER_GATING) | 1);
  return KT_Result_OK;
}

KT_Result TF_KhwTX23_DisablePowerGating(KHM_HwMgr* hwMgr, const void*, void*, void*, KT_Result) {
  KHM_WriteRegister(hwMgr, mmCG_POWER_GATING, KHM_ReadRegister(hwMgr, mmCG_POWER_GATING) & ~1u);
  return KT_Result_OK;
}

}  // extern "C"
