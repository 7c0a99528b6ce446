/*
 * Adapts the DPM clock control to chips whose memory-PLL levels hold a 12-bit feedback at bit 8, a
 * 6-bit reference divider at bit 20 and a divider enable at bit 28. On these chips the halved
 * feedback is scaled by a multiplier of 2 or 4, fixed at construction. SetClocks goes straight to
 * the BIOS control and only logs. GetClocks logs and then uses the inherited dispatch, which
 * reaches these overridden DPM getters. UpdateDPMLevel copies the BIOS PLL settings into every
 * step and level and sets the low two bits of all three profiles to ProfileField, the same value
 * DisableDPM puts into GENERAL_PWRMGT.
 */
#include "devlib/controls/clock/CZembraClockControl.h"

#include <ostream>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

constexpr uint32_t kStepValid = 1u << 31;

uint32_t Bits(uint32_t value, int shift, uint32_t mask) { return (value >> shift) & mask; }
uint32_t Put(uint32_t value, int shift, uint32_t mask, uint32_t field) {
  return (value & ~(mask << shift)) | ((field & mask) << shift);
}

// Unlike the parent's trace, this does not flush; each getter flushes once after its batch of
// lines.
void TraceValue(const char* text, uint64_t value) { LogStream() << text << std::dec << value << std::endl; }

}  // namespace

CZembraClockControl::CZembraClockControl(CGraphicsDevice* device)
    : CTalmoClockControl(device), feedbackMultiplier(device->HasDoubledPllFeedback() ? 4 : 2) {}

int CZembraClockControl::SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                                   uint32_t flags) {
  Read(kGeneralPwrmgt);
  // Calls the BIOS control directly, skipping the parent's sequence of switching DPM off and on.
  const int result = CQupaBIOSClockControl::SetClocks(engineClock, engineOut, memoryClock, memoryOut, flags);
  LogStream() << "CZembraClockControl::SetClocks, result = " << HexManipulator << result << std::endl;
  FlushLog();
  return result;
}

int CZembraClockControl::GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) {
  LogStream() << "CZembraClockControl::GetClocks, flags = " << HexManipulator << flags << std::endl;
  FlushLog();
  return CTalmoClockControl::GetClocks(engineClock, memoryClock, flags);
}

uint32_t CZembraClockControl::ProfileField() const {
  // Returns the low two bits of the first valid profile, checking MED before HIGH. When neither is
  // valid, LOW's bits are used whether or not LOW is valid.
  for (uint32_t profile : {kMedProfile, kHighProfile}) {
    const uint32_t value = Read(profile);
    if (value & kProfileValid) return value & 3;
  }
  return Read(kLowProfile) & 3;
}

bool CZembraClockControl::DisableDPM() {
  // ProfileField goes into bits 6-7 of GENERAL_PWRMGT before the step check, so it is written even
  // when false is returned.
  Write(kGeneralPwrmgt, Put(Read(kGeneralPwrmgt), 6, 3, ProfileField()));
  const uint32_t profile = Read(activeProfileRegister);
  const uint32_t step = Bits(profile, 4, 0x1F);
  Read(kStepPart1 + 8 * step);
  const uint32_t part2 = Read(kStepPart2 + 8 * step);
  Read(kMpllLevel + 4 * Bits(profile, 2, 3));
  if (!(part2 & kStepValid)) return false;
  // Unlike the parent, DPM is switched off only after a vertical blank, or after the 100 ms bound
  // runs out.
  WaitForVerticalBlank("CZembraClockControl::DisableDPM");
  Write(kGeneralPwrmgt, Read(kGeneralPwrmgt) & ~kDpmOn);
  return true;
}

void CZembraClockControl::UpdateDPMLevel() {
  const uint32_t spll = Read(kSpllFuncCntl);
  const uint32_t skip = Read(kSclkPulseSkpCntl);
  const uint32_t mpll = Read(kMpllFuncCntl);
  // All 20 steps and all 4 levels receive the same settings, whereas the parent writes only the
  // active profile's step and level.
  for (uint32_t step = 0; step < kSteps; ++step) WriteStepImage(step, spll, skip);
  for (uint32_t n = 0; n < kLevels; ++n) {
    uint32_t level = Read(kMpllLevel + 4 * n);
    level = Put(level, 0, 0xFF, Bits(mpll, 16, 0xFF));
    // The 8-bit MPLL feedback fills a 12-bit field and the 3-bit reference fills a 6-bit one, so
    // their upper bits become 0.
    level = Put(level, 8, 0xFFF, Bits(mpll, 5, 0xFF));
    level = Put(level, 20, 0x3F, Bits(mpll, 2, 7));
    level = Put(level, 28, 1, Bits(mpll, 24, 1));
    Write(kMpllLevel + 4 * n, level);
  }
  // ProfileField reads only profile registers, and the loop below is the first thing to change
  // them, so it still sees their earlier values.
  const uint32_t field = ProfileField();
  for (uint32_t profile : {kLowProfile, kMedProfile, kHighProfile}) Write(profile, Put(Read(profile), 0, 3, field));
}

