/*
 * Builds the parts of an SMC state-table level that TX20 and TX23 write the same way: big-endian
 * word helpers, the 8-byte voltage block taken from the BIOS GPIO settings, a memory-timing byte
 * derived from two memory-controller registers, and PLL register words. Each PLL helper takes a
 * saved register value and puts only its own fields into it, so every other bit keeps the chip's
 * value. The field constants give the lowest bit and the width that KHM_FieldPut uses.
 */
#include "power/backends/tx20/KhwTX20SmcLayout.h"

#include "power/core/KHM_RegisterAccess.h"
#include "power/core/KHM_RegisterField.h"
#include "power/core/KT_Check.h"
#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx20/KhwTX20Registers.h"

namespace {

// {lowest bit, width}: {4, 6} covers bits 4-9 of control word 1, as the header documents.
constexpr KHM_RegisterField kPostDividerEnable = {2, 1};
constexpr KHM_RegisterField kReferenceDivider = {4, 6};
constexpr KHM_RegisterField kPostDividerHigh = {12, 4};
constexpr KHM_RegisterField kPostDividerLow = {16, 4};
// These fields lie in other words (word 3 and the two spread words), so their bit ranges may
// overlap the control-word fields above.
constexpr KHM_RegisterField kFeedbackDivider = {0, 26};
constexpr KHM_RegisterField kFeedbackBit28 = {28, 1};
constexpr KHM_RegisterField kSpreadEnable = {0, 1};
constexpr KHM_RegisterField kSpreadStep = {4, 12};
constexpr KHM_RegisterField kSpreadAmount = {0, 26};

using kt::Check;
using namespace tx20;

// Voltage-type argument for KT_QupaCtrl_GetVoltageGPIOSettings.
constexpr uint8_t kVddc = 1;

}  // namespace

extern "C" {

void KhwTX20_PutBig32(uint8_t* at, uint32_t value) {
  // i = 0 takes bits 24-31, so 0x12345678 is stored as 12 34 56 78.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
void KhwTX20_PutBig16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}
uint32_t KhwTX20_GetBig32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// On a BIOS failure, out is not written and the BIOS result is returned.
KT_Result KhwTX20_PopulateVoltageValue(KHM_HwMgr* hwMgr, uint16_t vddc, uint8_t* out) {
  uint32_t value = 0;
  uint32_t mask = 0;
  const KT_Result result = KT_QupaCtrl_GetVoltageGPIOSettings(hwMgr->pKECI, vddc, kVddc, &value, &mask);
  if (!Check(result == KT_Result_OK, "KT_Result_OK == result", "Could not retrieve VDDC parameters from BIOS.")) {
    return result;
  }
  // Layout: bytes 0-1 hold vddc, byte 3 is zero, and bytes 4-7 hold the GPIO value. Byte 2 is left
  // as the caller had it.
  KhwTX20_PutBig16(out, vddc);
  out[3] = 0;
  KhwTX20_PutBig32(out + 4, value);
  return KT_Result_OK;
}

uint8_t KhwTX20_CalculateTimingByte(KHM_HwMgr* hwMgr, uint32_t engineClock) {
  const uint32_t ras = KHM_ReadRegister(hwMgr, mmMC_SEQ_RAS_TIMING) & 3;
  const uint32_t dram = KHM_ReadRegister(hwMgr, mmMC_ARB_DRAM_TIMING) >> 3 & 7;
  // Example: ras 1, dram 2 and engineClock 50000 give 50000 x 16 x 10 / 4096 = 1953, then (1953 -
  // 32) >> 6 = 30.
  const uint32_t scaled = engineClock * (1u << (ras + 3)) * 10 / (1u << (dram + 10));
  return static_cast<uint8_t>((scaled - 32) >> 6);
}

uint32_t KhwTX20_PostDividerLength(const KT_QupaCtrl_DividersExt* dividers) {
  if (dividers->postDividerEnabled == 0) return 1;
  // Example: pllPostDivider 0x23 gives 2 + 3 + 2 = 7.
  return (dividers->pllPostDivider >> 4 & 0xF) + (dividers->pllPostDivider & 0xF) + 2;
}

// pllPostDivider carries its high half in bits 4-7 and its low half in bits 0-3, so the high half
// is shifted down by 4. The four fields do not overlap, so the order of the puts does not matter.
uint32_t KhwTX20_PllControlWord(uint32_t saved, const KT_QupaCtrl_DividersExt* dividers) {
  uint32_t word = KHM_FieldPut(saved, kPostDividerLow, dividers->pllPostDivider);
  word = KHM_FieldPut(word, kPostDividerHigh, dividers->pllPostDivider >> 4);
  word = KHM_FieldPut(word, kReferenceDivider, dividers->pllReferenceDivider);
  return KHM_FieldPut(word, kPostDividerEnable, dividers->postDividerEnabled);
}

uint32_t KhwTX20_PllFeedbackWord(uint32_t saved, uint32_t feedback, uint32_t bit28) {
  return KHM_FieldPut(KHM_FieldPut(saved, kFeedbackDivider, feedback), kFeedbackBit28, bit28);
}

void KhwTX20_PllSpreadSpectrumWords(uint32_t referenceClock, uint32_t referenceLength, uint64_t feedback,
                                    const KT_QupaCtrl_SSInfo* ss, uint32_t* spread1, uint32_t* spread2) {
  if (ss->spreadSpectrumRate == 0) return;
  // Example: reference clock 2700, rate 10 and length 2 give step 13500 / 20 = 675. Percentage 50
  // and feedback 1000000 then give amount 50000000 / 6750000 = 7.
  const uint32_t step = referenceClock * 5 / (ss->spreadSpectrumRate * referenceLength);
  if (step == 0) return;
  const uint64_t amount = uint64_t{ss->spreadSpectrumPercentage} * feedback / (uint64_t{step} * 10000);
  *spread1 = KHM_FieldPut(KHM_FieldPut(*spread1, kSpreadStep, step), kSpreadEnable, 1);
  *spread2 = KHM_FieldPut(*spread2, kSpreadAmount, static_cast<uint32_t>(amount));
}

}  // extern "C"
