/*
 * Works out and writes the engine-PLL step registers that walk the VCO from one engine clock to
 * another. A clock becomes a pair of VCO and total post divider from the BIOS dividers. The walk
 * first lowers the post divider as long as the clock would not pass the target's, then multiplies
 * or divides the VCO by the step percent. Each accepted pair goes to the next step index, with the
 * reference divider, feedback divider and step time taken from the private record. The record's
 * reference clock, divider settings and step percents must be filled in before any of this runs.
 */
#include "power/backends/tx1x/KhwTX1xEngineSteps.h"

#include "power/readers/KT_QupaCtrl.h"
#include "power/backends/tx10/KhwTX10Dpm.h"
#include "power/backends/tx1x/KhwTX1xState.h"

namespace {

// Steps the walk needs after its loop: the ending step, the step at the
// target VCO with the walk's post divider, and the target.
constexpr uint32_t kLandingSteps = 3;
constexpr uint32_t kLastStep = KhwTX1x_LastEngineStep;

// True when dropping the post divider by one still gives a clock no higher than the target's:
// cur.vco / (cur.postDivider - 1) <= tgt.vco / tgt.postDivider, cross-multiplied in 64 bits. E.g.
// cur 1000/4 and tgt 1200/2 give 2000 <= 3600, so 4 may drop.
bool CanLowerPostDivider(const KhwTX1xEngineClockStep& cur, const KhwTX1xEngineClockStep& tgt) {
  return cur.postDivider > tgt.postDivider &&
         uint64_t{cur.vco} * tgt.postDivider <= uint64_t{tgt.vco} * (cur.postDivider - 1);
}

// Drops the divider one at a time while the test above holds; for that pair it stops at 2, giving
// 1000/2.
KhwTX1xEngineClockStep LowerPostDivider(KhwTX1xEngineClockStep cur, const KhwTX1xEngineClockStep& tgt) {
  while (CanLowerPostDivider(cur, tgt)) --cur.postDivider;
  return cur;
}

KhwTX1xEngineClockStep NextVCOStep(const KhwTX1xEngineClockStep& cur, bool increasing, uint32_t percent) {
  const uint64_t vco = cur.vco;
  // Going up multiplies by (100 + percent) / 100, truncating. Going down divides by it, rounding
  // up, so a down step never lands below the exact quotient. With 1000 and 10%: up gives 1100,
  // down gives ceil(100000 / 110) = 910.
  const uint64_t next = increasing ? vco * (100 + percent) / 100 : (vco * 100 + percent + 99) / (100 + percent);
  return {static_cast<uint32_t>(next), cur.postDivider};
}

bool ReachedTargetVCO(const KhwTX1xEngineClockStep& cand, const KhwTX1xEngineClockStep& tgt, bool increasing) {
  return increasing ? cand.vco >= tgt.vco : cand.vco <= tgt.vco;
}

bool Same(const KhwTX1xEngineClockStep& a, const KhwTX1xEngineClockStep& b) {
  return a.vco == b.vco && a.postDivider == b.postDivider;
}

}  // namespace