bool CZembraClockControl::GetDPMEngClock(int32_t* clock) {
  const uint32_t profile = Read(CurrentProfileRegister());
  LogStream() << "CZembraClockControl::GetDPMEngClock - getting DPM ENG clocks" << std::endl;
  FlushLog();
  if (!(profile & kProfileValid)) return false;
  const uint32_t step = Bits(profile, 4, 0x1F);
  const uint32_t a = Read(kStepPart1 + 8 * step);
  const uint32_t b = Read(kStepPart2 + 8 * step);
  const uint64_t feedback = Bits(a, 8, 0xFF);
  const uint64_t reference = Bits(a, 16, 7);
  const uint64_t high = Bits(a, 4, 0xF);
  const uint64_t low = Bits(a, 0, 0xF);
  const uint64_t enable = Bits(b, 9, 1);
  // The VCO is the halved feedback times the multiplier. With reference 2700, multiplier 2,
  // feedback 84 and a reference field of 1: 2700 x 2 x 42 / 2 = 113400. The post divider and the
  // skip then apply as in the parent.
  const uint64_t vco = uint64_t{referenceClock} * feedbackMultiplier * (feedback >> 1) / (reference + 1);
  uint64_t engine = vco / ((low + high + 1) * enable + 1);
  if (b & (1u << 30)) engine = (engine * (b & 0x1FF)) >> 8;
  TraceValue("CZembraClockControl::GetDPMEngClock --  fbdiv = ", feedback);
  TraceValue("CZembraClockControl::GetDPMEngClock -- refdiv = ", reference);
  TraceValue("CZembraClockControl::GetDPMEngClock --    vco = ", vco);
  TraceValue("CZembraClockControl::GetDPMEngClock --  diven = ", enable);
  TraceValue("CZembraClockControl::GetDPMEngClock --  hilen = ", high);
  TraceValue("CZembraClockControl::GetDPMEngClock --  lolen = ", low);
  TraceValue("CZembraClockControl::GetDPMEngClock --  clock = ", engine);
  FlushLog();
  *clock = static_cast<int32_t>(engine);
  return true;
}

bool CZembraClockControl::GetDPMMemClock(int32_t* clock) {
  const uint32_t profile = Read(CurrentProfileRegister());
  LogStream() << "CZembraClockControl::GetClocks - getting DPM MEM clocks" << std::endl;
  FlushLog();
  if (!(profile & kProfileValid)) return false;
  const uint32_t level = Read(kMpllLevel + 4 * Bits(profile, 2, 3));
  const uint64_t feedback = Bits(level, 8, 0xFFF);
  const uint64_t reference = Bits(level, 20, 0x3F);
  const uint64_t high = Bits(level, 4, 0xF);
  const uint64_t low = Bits(level, 0, 0xF);
  const uint64_t enable = Bits(level, 28, 1);
  const uint64_t vco = uint64_t{referenceClock} * feedbackMultiplier * (feedback >> 1) / (reference + 1);
  // Bit 8 of the level, which is the feedback's lowest bit, gates the divider. With feedback 80
  // the bit is clear, so the VCO is divided by 1 and then halved: reference 2700, multiplier 4 and
  // a reference field of 3 give 2700 x 4 x 40 / 4 = 108000, which becomes 54000.
  const uint64_t memory = (vco / (((low + high) * enable + 1) * Bits(level, 8, 1) + 1)) >> 1;
  TraceValue("CZembraClockControl::GetDPMMemClock --  fbdiv = ", feedback);
  TraceValue("CZembraClockControl::GetDPMMemClock -- refdiv = ", reference);
  TraceValue("CZembraClockControl::GetDPMMemClock --    vco = ", vco);
  TraceValue("CZembraClockControl::GetDPMMemClock --  diven = ", enable);
  TraceValue("CZembraClockControl::GetDPMMemClock --  hilen = ", high);
  TraceValue("CZembraClockControl::GetDPMMemClock --  lolen = ", low);
  TraceValue("CZembraClockControl::GetDPMMemClock --  clock = ", memory);
  FlushLog();
  *clock = static_cast<int32_t>(memory);
  return true;
}

}  // namespace devlib
