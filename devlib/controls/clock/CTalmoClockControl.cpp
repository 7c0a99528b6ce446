/*
 * Extends the BIOS clock control with the chip's dynamic power management (DPM). A BIOS clock
 * change goes through four calls: FindActiveDPMProfile picks the profile register, DisableDPM
 * switches DPM off, the BIOS change runs, and UpdateDPMLevel copies the new PLL settings into the
 * active step and level before EnableDPM switches DPM back on. activeProfileRegister is the state
 * these calls share. GetClocks can decode the clocks of the current profile from the step and
 * level registers instead of asking the BIOS. The performance-monitor calls and DumpRegisters read
 * and write registers directly through the device.
 */
#include "devlib/controls/clock/CTalmoClockControl.h"

#include <cstdio>
#include <iterator>
#include <limits>
#include <ostream>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"

namespace devlib {
namespace {

// Bit 25 of CG_SPLL_FUNC_CNTL is pulsed by EnableDPM, and bit 29 of the same register reports that
// the engine PLL has locked.
constexpr uint32_t kSpllPulse = 1u << 25;
constexpr uint32_t kSpllLocked = 1u << 29;
// Bit 12 of the vertical-blank status register, which WaitForVerticalBlank polls.
constexpr uint32_t kVblankSeen = 1u << 12;
// Bit 31 of a step's PART2; DisableDPM refuses to act on a step that lacks it.
constexpr uint32_t kStepValid = 1u << 31;
// Fields of kPerfMonitor4: run in bit 12, period in bits 0-6, time unit in bits 7-11. Units stop
// at 31, so 4^unit (at most 2^62) still fits in 64 bits.
constexpr uint32_t kMonitorRun = 1u << 12;
constexpr uint32_t kPeriodMask = 0x7F;
constexpr uint32_t kUnitShift = 7;
constexpr uint32_t kUnitMask = 0x1F;
constexpr uint32_t kLastUnit = 31;
constexpr uint32_t kVblankPollUs = 100;
constexpr uint32_t kLockPollUs = 10;
// The reference clock is kept in units of 10 kHz; multiplying by this turns it into hertz.
constexpr uint64_t kHzPer10kHz = 10000;

uint32_t Bits(uint32_t value, int shift, uint32_t mask) { return (value >> shift) & mask; }
// Clears the field and inserts the new value cut to the mask's width, so a value that is too wide
// loses its high bits instead of spilling into the neighbouring fields.
uint32_t Put(uint32_t value, int shift, uint32_t mask, uint32_t field) {
  return (value & ~(mask << shift)) | ((field & mask) << shift);
}
uint64_t PowerOfFour(uint32_t unit) { return uint64_t{1} << (2 * unit); }

// The sampling period in whole seconds of unit u and period p: 4^u x p ticks
// of the reference, saturating.
int32_t SamplingSeconds(uint32_t unit, uint32_t period, uint64_t referenceHz) {
  const uint64_t scale = PowerOfFour(unit);
  constexpr uint64_t kLimit = std::numeric_limits<int32_t>::max();
  // Guards scale x period against wrapping; the result saturates at INT32_MAX. Seconds are
  // truncated: unit 9 and period 102 at 27,000,000 Hz give 262,144 x 102 / 27,000,000 = 0.
  if (period != 0 && scale > std::numeric_limits<uint64_t>::max() / period) return static_cast<int32_t>(kLimit);
  const uint64_t seconds = scale * period / referenceHz;
  return static_cast<int32_t>(seconds > kLimit ? kLimit : seconds);
}

// Writes the text and the value in decimal, then flushes the log after each line.
template <typename Value>
void Trace(const char* text, Value value) {
  LogStream() << text << std::dec << value << std::endl;
  FlushLog();
}

void TraceLine(const char* text) {
  LogStream() << text << std::endl;
  FlushLog();
}

}  // namespace

// The reference clock is read once here, so a copy made by Clone carries the value the device
// reported at construction.
CTalmoClockControl::CTalmoClockControl(CGraphicsDevice* device)
    : CQupaBIOSClockControl(device), referenceClock(static_cast<uint32_t>(device->GetReferenceClock())) {}

uint32_t CTalmoClockControl::Read(uint32_t offset) const { return device->ReadReg32(offset); }

void CTalmoClockControl::Write(uint32_t offset, uint32_t value) const { device->WriteReg32(offset, value); }

void CTalmoClockControl::Delay(uint32_t microseconds) const { device->Delay(microseconds); }

uint32_t CTalmoClockControl::CurrentProfileRegister() const {
  static constexpr uint32_t kByCurrent[] = {kLowProfile, kMedProfile, kHighProfile, kCtxswProfile};
  // Bits 2-3 of TARGET_AND_CURRENT_PROFILE_INDEX pick the profile register: 0 LOW, 1 MED, 2 HIGH,
  // 3 context switch.
  return kByCurrent[Bits(Read(kCurrentProfile), 2, 3)];
}

void CTalmoClockControl::WaitForVerticalBlank(const char* who) const {
  // Polls every 100 us for up to 100 ms. A missed blank is only traced, and the caller carries on
  // regardless.
  if (!PollFor(kVblankWaitUs, kVblankPollUs, [this] { return (Read(kVblankStatus) & kVblankSeen) != 0; })) {
    LogStream() << who << " - no vertical blank within 100 ms, going on" << std::endl;
    FlushLog();
  }
}

int CTalmoClockControl::FindActiveDPMProfile() {
  int count = 0;
  // Profiles are visited HIGH, MED, LOW, so LOW wins when several are valid. With none valid the
  // count is 0 and activeProfileRegister keeps its previous value, which is MED at construction.
  for (uint32_t profile : {kHighProfile, kMedProfile, kLowProfile}) {
    if (Read(profile) & kProfileValid) {
      ++count;
      activeProfileRegister = profile;
    }
  }
  return count;
}

int CTalmoClockControl::SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                                  uint32_t flags) {
  // DPM's state is read once. When DPM was on, a missing valid profile or a DisableDPM refusal
  // returns StatusFail before the BIOS is asked for anything; because || short-circuits,
  // DisableDPM is not called when no profile is valid.
  const bool dpm = (Read(kGeneralPwrmgt) & kDpmOn) != 0;
  if (dpm && (FindActiveDPMProfile() <= 0 || !DisableDPM())) return StatusFail;
  int result = CQupaBIOSClockControl::SetClocks(engineClock, engineOut, memoryClock, memoryOut, flags);
  // The settings the BIOS wrote are copied into the active step and level before DPM resumes. A
  // failed PLL lock turns even a successful BIOS result into StatusFail.
  if (dpm) {
    UpdateDPMLevel();
    if (!EnableDPM()) result = StatusFail;
  }
  return result;
}

