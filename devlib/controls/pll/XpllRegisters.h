#pragma once
// The bits of the video decoder PLL's registers that the Zembra and Quessa
// XPLL controls share. CG_XPLL_FUNC_CNTL: reset, start, bypass, the request
// and its two acknowledges, the reference divider (bits 16-21) and, on the
// Zembra chips, the feedback divider (bits 4-15) with the programming bit.
// CG_XPLL_FUNC_CNTL2: the post dividers and the clocks' source selects
// (VCLK in bits 20-24, DCLK in bits 25-29). CG_XPLL_FUNC_CNTL3 (Quessa): the
// feedback divider with 14 fraction bits.

#include <cstdint>

namespace devlib::xpll {

// CG_XPLL_FUNC_CNTL
constexpr uint32_t kReset = 1u << 0;
constexpr uint32_t kStartBit = 1u << 1;
constexpr uint32_t kBypass = 1u << 2;
constexpr uint32_t kRequest = 1u << 3;
constexpr uint32_t kFeedbackShift = 4;
constexpr uint32_t kFeedbackField = 0xFFFu << kFeedbackShift;
constexpr uint32_t kReferenceShift = 16;
constexpr uint32_t kReferenceField = 0x3Fu << kReferenceShift;
constexpr uint32_t kProgrammingBit = 1u << 29;
constexpr uint32_t kAcknowledges = 3u << 30;

// CG_XPLL_FUNC_CNTL2
constexpr int kVclkSourceShift = 20;
constexpr int kDclkSourceShift = 25;
constexpr uint32_t kSourceSelects = 0x3FFu << kVclkSourceShift;
constexpr uint32_t kXpllSource = 2;
constexpr uint32_t kSourcesBypass = 0x21u << kVclkSourceShift;  // both clocks from source 1
constexpr uint32_t kSourcesXpll = kXpllSource << kVclkSourceShift | kXpllSource << kDclkSourceShift;

// CG_XPLL_FUNC_CNTL3
constexpr uint32_t kFeedbackBits = 0x3FFFFFF;
constexpr uint32_t kFractionBits = 0x3FFF;

}  // namespace devlib::xpll
