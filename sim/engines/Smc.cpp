/*
 * Models the SMC behind register hooks: the index/data pair reaches a byte-array SRAM, and the
 * control register boots the SMC after checking the image. The mailbox queues one delayed answer
 * per message. Answers can restrict levels or load the driver state from SRAM. The level and
 * busy-count registers are then computed on read from the board activity and that state.
 */
#include "sim/engines/Smc.h"

#include <algorithm>

#include "sim/regs/RegisterFile.h"

namespace sim {
namespace {

constexpr uint32_t kMagic = 0x56534D43;  // "VSMC"
constexpr uint32_t kLengthField = 0x0108;
constexpr uint32_t kCrcField = 0x010C;
constexpr uint8_t kRestrictFirst = 0x13;
constexpr uint8_t kRestrictLast = 0x15;
constexpr uint8_t kThermalAlert = 0x16;
constexpr uint8_t kPowerSource = 0x17;
constexpr uint8_t kSwitchToDriverState = 0x20;
constexpr uint8_t kFirstLevelCode = 10;

// The layout of a state in SRAM: a flags dword, then three levels of 80
// bytes with the thresholds at 8 and the sampling period at 12.
constexpr uint32_t kFirstLevel = 4;
constexpr uint32_t kLevelSize = 80;
constexpr uint32_t kThresholds = 8;
constexpr uint32_t kSamplingPeriod = 12;

// Standard reflected CRC-32, one bit at a time; the mask is all ones when the low bit is set.
uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = ~0u;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

}  // namespace

Smc::Smc(const Clock& clock, uint32_t activity_percent, const FaultConfig& faults)
    : RegisterBlock(kRows),
      clock_(clock),
      activity_percent_(activity_percent),
      silent_(faults.Has(Fault::kSmcSilent)),
      refuses_(faults.Has(Fault::kSmcRefuses)),
      sram_stuck_(faults.Has(Fault::kSmcSramStuck)) {
  // Without this fault answers_left_ stays empty and messages are never counted.
  if (faults.Has(Fault::kSmcSilentAfter)) answers_left_ = faults.smc_silent_after;
}

void Smc::Attach(RegisterFile& registers) {
  // Seeds every row from the stored plain registers before the block takes them over.
  for (const RegisterRow& row : rows()) SetValue(row.offset, registers.Stored(row.offset));
  RegisterBlock::Attach(registers);
}

uint32_t Smc::Dword(uint32_t address) const {
  // The highest dword start is 0xBFFC; anything past it, including SMC_ISR addresses up to 0xFFFC,
  // reads all ones.
  if (address > kSramSize - 4) return ~0u;
  return uint32_t{sram_[address]} << 24 | uint32_t{sram_[address + 1]} << 16 | uint32_t{sram_[address + 2]} << 8 |
         sram_[address + 3];
}

uint32_t Smc::OnRead(const RegisterRow& row, uint32_t value) {
  switch (row.offset) {
    case kData:
      return Dword(Address());
    case kMailbox:
      // The answer is delivered lazily: the first mailbox read at or after the deadline deposits
      // it, keeping the message bits.
      if (answer_at_ && clock_.Reached(*answer_at_)) {
        answer_at_.reset();
        SetValue(kMailbox, kAnswer.Deposit(Value(kMailbox), answer_));
      }
      return Value(kMailbox);
    case kBusyCount:
      // Outside a running state, the stored power-on values show through.
      return Runs() ? BusyAt(CurrentLevel()) & 0xFFFF : value;
    case kLevelStatus:
      return Runs() ? kLevel.Deposit(value, CurrentLevel()) : value;
    default:
      return value;
  }
}

void Smc::OnWrite(const RegisterRow& row, uint32_t value) {
  switch (row.offset) {
    case kData: {
      const uint32_t address = Address();
      if (sram_stuck_ || address >= kSramSize) return;
      for (uint32_t i = 0; i < 4; ++i) sram_[address + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
      return;
    }
    case kControl:
      // Clearing either bit stops the SMC and drops any pending answer.
      if ((value & kControlRunning) != kControlRunning) {
        boot_ = Boot::kStopped;
        answer_at_.reset();
      } else if (boot_ == Boot::kStopped) {
        Start();
      }
      return;
    case kMailbox:
      messages_.push_back(static_cast<uint8_t>(value));
      // Every write cancels the previous pending answer, even when the SMC is not running and
      // nothing replaces it.
      answer_at_.reset();
      if (boot_ == Boot::kRunning) Post(static_cast<uint8_t>(value));
      return;
    default:
      return;
  }
}

void Smc::Start() {
  if (!ImageValid()) {
    boot_ = Boot::kHalted;
    return;
  }
  boot_ = Boot::kRunning;
  // Each boot lifts any earlier level restriction.
  highest_ = 2;
}

bool Smc::ImageValid() const {
  if (Dword(kImageStart) != kMagic) return false;
  const uint32_t length = Dword(kLengthField);
  // The length counts from 0x100 and must cover more than the 0x20-byte header. For example,
  // 0x1000 gives an end of 0x1100 and a CRC over 0x120-0x10FF.
  if (length <= kImageBody - kImageStart || length > kSramSize - kImageStart) return false;
  const uint32_t end = kImageStart + length;
  if (Crc32(sram_.data() + kImageBody, end - kImageBody) != Dword(kCrcField)) return false;
  // The reset vector comes from the register, not from SRAM.
  const uint32_t reset = Value(kResetVector);
  return reset >= kImageBody && reset < end;
}

void Smc::Post(uint8_t message) {
  if (silent_) return;
  if (answers_left_) {
    // Once the count is used up, further messages get no answer at all.
    if (*answers_left_ == 0) return;
    --*answers_left_;
  }
  answer_ = refuses_ ? kAnswerRefused : Answer(message);
  answer_at_ = clock_.After(kAnswerNs);
}

uint8_t Smc::Answer(uint8_t message) {
  if (message >= kRestrictFirst && message <= kRestrictLast) {
    // 0x13 allows level 2, 0x14 level 1, 0x15 only level 0.
    highest_ = 2 - (message - kRestrictFirst);
    return kAnswerOk;
  }
  if (message == kThermalAlert || message == kPowerSource) return kAnswerOk;
  if (message != kSwitchToDriverState) return kAnswerUnknown;
  std::optional<State> state = ReadState(kDriverState);
  // An invalid driver state leaves any earlier active state in place.
  if (!state) return kAnswerUnknown;
  active_ = state;
  return kAnswerOk;
}

std::optional<Smc::State> Smc::ReadState(uint32_t address) const {
  State state{};
  for (uint32_t i = 0; i < state.size(); ++i) {
    const uint32_t level = address + kFirstLevel + i * kLevelSize;
    state[i] = {.code = sram_[level],
                .activity_thresholds = Dword(level + kThresholds),
                .sampling_period = Dword(level + kSamplingPeriod)};
    // The levels must carry codes 10, 11 and 12 in order; one wrong code rejects the whole state.
    if (state[i].code != kFirstLevelCode + i) return std::nullopt;
  }
  return state;
}

uint32_t Smc::BusyAt(uint32_t level) const {
  if (!active_) return 0;
  // Activity 150 with period 0x2000 gives 150 * 8192 / 200 = 6144.
  return activity_percent_ * ((*active_)[level].sampling_period & 0xFFFF) / 200;
}

bool Smc::Runs() const { return boot_ == Boot::kRunning && active_.has_value(); }

uint32_t Smc::CurrentLevel() const {
  // Without a running state, the level is the stored field.
  if (!Runs()) return FieldValue(kLevelStatus, kLevel);
  uint32_t level = 0;
  while (level < highest_ && BusyAt(level) > ((*active_)[level].activity_thresholds & 0xFFFF)) ++level;
  return level;
}

}  // namespace sim