int CTalmoClockControl::GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) {
  // The profile's clocks are read only when kClockDpmLevel is set and DPM is on. Both getters run
  // even if the first fails, and either failure gives StatusFail.
  if ((flags & kClockDpmLevel) && IsDPMEnabled()) {
    TraceLine("CTalmoClockControl::GetClocks - getting DPM clocks");
    int result = StatusOk;
    if (!GetDPMEngClock(engineClock)) result = StatusFail;
    if (!GetDPMMemClock(memoryClock)) result = StatusFail;
    Trace("CTalmoClockControl::GetClocks - EngClock = ", *engineClock);
    Trace("CTalmoClockControl::GetClocks - MemClock = ", *memoryClock);
    Trace("CTalmoClockControl::GetClocks - ret = ", result);
    return result;
  }
  TraceLine("CTalmoClockControl::GetClocks - getting QUPABIOS clocks");
  return CQupaBIOSClockControl::GetClocks(engineClock, memoryClock, flags);
}

bool CTalmoClockControl::IsDPMEnabled() { return (Read(kGeneralPwrmgt) & kDpmOn) != 0; }

bool CTalmoClockControl::GetDPMEngClock(int32_t* clock) {
  const uint32_t profile = Read(CurrentProfileRegister());
  TraceLine("CTalmoClockControl::GetClocks - getting DPM ENG clocks");
  if (!(profile & kProfileValid)) return false;
  // Bits 4-8 of the profile name one of the 20 steps. PART1 holds the low length (bits 0-3), high
  // length (4-7), feedback (8-15) and reference divider (16-18). PART2 holds the divider enable
  // (bit 9), skip enable (bit 30) and skip value (bits 0-8).
  const uint32_t step = Bits(profile, 4, 0x1F);
  const uint32_t a = Read(kStepPart1 + 8 * step);
  const uint32_t b = Read(kStepPart2 + 8 * step);
  const uint64_t feedback = Bits(a, 8, 0xFF);
  // (feedback | 1) + 1 rounds the feedback up to the next even number: 40 and 41 both give 42.
  // With reference 2700 and a reference field of 1, the VCO is 2700 x 42 / 2 = 56700.
  const uint64_t vco = uint64_t{referenceClock} * ((feedback | 1) + 1) / (Bits(a, 16, 7) + 1);
  // With the divider enable clear, the VCO is divided by 1. With it set, the divisor is low + high
  // + 2, so lengths of 1 and 1 give 4 and 56700 becomes 14175. A skip value of 128 then halves
  // that to 7087.
  uint64_t engine = vco / ((Bits(a, 0, 0xF) + Bits(a, 4, 0xF) + 1) * Bits(b, 9, 1) + 1);
  if (b & (1u << 30)) engine = (engine * (b & 0x1FF)) >> 8;
  *clock = static_cast<int32_t>(engine);
  return true;
}

