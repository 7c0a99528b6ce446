/*
 * Models the power-management block as a compile-time table of rows whose hooks overlay timed
 * behaviour on stored values, each behaviour timed from a deadline on the shared Clock. The
 * profile engine advances lazily. Update runs only on a status read, a profile or GENERAL_PWRMGT
 * write, or a test accessor, and it replays the samples that fell due since the last call. Attach
 * must run first, since it loads the stored values and sets registers_, which several hooks
 * dereference.
 */
#include "sim/engines/DpmBlock.h"

#include "sim/regs/RegisterFile.h"

namespace sim {
namespace {

constexpr RegisterRow Plain(uint32_t offset, const char* name) { return {.offset = offset, .name = name}; }
constexpr RegisterRow Status(uint32_t offset, const char* name) {
  return {.offset = offset, .name = name, .read_only = ~0u, .hook = RegisterHook::kRead};
}

constexpr size_t kSteps = 20;
constexpr size_t kLevels = 4;
// Table order: 3 fuse rows, SPLL, 9 controls, 2 per engine step, memory levels, VID response, 4
// profiles plus target/current, 6 pins, 3 sampling rows, 4 monitors, 3 rows from RLC on, 3 display
// rows: 82 in all.
constexpr size_t kRowCount = 3 + 1 + 9 + 2 * kSteps + kLevels + 1 + 5 + 6 + 3 + 4 + 3 + 3;

constexpr uint32_t kFuseStart = 1u << 2;
constexpr uint32_t kFuseDone = 1u << 7;
constexpr uint32_t kFuseWords = 0x200;
constexpr uint32_t kRlcRequest = 0xF;
constexpr uint32_t kRlcAnswer = 0xF0;
constexpr uint32_t kRlcGraphicsClockOn = 2;
constexpr uint32_t kRlcDone = 0x10;
constexpr uint32_t kProfileStatus = 0xFFFF000F;
constexpr uint32_t kProfileEnable = 1u << 10;
constexpr uint32_t kActivityProfiles = 3;  // low, medium, high; 3 is the context switch
constexpr int kCatchUpSamples = 4;         // the engine settles within three samples
constexpr uint64_t kIdlePeriodNs = 1'000'000;

constexpr std::array<RegisterRow, kRowCount> MakeRows() {
  std::array<RegisterRow, kRowCount> rows{};
  size_t n = 0;
  rows[n++] = {.offset = DpmBlock::kFuseControl, .name = "RCU_FCTRL", .hook = RegisterHook::kWrite};
  rows[n++] = Status(DpmBlock::kFuseStatus, "RCU_STATUS");
  rows[n++] = Status(DpmBlock::kSpareFuse, "RCU_SPARE_EFUSE");
  rows[n++] = {.offset = DpmBlock::kSpllFuncCntl, .name = "CG_SPLL_FUNC_CNTL", .hook = RegisterHook::kReadWrite};
  constexpr const char* kControls[] = {"SCLK_PULSE_SKP_CNTL",      "CG_SPLL_CNTL_0608", "CG_SPLL_CNTL_060C",
                                       "MPLL_FUNC_CNTL",           "CG_MPLL_CNTL_0614", "GENERAL_PWRMGT",
                                       "THERMAL_PROTECT_COUNTER",  "SCLK_PWRMGT_CNTL",  "MCLK_PWRMGT_CNTL"};
  for (uint32_t i = 0; i < 9; ++i) {
    rows[n] = Plain(0x604 + 4 * i, kControls[i]);
    // GENERAL_PWRMGT starts and stops the profile engine.
    if (rows[n].offset == DpmBlock::kGeneralPwrmgt) rows[n].hook = RegisterHook::kWrite;
    ++n;
  }
  for (uint32_t i = 0; i < kSteps; ++i) {
    rows[n++] = Plain(0x648 + 8 * i, "SCLK_FREQ_SETTING_STEP_PART1");
    rows[n++] = Plain(0x64C + 8 * i, "SCLK_FREQ_SETTING_STEP_PART2");
  }
  for (uint32_t i = 0; i < kLevels; ++i) rows[n++] = Plain(0x6E8 + 4 * i, "MPLL_FREQ_LEVEL");
  rows[n++] = Plain(0x6F8, "VID_RESPONSE_TIME");
  constexpr const char* kProfiles[] = {"CTXSW_PROFILE_INDEX", "HIGH_PROFILE_INDEX", "MED_PROFILE_INDEX",
                                       "LOW_PROFILE_INDEX"};
  // Enabling or disabling a profile moves a target left disabled at once.
  for (uint32_t i = 0; i < 4; ++i) {
    // Profile p lives at kCtxswProfile + 4 x (3 - p), with the context-switch profile first and
    // low last; Enabled relies on this layout.
    rows[n++] = {.offset = DpmBlock::kCtxswProfile + 4 * i, .name = kProfiles[i], .hook = RegisterHook::kWrite};
  }
  rows[n++] = {.offset = DpmBlock::kTargetAndCurrent,
               .name = "TARGET_AND_CURRENT_PROFILE_INDEX",
               .read_only = kProfileStatus,
               .hook = RegisterHook::kRead};
  constexpr const char* kPins[] = {"LOWER_GPIO_ENABLE",          "UPPER_GPIO_ENABLE",
                                   "CG_VID_0718",                "HIGH_VID_LOWER_GPIO_CNTL",
                                   "MEDIUM_VID_LOWER_GPIO_CNTL", "LOW_VID_LOWER_GPIO_CNTL"};
  for (uint32_t i = 0; i < 6; ++i) rows[n++] = Plain(0x710 + 4 * i, kPins[i]);
  rows[n++] = Plain(DpmBlock::kBusySampling, "CG_BUSY_SAMPLING_PARAMETERS");
  rows[n++] = Plain(DpmBlock::kRaising, "RAISING_THRESHOLDS");
  rows[n++] = Plain(DpmBlock::kLowering, "LOWERING_THRESHOLDS");
  for (uint32_t i = 0; i < 4; ++i) rows[n++] = Plain(0x7B0 + 4 * i, "PERFORMANCE_MONITOR_REG");
  rows[n++] = {.offset = DpmBlock::kRlc,
               .name = "CG_RLC_REQ_AND_RSP",
               .read_only = kRlcAnswer,
               .hook = RegisterHook::kReadWrite};
  rows[n++] = Plain(0x7D8, "MPLL_FUNC_CNTL_2");
  rows[n++] = Plain(DpmBlock::kThermalCtrl, "CG_THERMAL_CTRL");
  rows[n++] = Status(DpmBlock::kD1CrtcStatus, "D1CRTC_STATUS");
  rows[n++] = {.offset = DpmBlock::kVblankStatus,
               .name = "D1MODE_VBLANK_STATUS",
               .write_one_to_clear = DpmBlock::kVblankSeen,
               .hook = RegisterHook::kReadWrite};
  rows[n++] = Status(DpmBlock::kD2CrtcStatus, "D2CRTC_STATUS");
  return rows;
}

constexpr std::array<RegisterRow, kRowCount> kRows = MakeRows();
// This compiles only if MakeRows wrote the last slot, so a kRowCount larger than the rows written
// is caught.
static_assert(kRows[kRowCount - 1].offset == DpmBlock::kD2CrtcStatus);

// Words the config leaves out read 0; vector::at throws for a word index of 512 or more.
std::vector<uint32_t> SpareFuses(const DpmConfig& config) {
  std::vector<uint32_t> words(kFuseWords, 0);
  for (const auto& [word, value] : config.spare_efuses) words.at(word) = value;
  return words;
}

}  // namespace

// A 0 kHz crystal becomes 1 so that SamplePeriodNs never divides by zero.
DpmBlock::DpmBlock(const Clock& clock, uint32_t crystal_khz, const DpmConfig& config, const FaultConfig& faults)
    : RegisterBlock(kRows),
      clock_(clock),
      crystal_khz_(crystal_khz == 0 ? 1 : crystal_khz),
      activity_percent_(config.activity_percent),
      spare_fuses_(SpareFuses(config)),
      never_locks_(faults.Has(Fault::kSpllNeverLocks)),
      vblank_stuck_(faults.Has(Fault::kVblankStuck)),
      rlc_silent_(faults.Has(Fault::kRlcSilent)),
      fuse_never_done_(faults.Has(Fault::kEfuseNeverDone)),
      profile_stuck_(faults.Has(Fault::kProfileStuck)) {}

// Values are loaded before the base Attach so the hooks see the power-on state. Example:
// 0x00030006 at 0x70C gives target 2, current 1 and busy 3. relocking_ stays false until bit 25
// changes.
void DpmBlock::Attach(RegisterFile& registers) {
  registers_ = &registers;
  for (const RegisterRow& row : rows()) SetValue(row.offset, registers.Stored(row.offset));
  sleep_ = Value(kSpllFuncCntl) & kSpllSleep;
  const uint32_t profiles = Value(kTargetAndCurrent);
  target_ = profiles & 3;
  current_ = (profiles >> 2) & 3;
  busy_ = profiles >> 16;
  running_ = (Value(kGeneralPwrmgt) & 1) != 0;
  next_sample_ = clock_.After(SamplePeriodNs());
  RegisterBlock::Attach(registers);
}

uint32_t DpmBlock::CrtcStatus(uint32_t control, uint32_t value) const {
  // A frame of 16,666,666 ns is in blank from 15,166,666 ns on, so at 16,000,000 ns an enabled
  // display reads 1. Its control register is read from the register file.
  const bool blank = !vblank_stuck_ && (registers_->Stored(control) & 1) != 0 &&
                     clock_.Now() % kFrameNs >= kFrameNs - kBlankNs;
  return (value & ~1u) | (blank ? 1 : 0);
}

uint32_t DpmBlock::OnRead(const RegisterRow& row, uint32_t value) {
  switch (row.offset) {
    case kFuseStatus: {
      const bool done = fuse_done_at_ && !fuse_never_done_ && clock_.Reached(*fuse_done_at_);
      return done ? value | kFuseDone : value & ~kFuseDone;
    }
    case kSpareFuse:
      return fuse_done_at_ && !fuse_never_done_ && clock_.Reached(*fuse_done_at_) ? spare_fuses_[fuse_word_] : value;
    case kSpllFuncCntl:
      // Until bit 25 first changes, bit 29 reads as stored; after that it reads 0 until
      // locked_at_.
      if (!relocking_) return value;
      return (value & ~kSpllLocked) | (!never_locks_ && clock_.Reached(locked_at_) ? kSpllLocked : 0);
    case kTargetAndCurrent:
      Update();
      return (value & ~kProfileStatus) | target_ | current_ << 2 | busy_ << 16;
    case kRlc:
      if (!answer_at_ || rlc_silent_ || !clock_.Reached(*answer_at_)) return value;
      return (value & ~kRlcAnswer) | kRlcDone;
    case kD1CrtcStatus:
      return CrtcStatus(kD1CrtcControl, value);
    case kD2CrtcStatus:
      return CrtcStatus(kD2CrtcControl, value);
    case kVblankStatus:
      // The bit latches through SetValue until it is written 1 to clear. It is set once a frame
      // after cleared_frame_ has begun, in blank or not; from power-on that happens at kFrameNs.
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
    case kFuseControl:
      // A start while a read is pending keeps the first word and its deadline. Example: 0x1234 has
      // bit 2 set and reads word 0x123.
      if ((value & kFuseStart) == 0) {
        fuse_done_at_.reset();
      } else if (!fuse_done_at_) {
        fuse_word_ = (value >> 4) & (kFuseWords - 1);
        fuse_done_at_ = clock_.After(kAnswerNs);
      }
      break;
    case kSpllFuncCntl:
      // Only a change of bit 25 restarts the 20 us relock.
      if ((value & kSpllSleep) != sleep_) {
        sleep_ = value & kSpllSleep;
        relocking_ = true;
        locked_at_ = clock_.After(kRelockNs);
      }
      break;
    case kGeneralPwrmgt:
      // On enable the first sample is a full period away. On disable Update runs first, so the
      // engine catches up to now before it freezes.
      if ((value & 1) != 0 && !running_) {
        running_ = true;
        next_sample_ = clock_.After(SamplePeriodNs());
        Update();
      } else if ((value & 1) == 0 && running_) {
        Update();
        running_ = false;
      }
      break;
    case kRlc:
      // Any other request drops the answer; rewriting 2 keeps the pending deadline.
      if ((value & kRlcRequest) != kRlcGraphicsClockOn) {
        answer_at_.reset();
      } else if (!answer_at_) {
        answer_at_ = clock_.After(kAnswerNs);
      }
      break;
    case kVblankStatus:
      // This keeps the bit from being set again until the next frame begins.
      if (value & kVblankSeen) cleared_frame_ = Frame();
      break;
    case kCtxswProfile:
    case kCtxswProfile + 4:
    case kCtxswProfile + 8:
    case kCtxswProfile + 12:
      Update();
      break;
    default:
      break;
  }
}

uint32_t DpmBlock::CurrentProfile() {
  Update();
  return current_;
}

uint32_t DpmBlock::EngineStep() { return (ProfileIndexOfCurrent() >> 4) & 0x1F; }

uint32_t DpmBlock::MemoryLevel() { return (ProfileIndexOfCurrent() >> 2) & 3; }

uint32_t DpmBlock::VoltageStep() { return ProfileIndexOfCurrent() & 3; }

uint64_t DpmBlock::VidPattern() {
  // Step s selects slot 3 - s. Example: step 1 uses the GPIO control at 0x720 and bits 6-8 of
  // 0x740.
  const uint32_t slot = 3 - VoltageStep();
  const uint64_t lower = Value(kCtxswVidLowerGpio + 4 * slot) & Value(kLowerGpioEnable);
  const uint64_t upper = (registers_->Stored(kVidUpperGpio) >> (3 * slot)) & Value(kUpperGpioEnable) & 7;
  return lower | upper << 32;
}

bool DpmBlock::Enabled(uint32_t profile) const {
  return (Value(kCtxswProfile + 4 * (3 - profile)) & kProfileEnable) != 0;
}

uint64_t DpmBlock::SamplePeriodNs() const {
  const uint32_t parameters = Value(kBusySampling);
  const uint64_t count = parameters & 0xFFFF;
  if (count == 0) return kIdlePeriodNs;
  const uint64_t ticks = count << (2 * ((parameters >> 16) & 0xF));
  // Ticks x 1,000,000 / kHz is split into quotient and remainder, since ticks can reach 0xFFFF <<
  // 30 and the product would overflow. Example: 400 ticks at 27,000 kHz give 14,814 ns.
  return ticks / crystal_khz_ * 1'000'000 + ticks % crystal_khz_ * 1'000'000 / crystal_khz_;
}

uint32_t DpmBlock::BusyCount() const {
  // The count is the activity percent of half the period count: 50% of 1000 is 250. It is clamped
  // because busy_ fills bits 16-31 of 0x70C.
  const uint64_t count = uint64_t{activity_percent_} * (Value(kBusySampling) & 0xFFFF) / 200;
  return count > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(count);
}

std::optional<uint32_t> DpmBlock::Nearest(uint32_t profile) const {
  // At each distance the lower side is tried first, so ties go down. Example: target 1 with
  // profiles 0 and 2 enabled moves to 0.
  for (uint32_t distance = 1; distance < 4; ++distance) {
    if (profile >= distance && Enabled(profile - distance)) return profile - distance;
    if (profile + distance < 4 && Enabled(profile + distance)) return profile + distance;
  }
  return std::nullopt;
}

std::optional<uint32_t> DpmBlock::NextUp(uint32_t profile) const {
  // The scan stops below kActivityProfiles, so sampling never raises the target into profile 3.
  for (uint32_t p = profile + 1; p < kActivityProfiles; ++p) {
    if (Enabled(p)) return p;
  }
  return std::nullopt;
}

std::optional<uint32_t> DpmBlock::NextDown(uint32_t profile) const {
  // p-- > 0 tests and then decrements, scanning from profile - 1 down to 0.
  for (uint32_t p = profile; p-- > 0;) {
    if (Enabled(p)) return p;
  }
  return std::nullopt;
}

void DpmBlock::Move(uint32_t profile, uint64_t at) {
  if (profile == target_) return;
  target_ = profile;
  following_ = true;
  // During catch-up, at is the sample's scheduled time, so the follow deadline may already have
  // passed.
  follow_at_ = at + kFollowNs;
}

void DpmBlock::Sample(uint64_t at) {
  busy_ = BusyCount();
  const uint32_t raising = Value(kRaising);
  const uint32_t lowering = Value(kLowering);
  std::optional<uint32_t> next;
  if (raising == ~0u && lowering == ~0u) {
    next = Enabled(0) ? std::optional<uint32_t>(0) : NextUp(0);
  } else if (target_ < 2 && busy_ > ((target_ == 0 ? raising : raising >> 16) & 0xFFFF)) {
    next = NextUp(target_);
  } else if (target_ == 1 || target_ == 2) {
    if (busy_ < ((target_ == 2 ? lowering : lowering >> 16) & 0xFFFF)) next = NextDown(target_);
  }
  if (next) Move(*next, at);
}

void DpmBlock::Follow() {
  if (!following_ || profile_stuck_ || !clock_.Reached(follow_at_)) return;
  current_ = target_;
  following_ = false;
}

void DpmBlock::Update() {
  if (!running_) return;
  Follow();
  if (!Enabled(target_)) {
    if (const std::optional<uint32_t> nearest = Nearest(target_)) Move(*nearest, clock_.Now());
  }
  const uint64_t period = SamplePeriodNs();
  for (int i = 0; i < kCatchUpSamples && clock_.Reached(next_sample_); ++i) {
    Sample(next_sample_);
    next_sample_ += period;
  }
  // The rest of the backlog is skipped. Example: next 1000, period 100 and now 1350 give 1000 + 4
  // x 100 = 1400.
  if (clock_.Reached(next_sample_)) next_sample_ += ((clock_.Now() - next_sample_) / period + 1) * period;
  // This completes moves that came due during the replay.
  Follow();
}

}  // namespace sim
