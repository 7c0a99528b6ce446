#include "sim/engines/DpmBlock.h"

#include "sim/regs/RegisterFile.h"

namespace sim {
namespace {

constexpr RegisterRow Plain(uint32_t offset, const char* name) { return {.offset = offset, .name = name}; }

constexpr size_t kSteps = 20;
constexpr size_t kLevels = 4;
constexpr size_t kRowCount = 1 + 9 + 2 * kSteps + kLevels + 1 + 5 + 6 + 4 + 1 + 1;

constexpr std::array<RegisterRow, kRowCount> MakeRows() {
  std::array<RegisterRow, kRowCount> rows{};
  size_t n = 0;
  rows[n++] = {.offset = DpmBlock::kSpllFuncCntl, .name = "CG_SPLL_FUNC_CNTL", .hook = RegisterHook::kReadWrite};
  constexpr const char* kControls[] = {"SCLK_PULSE_SKP_CNTL", "CG_SPLL_CNTL_0608", "CG_SPLL_CNTL_060C",
                                       "MPLL_FUNC_CNTL",      "CG_MPLL_CNTL_0614", "GENERAL_PWRMGT",
                                       "CG_PWRMGT_061C",      "SCLK_PWRMGT_CNTL",  "MCLK_PWRMGT_CNTL"};
  for (uint32_t i = 0; i < 9; ++i) rows[n++] = Plain(0x604 + 4 * i, kControls[i]);
  for (uint32_t i = 0; i < kSteps; ++i) {
    rows[n++] = Plain(0x648 + 8 * i, "SCLK_FREQ_SETTING_STEP_PART1");
    rows[n++] = Plain(0x64C + 8 * i, "SCLK_FREQ_SETTING_STEP_PART2");
  }
  for (uint32_t i = 0; i < kLevels; ++i) rows[n++] = Plain(0x6E8 + 4 * i, "MPLL_FREQ_LEVEL");
  rows[n++] = Plain(0x6F8, "VID_RESPONSE_TIME");
  constexpr const char* kProfiles[] = {"CTXSW_PROFILE_INDEX", "HIGH_PROFILE_INDEX", "MED_PROFILE_INDEX",
                                       "LOW_PROFILE_INDEX", "TARGET_AND_CURRENT_PROFILE_INDEX"};
  for (uint32_t i = 0; i < 5; ++i) rows[n++] = Plain(0x6FC + 4 * i, kProfiles[i]);
  constexpr const char* kPins[] = {"LOWER_GPIO_ENABLE",          "UPPER_GPIO_ENABLE",
                                   "CG_VID_0718",                "HIGH_VID_LOWER_GPIO_CNTL",
                                   "MEDIUM_VID_LOWER_GPIO_CNTL", "LOW_VID_LOWER_GPIO_CNTL"};
  for (uint32_t i = 0; i < 6; ++i) rows[n++] = Plain(0x710 + 4 * i, kPins[i]);
  for (uint32_t i = 0; i < 4; ++i) rows[n++] = Plain(0x7B0 + 4 * i, "PERFORMANCE_MONITOR_REG");
  rows[n++] = Plain(0x7D8, "MPLL_FUNC_CNTL_2");
  rows[n++] = {.offset = DpmBlock::kVblankStatus,
               .name = "D1MODE_VBLANK_STATUS",
               .write_one_to_clear = DpmBlock::kVblankSeen,
               .hook = RegisterHook::kReadWrite};
  return rows;
}

constexpr std::array<RegisterRow, kRowCount> kRows = MakeRows();

}  // namespace

DpmBlock::DpmBlock(const Clock& clock, bool never_locks, bool vblank_stuck)
    : RegisterBlock(kRows), clock_(clock), never_locks_(never_locks), vblank_stuck_(vblank_stuck) {}

void DpmBlock::Attach(RegisterFile& registers) {
  registers_ = &registers;
  for (const RegisterRow& row : rows()) SetValue(row.offset, registers.Stored(row.offset));
  sleep_ = Value(kSpllFuncCntl) & kSpllSleep;
  RegisterBlock::Attach(registers);
}

uint32_t DpmBlock::OnRead(const RegisterRow& row, uint32_t value) {
  switch (row.offset) {
    case kSpllFuncCntl:
      if (!relocking_) return value;
      return (value & ~kSpllLocked) | (!never_locks_ && clock_.Reached(locked_at_) ? kSpllLocked : 0);
    case kVblankStatus:
      if (!(value & kVblankSeen) && !vblank_stuck_ && (registers_->Stored(kD1CrtcControl) & 1) &&
          Frame() > cleared_frame_) {
        value |= kVblankSeen;
        SetValue(kVblankStatus, value);
      }
      return value;
    default:
      return value;
  }
}

void DpmBlock::OnWrite(const RegisterRow& row, uint32_t value) {
  switch (row.offset) {
    case kSpllFuncCntl:
      if ((value & kSpllSleep) != sleep_) {
        sleep_ = value & kSpllSleep;
        relocking_ = true;
        locked_at_ = clock_.After(kRelockNs);
      }
      break;
    case kVblankStatus:
      if (value & kVblankSeen) cleared_frame_ = Frame();
      break;
    default:
      break;
  }
}

}  // namespace sim