bool CTalmoClockControl::GetDPMMemClock(int32_t* clock) {
  const uint32_t profile = Read(CurrentProfileRegister());
  TraceLine("CTalmoClockControl::GetClocks - getting DPM MEM clocks");
  if (!(profile & kProfileValid)) return false;
  // Bits 2-3 of the same profile pick one of the 4 memory-PLL levels. MPLL_FUNC_CNTL2 widens the
  // feedback by 4 high bits and the reference divider by 3.
  const uint32_t level = Read(kMpllLevel + 4 * Bits(profile, 2, 3));
  const uint32_t extra = Read(kMpllFuncCntl2);
  const uint64_t feedback = Bits(level, 8, 0xFF) + (Bits(extra, 0, 0xF) << 8);
  const uint64_t reference = Bits(level, 16, 7) + (Bits(extra, 4, 7) << 3);
  const uint64_t vco = uint64_t{referenceClock} * ((feedback | 1) + 1) / (reference + 1);
  const uint64_t lengths = Bits(level, 0, 0xF) + Bits(level, 4, 0xF);
  // Bit 8 of the level, which is also the feedback's lowest bit, gates the divider. When it is
  // clear the divisor is 1; when it is set the divisor is lengths x bit 19 + 2. The result is then
  // halved.
  const uint64_t divider = (lengths * Bits(level, 19, 1) + 1) * Bits(level, 8, 1) + 1;
  *clock = static_cast<int32_t>((vco / divider) >> 1);
  return true;
}

bool CTalmoClockControl::DisableDPM() {
  // Works on the profile FindActiveDPMProfile chose. When that step's PART2 lacks bit 31, false is
  // returned and DPM stays on.
  const uint32_t profile = Read(activeProfileRegister);
  const uint32_t step = Bits(profile, 4, 0x1F);
  Read(kStepPart1 + 8 * step);
  const uint32_t part2 = Read(kStepPart2 + 8 * step);
  Read(kMpllLevel + 4 * Bits(profile, 2, 3));
  if (!(part2 & kStepValid)) return false;
  Write(kGeneralPwrmgt, Read(kGeneralPwrmgt) & ~kDpmOn);
  return true;
}

void CTalmoClockControl::WriteStepImage(uint32_t step, uint32_t spll, uint32_t skip) const {
  // Read-modify-write keeps every bit outside the copied fields, including PART2's valid bit 31.
  // SPLL bits 16-23 go to PART1 bits 0-7, bits 5-12 to 8-15 and bits 2-4 to 16-18. SPLL bit 24
  // becomes PART2's divider enable, and bit 31 of the skip register becomes its skip enable.
  uint32_t part1 = Read(kStepPart1 + 8 * step);
  part1 = Put(part1, 0, 0xFF, Bits(spll, 16, 0xFF));
  part1 = Put(part1, 8, 0xFF, Bits(spll, 5, 0xFF));
  part1 = Put(part1, 16, 7, Bits(spll, 2, 7));
  uint32_t part2 = Read(kStepPart2 + 8 * step);
  part2 = Put(part2, 0, 0x1FF, skip & 0x1FF);
  part2 = Put(part2, 9, 1, Bits(spll, 24, 1));
  part2 = Put(part2, 30, 1, Bits(skip, 31, 1));
  Write(kStepPart1 + 8 * step, part1);
  Write(kStepPart2 + 8 * step, part2);
}

void CTalmoClockControl::UpdateDPMLevel() {
  // Only the active profile's step and memory level are rewritten. The level takes the MPLL fields
  // in PART1's layout, with MPLL bit 24 going to level bit 19.
  const uint32_t spll = Read(kSpllFuncCntl);
  const uint32_t skip = Read(kSclkPulseSkpCntl);
  const uint32_t mpll = Read(kMpllFuncCntl);
  const uint32_t profile = Read(activeProfileRegister);
  WriteStepImage(Bits(profile, 4, 0x1F), spll, skip);
  const uint32_t at = kMpllLevel + 4 * Bits(profile, 2, 3);
  uint32_t level = Read(at);
  level = Put(level, 0, 0xFF, Bits(mpll, 16, 0xFF));
  level = Put(level, 8, 0xFF, Bits(mpll, 5, 0xFF));
  level = Put(level, 16, 7, Bits(mpll, 2, 7));
  level = Put(level, 19, 1, Bits(mpll, 24, 1));
  Write(at, level);
}

