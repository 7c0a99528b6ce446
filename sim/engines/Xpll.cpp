/*
 * Simulates the XPLL as a register block. The layout picks the row table and the offsets of the
 * control registers, and the board's values are applied only to offsets that have a row. Reads of
 * the first control register get the acknowledge bits added once a request has been held long
 * enough. Every write is recorded, and writes to that register also track the request edge that
 * starts the acknowledge timer. Vco and Clock derive frequencies from the current register values
 * on each call and cache nothing.
 */
#include "sim/engines/Xpll.h"

namespace sim {
namespace {

constexpr uint32_t kReset = 1u << 0;
constexpr uint32_t kBypass = 1u << 2;
constexpr uint32_t kRequest = 1u << 3;
// Bits 30-31 are read-only in each row table, so only OnRead can make them read as set.
constexpr uint32_t kAcknowledges = 3u << 30;
constexpr uint32_t kXpllSource = 2;
constexpr uint64_t kAcknowledgeUs = 50;
// The fractional feedback divider has 14 fraction bits, so 16384 stands for a ratio of exactly 1.
constexpr uint32_t kFractionOne = 16384;

constexpr RegisterField kFeedback{.name = "FB_DIV", .shift = 4, .width = 12};
constexpr RegisterField kReference{.name = "REF_DIV", .shift = 16, .width = 6};
constexpr RegisterField kFuncCntlFields[] = {
    {.name = "RESET", .shift = 0},    {.name = "BYPASS", .shift = 2},  {.name = "REQUEST", .shift = 3},
    kFeedback,                        kReference,                      {.name = "ACK", .shift = 30, .width = 2},
};
// The Quessa control register has no feedback field; Vco takes that divider from the third control
// register instead.
constexpr RegisterField kFuncCntlQuessaFields[] = {
    {.name = "RESET", .shift = 0},
    {.name = "BYPASS", .shift = 2},
    {.name = "REQUEST", .shift = 3},
    kReference,
    {.name = "ACK", .shift = 30, .width = 2},
};
// The post dividers and source selects of VCLK (0) and DCLK (1).
constexpr RegisterField kHighLength[] = {{.name = "VCLK_HILEN", .shift = 0, .width = 4},
                                         {.name = "DCLK_HILEN", .shift = 8, .width = 4}};
constexpr RegisterField kLowLength[] = {{.name = "VCLK_LOLEN", .shift = 4, .width = 4},
                                        {.name = "DCLK_LOLEN", .shift = 12, .width = 4}};
constexpr RegisterField kDivided[] = {{.name = "VCLK_DIV_EN", .shift = 16}, {.name = "DCLK_DIV_EN", .shift = 17}};
constexpr RegisterField kSource[] = {{.name = "VCLK_SRC", .shift = 20, .width = 5},
                                     {.name = "DCLK_SRC", .shift = 25, .width = 5}};
constexpr RegisterField kFuncCntl2Fields[] = {kHighLength[0], kLowLength[0], kHighLength[1], kLowLength[1],
                                              kDivided[0],    kDivided[1],   kSource[0],     kSource[1]};
constexpr RegisterField kFractionalFeedback{.name = "FB_DIV", .shift = 0, .width = 26};
constexpr RegisterField kFuncCntl3Fields[] = {kFractionalFeedback};

constexpr RegisterRow kZembraRows[] = {
    {.offset = 0x07E0, .name = "CG_XPLL_FUNC_CNTL", .reset = 0x00030940, .read_only = kAcknowledges,
     .hook = RegisterHook::kReadWrite, .fields = kFuncCntlFields},
    {.offset = 0x07E4, .name = "CG_XPLL_FUNC_CNTL2", .reset = 0x04200000, .hook = RegisterHook::kWrite,
     .fields = kFuncCntl2Fields},
};

constexpr RegisterRow kTN20Rows[] = {
    {.offset = 0x07E0, .name = "CG_XPLL_FUNC_CNTL", .reset = 0x00030940, .read_only = kAcknowledges,
     .hook = RegisterHook::kReadWrite, .fields = kFuncCntlFields},
    {.offset = 0x07E4, .name = "CG_XPLL_FUNC_CNTL2", .reset = 0x04200000, .hook = RegisterHook::kWrite,
     .fields = kFuncCntl2Fields},
    {.offset = 0x30C0, .name = "XPLL_LOAD_CNTL", .reset = 0x00000002, .hook = RegisterHook::kWrite},
    {.offset = 0xF4A8, .name = "VXC_CLOCK_GATES", .hook = RegisterHook::kWrite},
    {.offset = 0xF4B0, .name = "VXC_CLOCK_MODE", .hook = RegisterHook::kWrite},
};

constexpr RegisterRow kQuessaRows[] = {
    {.offset = 0x0718, .name = "CG_XPLL_FUNC_CNTL", .reset = kReset | kBypass, .read_only = kAcknowledges,
     .hook = RegisterHook::kReadWrite, .fields = kFuncCntlQuessaFields},
    {.offset = 0x071C, .name = "CG_XPLL_FUNC_CNTL2", .reset = 0x04200000, .hook = RegisterHook::kWrite,
     .fields = kFuncCntl2Fields},
    {.offset = 0x0720, .name = "CG_XPLL_FUNC_CNTL3", .hook = RegisterHook::kWrite, .fields = kFuncCntl3Fields},
};

}  // namespace

// A func_cntl3 of 0 marks a layout without the fractional register, and Vco tests for this value.
const XpllLayout Xpll::kZembra{kZembraRows, 0x07E0, 0x07E4, 0};
const XpllLayout Xpll::kTN20{kTN20Rows, 0x07E0, 0x07E4, 0};
const XpllLayout Xpll::kQuessa{kQuessaRows, 0x0718, 0x071C, 0x0720};

Xpll::Xpll(const sim::Clock& clock, const XpllLayout& layout, uint32_t crystal, uint32_t multiplier,
           bool acknowledges, const std::map<uint32_t, uint32_t>& values)
    : RegisterBlock(layout.rows),
      clock_(clock),
      layout_(layout),
      crystal_(crystal),
      multiplier_(multiplier),
      acknowledges_(acknowledges) {
  for (const auto& [offset, value] : values) {
    if (Row(offset) != nullptr) SetValue(offset, value);
  }
}

// Acknowledging needs the request bit still set in the stored value as well as the deadline
// reached, so clearing bit 3 drops both acknowledge bits at once.
bool Xpll::Acknowledged() const {
  return acknowledges_ && (Value(layout_.func_cntl) & kRequest) != 0 && clock_.Reached(ack_at_ns_);
}

uint32_t Xpll::OnRead(const RegisterRow& row, uint32_t value) {
  return row.offset == layout_.func_cntl && Acknowledged() ? value | kAcknowledges : value;
}

void Xpll::OnWrite(const RegisterRow& row, uint32_t value) {
  writes_.Add(row.offset, value);
  if (row.offset != layout_.func_cntl) return;
  if (value & kRequest) {
    // Only a 0-to-1 edge of the request starts the 50 us timer. Writing the bit again while it is
    // set keeps the first deadline.
    if (!requested_) ack_at_ns_ = clock_.After(Microseconds(kAcknowledgeUs));
  }
  // The bit is tracked as written, so a later write that clears it makes the next set write a new
  // edge.
  requested_ = (value & kRequest) != 0;
}

uint32_t Xpll::Vco() const {
  const uint32_t control = Value(layout_.func_cntl);
  // Reset is tested before bypass: the Quessa reset value 0x5 has both bits set and gives a VCO of
  // 0.
  if (control & kReset) return 0;
  if (control & kBypass) return crystal_;
  const uint64_t reference = kReference.Extract(control) + 1;
  if (layout_.func_cntl3 != 0) {
    const uint64_t feedback = FieldValue(layout_.func_cntl3, kFractionalFeedback);
    // The product is formed in 64 bits because crystal times a 26-bit divider exceeds 32 bits. For
    // example, crystal 2700, feedback 0x1A0000 and reference field 1 give 2700 x 1703936 / 16384 /
    // 2 = 140400.
    return static_cast<uint32_t>(uint64_t{crystal_} * feedback / kFractionOne / reference);
  }
  const uint64_t feedback = kFeedback.Extract(control);
  // For the reset value 0x00030940, the feedback is 0x094 = 148 and the reference field is 3, so
  // the divisor is 4. With crystal 2700 and multiplier 2 this gives 2700 x 148 x 2 / 4 = 199800.
  return static_cast<uint32_t>(uint64_t{crystal_} * feedback * multiplier_ / reference);
}

uint32_t Xpll::Clock(int which) const {
  const uint32_t control2 = Value(layout_.func_cntl2);
  // The reset value 0x04200000 puts 2 in both source fields with both DIV_EN bits clear, so VCLK
  // and DCLK start out taking the VCO undivided.
  if (kSource[which].Extract(control2) != kXpllSource) return 0;
  const bool divided = kDivided[which].Extract(control2) != 0;
  // With the divider on, the ratio is HILEN + LOLEN + 2, so HILEN 3 and LOLEN 3 divide by 8.
  const uint32_t ratio =
      divided ? kHighLength[which].Extract(control2) + kLowLength[which].Extract(control2) + 2 : 1;
  return Vco() / ratio;
}

}  // namespace sim
