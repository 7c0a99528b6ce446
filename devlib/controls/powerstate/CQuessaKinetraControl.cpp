/*
 * Binds the Quessa chips to CLibraryKinetraControl through the kQuessa family description, with
 * the microcode loaded before each library call rather than at construction. It also reads the
 * engine and memory clocks back from the PLL registers by dword index.
 */
#include "devlib/controls/powerstate/CQuessaKinetraControl.h"

#include "devlib/controls/clock/QuessaPllDividers.h"
#include "devlib/controls/powerstate/RlcMicrocode.h"

namespace devlib {
namespace {

constexpr uint32_t kControl = CQuessaKinetraControl::kPowerManagementControl;
constexpr uint32_t kSclkPwrmgtCntl = 0x644;
constexpr uint32_t kMclkPwrmgtCntl = 0x648;

// The status fields come in this order: current, target, entry level, SCLK index, MCLK index, VID
// index and activity. The two zero masks omit the entry-level and activity lines from PrintStatus.
constexpr CLibraryKinetraControl::Family kQuessa = {
    .name = "CQuessaKinetraControl",
    .microcode = kQuessaRlcMicrocode,
    .rlcStatus = CQuessaKinetraControl::kRlcStatus,
    .dpmControl = kControl,
    .loadsAtConstruction = false,
    .globalControls = {{{kControl, 1},
                        {kControl, 2},
                        {kControl, 4},
                        {kControl, 23},
                        {kControl, 20},
                        {kControl, 12},
                        {kControl, 13},
                        {kSclkPwrmgtCntl, 0},
                        {kMclkPwrmgtCntl, 5},
                        {kControl, 10},
                        {kSclkPwrmgtCntl, 7}}},
    .dpmStatus = 0x66C,
    .statusFields = {{{4, 0xF}, {0, 0xF}, {0, 0}, {16, 0x1F}, {8, 0xF}, {28, 3}, {0, 0}}},
    .lowVid = 0x678,
    .vidEnable = 0x670,
};

// The PLL registers (dword indexes).
constexpr uint32_t kSpllFuncCntl = 384;
constexpr uint32_t kSpllFuncCntl2 = 385;
constexpr uint32_t kSpllFeedback = 386;
constexpr uint32_t kMpllReference = 389;
constexpr uint32_t kMpllDivider = 391;
constexpr uint32_t kMpllFeedback = 395;
constexpr uint32_t kMpllFuncCntl2 = 396;
constexpr double kFeedbackFraction = 16384.0;
constexpr uint32_t kFixedReferenceMhz = 100;

uint32_t Bits(uint32_t value, uint32_t shift, uint32_t mask) { return value >> shift & mask; }

}  // namespace

CQuessaKinetraControl::CQuessaKinetraControl(CDevice* device) : CLibraryKinetraControl(device, kQuessa) {}

uint32_t CQuessaKinetraControl::GetSPLLEngineClock() {
  const uint32_t control = device()->ReadRegByIndex32(kSpllFuncCntl);
  device()->ReadRegByIndex32(kSpllFuncCntl2);  // read as the hardware expects, not used
  const uint32_t feedback = device()->ReadRegByIndex32(kSpllFeedback);
  // The reference clock's value divided by 100 is used as MHz.
  const auto referenceMhz = static_cast<uint32_t>(device()->GetReferenceClock()) / 100;
  // For example, take a reference of 100, a feedback of 393216 (24 after dividing by 16384) and a
  // field at bit 4 of 0. That gives 2400. With bit 2 set and fields 3 and 5 at bits 12 and 16, the
  // divider is 10, giving 240.
  const auto clock = static_cast<uint32_t>(referenceMhz * ((feedback & 0x3FFFFFF) / kFeedbackFraction) /
                                           (Bits(control, 4, 0x3F) + 1));
  const uint32_t divider = (control & 1u << 2) != 0 ? Bits(control, 12, 0xF) + Bits(control, 16, 0xF) + 2 : 1;
  return clock / divider;
}

uint32_t CQuessaKinetraControl::GetMPLLMemoryClock() {
  const uint32_t feedback = device()->ReadRegByIndex32(kMpllFeedback);
  device()->ReadRegByIndex32(kMpllFuncCntl2);  // read as the hardware expects, not used
  const uint32_t divider = device()->ReadRegByIndex32(kMpllDivider);
  // A reference-select field of 2 means a fixed 100 MHz; any other value uses the board reference.
  const uint64_t referenceMhz = Bits(device()->ReadRegByIndex32(kMpllReference), 8, 0xFF) == 2
                                    ? kFixedReferenceMhz
                                    : static_cast<uint32_t>(device()->GetReferenceClock()) / 100;
  // The feedback is expressed in eighths: the 7-bit integer part times 8 plus the 5-bit field at
  // bit 12. An integer part of 40 with 4 gives 324. The product is computed in 64 bits.
  const uint64_t eighths = (feedback & 0x7F) * 8 + Bits(feedback, 12, 0x1F);
  // The final /8 undoes the eighths. If both divider lookups returned 1 and bit 13 were clear, 100
  // × 324 / 8 / 4 gives 1012 after truncation.
  return static_cast<uint32_t>(referenceMhz * eighths / QuessaFeedbackDivider(Bits(feedback, 7, 0x1F)) / 8 /
                               QuessaOutputDivider(Bits(feedback, 17, 7)) / ((divider & 1u << 13) != 0 ? 8 : 4));
}

}  // namespace devlib