bool CTalmoClockControl::EnableDPM() {
  // Bit 0 of both power-management controls is set while DPM is turned on and the engine PLL is
  // pulsed. Afterwards it is cleared, whatever it held before.
  const uint32_t sclk = Read(kSclkPwrmgtCntl);
  const uint32_t mclk = Read(kMclkPwrmgtCntl);
  Write(kSclkPwrmgtCntl, sclk | 1);
  Write(kMclkPwrmgtCntl, mclk | 1);
  Write(kGeneralPwrmgt, Read(kGeneralPwrmgt) | kDpmOn);
  WaitForVerticalBlank("CTalmoClockControl::EnableDPM");
  const uint32_t spll = Read(kSpllFuncCntl);
  bool locked = true;
  // Bit 25 is written set, clear, set, clear. After each of the first three writes a lock is
  // awaited, polling every 10 us for at most 10 ms. Once a lock fails, no further waits are made,
  // but the remaining pulses are still written, so bit 25 always ends clear.
  const uint32_t pulses[] = {spll | kSpllPulse, spll & ~kSpllPulse, spll | kSpllPulse, spll & ~kSpllPulse};
  for (size_t i = 0; i < std::size(pulses); ++i) {
    Write(kSpllFuncCntl, pulses[i]);
    if (i + 1 == std::size(pulses) || !locked) continue;
    locked = PollFor(kLockWaitUs, kLockPollUs, [this] { return (Read(kSpllFuncCntl) & kSpllLocked) != 0; });
    if (!locked) TraceLine("FERRUN_ERROR : CTalmoClockControl::EnableDPM - SPLL did not lock within 10 ms");
  }
  Write(kSclkPwrmgtCntl, sclk & ~1u);
  Write(kMclkPwrmgtCntl, mclk & ~1u);
  return locked;
}

int CTalmoClockControl::SetCGPerfMonitorControl(int32_t type, int32_t value) {
  switch (type) {
    case 1:
      return StatusOk;
    case 2: {
      if (referenceClock == 0) return StatusNotSupported;
      // A negative request counts as 0. Ticks are seconds x reference in Hz, and the smallest unit
      // whose 4^unit x 127 covers them is chosen. For 1 s at 27,000,000 Hz: ceil(27,000,000 / 127)
      // = 212,599. 4^8 = 65,536 is too small and 4^9 = 262,144 fits, so the period is 27,000,000 /
      // 262,144 = 102.
      const uint64_t ticks = static_cast<uint64_t>(value < 0 ? 0 : value) * referenceClock * kHzPer10kHz;
      uint32_t unit = 0;
      while (unit < kLastUnit && PowerOfFour(unit) < (ticks + 126) / 127) ++unit;
      const uint64_t period = ticks / PowerOfFour(unit);
      // At unit 31 the period can still exceed 7 bits, so it is clamped to 127.
      const uint32_t field = static_cast<uint32_t>(period > kPeriodMask ? kPeriodMask : period);
      Trace("CTalmoClockControl::SetCGPerfMonitorControl() - time_period = ", field);
      Trace("CTalmoClockControl::SetCGPerfMonitorControl() - time_unit   = ", unit);
      uint32_t control = Put(Read(kPerfMonitor4), kUnitShift, kUnitMask, unit);
      Write(kPerfMonitor4, Put(control, 0, kPeriodMask, field));
      return StatusOk;
    }
    case 3: {
      // Type 3 restarts the monitor by clearing and then setting the run bit, both from the same
      // value that was read.
      const uint32_t control = Read(kPerfMonitor4);
      Write(kPerfMonitor4, control & ~kMonitorRun);
      Write(kPerfMonitor4, control | kMonitorRun);
      return StatusOk;
    }
    case 4:
      Write(kPerfMonitor4, Read(kPerfMonitor4) & ~kMonitorRun);
      return StatusOk;
    default:
      return StatusNotSupported;
  }
}