extern "C" {

KT_Result KhwTX1x_GetEngineClockStep(KHM_HwMgr* hwMgr, uint32_t clock, KhwTX1xEngineClockStep* step) {
  KT_QupaCtrl_Dividers dividers{};
  const KT_Result result = KT_QupaCtrl_GetEngineClockDividers(hwMgr, clock, &dividers);
  if (result != KT_Result_OK) return result;
  // When oddFeedbackDivider is 1, the total is the two nibbles of pllPostDivider plus 2, so 0x21
  // gives 1 + 2 + 2 = 5; otherwise the total is 1. The VCO is the clock times that total.
  step->postDivider =
      dividers.oddFeedbackDivider == 1 ? (dividers.pllPostDivider & 0xF) + (dividers.pllPostDivider >> 4) + 2 : 1;
  step->vco = clock * step->postDivider;
  return KT_Result_OK;
}

KT_Result KhwTX1x_ProgramEngineClockStep(KHM_HwMgr* hwMgr, uint32_t n, const KhwTX1xEngineClockStep* step) {
  const KhwTX1xPrivate* data = KhwTX1x_Private(hwMgr);
  // The reference clock is a divisor below, so a zero leaves the step register untouched.
  if (data->referenceClock == 0) return KT_Result_Failed;
  KhwTX10_SetSclkStepPart2ForStepBit31(hwMgr, n);
  KhwTX10_ClearSclkStepPart2ForStepBit30(hwMgr, n);
  if (step->postDivider == 1) {
    KhwTX10_ClearSclkStepPart2ForStepBit9(hwMgr, n);
  } else {
    // Splits the total back into two lengths that sum to postDivider - 2, with the high one taking
    // the odd remainder. A total of 5 gives lolen 1 and hilen 2, written as 0x21; this is the
    // inverse of KhwTX1x_GetEngineClockStep.
    const uint32_t lolen = (step->postDivider - 2) >> 1;
    const uint32_t hilen = step->postDivider - lolen - 2;
    KhwTX10_SetSclkStepPart2ForStepBit9(hwMgr, n);
    KhwTX10_WriteSclkStepPart1ForStepBits0_7(hwMgr, n, hilen << 4 | lolen);
  }
  const uint32_t fbdiv =
      (step->vco * data->engineReferenceDividerPlus1 / data->referenceClock) >> data->feedbackDividerShift;
  KhwTX10_WriteSclkStepPart1ForStepBits16_18(hwMgr, n, data->engineReferenceDividerPlus1 - 1);
  KhwTX10_WriteSclkStepPart1ForStepBits8_15(hwMgr, n, fbdiv);
  KhwTX10_WriteSclkStepPart1ForStepBits19_31(hwMgr, n, data->spllStepTimeInUnits);
  return KT_Result_OK;
}

KT_Result KhwTX1x_ProgramEngineClockStepping(KHM_HwMgr* hwMgr, uint32_t fromClock, uint32_t toClock,
                                             uint32_t firstStep, uint8_t* lastStep) {
  const uint32_t percent = KhwTX1x_Private(hwMgr)->vcoStepPercent;
  const uint32_t endingPercent = KhwTX1x_Private(hwMgr)->endingVcoStepPercent;
  KhwTX1xEngineClockStep cur{};
  KhwTX1xEngineClockStep tgt{};
  KhwTX1x_GetEngineClockStep(hwMgr, fromClock, &cur);
  KhwTX1x_GetEngineClockStep(hwMgr, toClock, &tgt);
  // The start clock goes to firstStep, clamped to 19, and the walk continues from the index after
  // it.
  uint32_t next = firstStep > kLastStep ? kLastStep : firstStep;
  KhwTX1x_ProgramEngineClockStep(hwMgr, next++, &cur);

  const bool increasing = tgt.vco >= cur.vco;
  // Taking the target's post divider when it is larger means the walk's post divider only ever
  // needs to fall.
  if (tgt.postDivider > cur.postDivider) cur.postDivider = tgt.postDivider;
  KhwTX1xEngineClockStep cand = cur;
  for (;;) {
    cand = CanLowerPostDivider(cur, tgt) ? LowerPostDivider(cur, tgt) : NextVCOStep(cur, increasing, percent);
    if (ReachedTargetVCO(cand, tgt, increasing)) break;
    // A step that reaches the target VCO is not written, because the landing steps cover it. The
    // room test keeps indexes 17 to 19 free for the three landing steps.
    if (Same(cand, cur) || next + kLandingSteps > kLastStep) break;
    KhwTX1x_ProgramEngineClockStep(hwMgr, next++, &cand);
    cur = cand;
  }

  // One ending-percent step short of the target VCO, on the side the walk comes from, using the
  // walk's post divider. It is written only if it lies beyond the last written step. E.g. rising
  // to 1200 with 5% gives ceil(120000 / 105) = 1143.
  KhwTX1xEngineClockStep ending = NextVCOStep(tgt, !increasing, endingPercent);
  ending.postDivider = cand.postDivider;
  const bool passed = increasing ? ending.vco > cur.vco : ending.vco < cur.vco;
  if (passed && next < kLastStep) KhwTX1x_ProgramEngineClockStep(hwMgr, next++, &ending);
  // When the walk ends on a post divider other than the target's, a step at the target VCO with
  // the walk's divider comes before the target itself.
  if (cand.postDivider != tgt.postDivider && cand.vco != tgt.vco && next < kLastStep) {
    const KhwTX1xEngineClockStep landing = {tgt.vco, cand.postDivider};
    KhwTX1x_ProgramEngineClockStep(hwMgr, next++, &landing);
  }
  // With firstStep at 19 the index is already 20 here; the clamp makes the target take step 19.
  if (next > kLastStep) next = kLastStep;
  KhwTX1x_ProgramEngineClockStep(hwMgr, next, &tgt);
  *lastStep = static_cast<uint8_t>(next);
  return KT_Result_OK;
}

KT_Result KhwTX1x_ProgramSingleEngineClockStep(KHM_HwMgr* hwMgr, uint32_t clock, uint32_t stepIndex) {
  KhwTX1xEngineClockStep step{};
  KhwTX1x_GetEngineClockStep(hwMgr, clock, &step);
  KhwTX1x_ProgramEngineClockStep(hwMgr, stepIndex, &step);
  return KT_Result_OK;
}

KT_Result KhwTX1x_DisableEngineClockSteps(KHM_HwMgr* hwMgr, uint32_t first, uint32_t count) {
  // Nothing is cleared when count <= first + 1, and steps past 19 are never touched.
  for (uint32_t step = first + 1; step < count && step <= kLastStep; ++step) {
    KhwTX10_ClearSclkStepPart2ForStepBit31(hwMgr, step);
  }
  return KT_Result_OK;
}

}  // extern "C"