int CTalmoClockControl::GetCGPerfMonitorData(int32_t channel, int32_t* value) {
  uint32_t data = 0;
  switch (channel) {
    // Channels 1-2 split kPerfMonitor1 at bit 12, and channels 3-4 split kPerfMonitor2 into
    // halves. Channels 5-8 are the four 7-bit fields of kPerfMonitor3 at bits 0, 7, 14 and 21.
    case 1: data = Read(kPerfMonitor1) & 0xFFF; break;
    case 2: data = Read(kPerfMonitor1) >> 12; break;
    case 3: data = Read(kPerfMonitor2) & 0xFFFF; break;
    case 4: data = Read(kPerfMonitor2) >> 16; break;
    case 5: data = Bits(Read(kPerfMonitor3), 0, 0x7F); break;
    case 6: data = Bits(Read(kPerfMonitor3), 7, 0x7F); break;
    case 7: data = Bits(Read(kPerfMonitor3), 14, 0x7F); break;
    case 8: data = Bits(Read(kPerfMonitor3), 21, 0x7F); break;
    case 9:
      // Gives 3 when the monitor is stopped. Otherwise it gives 1 when bit 28 of kPerfMonitor3 is
      // set, and 2 when it is not.
      data = !(Read(kPerfMonitor4) & kMonitorRun) ? 3 : (Read(kPerfMonitor3) & (1u << 28)) ? 1 : 2;
      break;
    case 10: {
      // Channel 10 reports the programmed sampling period in whole seconds and returns early.
      // Without a reference clock it is unsupported, because the period is divided by the
      // reference.
      if (referenceClock == 0) return StatusNotSupported;
      const uint32_t control = Read(kPerfMonitor4);
      *value = SamplingSeconds(Bits(control, kUnitShift, kUnitMask), control & kPeriodMask,
                               uint64_t{referenceClock} * kHzPer10kHz);
      return StatusOk;
    }
    default:
      return StatusNotSupported;
  }
  *value = static_cast<int32_t>(data);
  return StatusOk;
}

int CTalmoClockControl::DumpRegisters(const char* fileName) {
  std::FILE* file = std::fopen(fileName, "w");
  // Each value is written as it is read. A file that cannot be opened, or one that fails to close,
  // gives StatusFail.
  if (file == nullptr) return StatusFail;
  struct Line {
    const char* format;
    uint32_t offset;
  };
  static constexpr Line kLines[] = {
      {"mmGENERAL_PWRMGT        = 0x%08X\n", kGeneralPwrmgt},
      {"mmCG_SPLL_FUNC_CNTL     = 0x%08X\n", kSpllFuncCntl},
      {"mmSCLK_PULSE_SKP_CNTL   = 0x%08X\n", kSclkPulseSkpCntl},
      {"mmMPLL_FUNC_CNTL        = 0x%08X\n", kMpllFuncCntl},
      {"mmSCLK_PWRMGT_CNTL      = 0x%08X\n", kSclkPwrmgtCntl},
      {"mmMCLK_PWRMGT_CNTL      = 0x%08X\n", kMclkPwrmgtCntl},
      {"mmVID_RESPONSE_TIME     = 0x%08X\n", kVidResponseTime},
      {"mmLOWER_GPIO_ENABLE     = 0x%08X\n", 0x710},
      {"mmUPPER_GPIO_ENABLE     = 0x%08X\n", 0x714},
      {"mmHIGH_VID_LOWER_GPIO_CNTL   = 0x%08X\n", 0x71C},
      {"mmMEDIUM_VID_LOWER_GPIO_CNTL = 0x%08X\n", 0x720},
      {"mmLOW_VID_LOWER_GPIO_CNTL    = 0x%08X\n", 0x724},
      {"mmTARGET_AND_CURRENT_PROFILE_INDEX  = 0x%08X\n", kCurrentProfile},
      {"mmLOW_PROFILE_INDEX     = 0x%08X\n", kLowProfile},
      {"mmMED_PROFILE_INDEX     = 0x%08X\n", kMedProfile},
      {"mmHIGH_PROFILE_INDEX    = 0x%08X\n", kHighProfile},
  };
  // The first line holds the offset of the active profile register, not its contents.
  std::fprintf(file, "DPM_INDEX_REG = 0x%08X\n", activeProfileRegister);
  for (const Line& line : kLines) std::fprintf(file, line.format, Read(line.offset));
  // Then come the 20 step pairs, 8 bytes apart, and the 4 memory levels, 4 bytes apart.
  for (uint32_t n = 0; n < kSteps; ++n) {
    std::fprintf(file, "mmSCLK_FREQ_SETTING_STEP_%u_PART1 = 0x%08X\n", n, Read(kStepPart1 + 8 * n));
    std::fprintf(file, "mmSCLK_FREQ_SETTING_STEP_%u_PART2 = 0x%08X\n", n, Read(kStepPart2 + 8 * n));
  }
  for (uint32_t n = 0; n < kLevels; ++n) std::fprintf(file, "mmMPLL_FREQ_LEVEL%u = 0x%08X\n", n, Read(kMpllLevel + 4 * n));
  return std::fclose(file) == 0 ? StatusOk : StatusFail;
}

}  // namespace devlib
