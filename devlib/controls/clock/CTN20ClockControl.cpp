/*
 * Layers a side-port memory clock over the Zembra control. The engine clock still goes through the
 * video BIOS, while the memory clock is set and read through a CTN20SPMclkControl built in the
 * constructor. If that object cannot be built, the pointer stays null and every side-port step is
 * skipped, so the BIOS results stand.
 */
#include "devlib/controls/clock/CTN20ClockControl.h"

#include <ostream>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

// Power shift counts as on only when bits 27 and 28 are both set.
constexpr uint32_t kPowerShiftOn = (1u << 27) | (1u << 28);
constexpr uint32_t kScalingOn = 1u << 20;
constexpr uint32_t kPostDividerOn = 1u << 24;

void TraceLine(const char* text) {
  LogStream() << text << std::endl;
  FlushLog();
}

}  // namespace

CTN20ClockControl::CTN20ClockControl(CGraphicsDevice* device) : CZembraClockControl(device) {
  try {
    m_pSPMclkControl = std::make_shared<CTN20SPMclkControl>(device);
  } catch (...) {
    m_pSPMclkControl.reset();
  }
  LogStream() << "m_pSPMclkControl = " << static_cast<const void*>(m_pSPMclkControl.get()) << std::endl;
  FlushLog();
}

int CTN20ClockControl::SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                                 uint32_t flags) {
  if (flags & kClockUseDefaults) GetDefaultClocks(&engineClock, &memoryClock);
  if (flags & kClockKeepMemory) memoryClock = 0;
  int result = StatusOk;
  // With no engine clock the BIOS is not called at all, so the memory clock goes only through the
  // side port.
  if (engineClock != 0) {
    result = CQupaBIOSClockControl::SetClocks(engineClock, engineOut, memoryClock, memoryOut, flags);
    LogStream() << "CTN20ClockControl::SetClocks, result = " << HexManipulator << result << std::endl;
    FlushLog();
  }
  if (result == StatusOk && m_pSPMclkControl) {
    TraceLine("CTN20ClockControl::SetClocks, calling SPMclk");
    uint32_t actual = 0;
    result = m_pSPMclkControl->SetMclk(static_cast<uint32_t>(memoryClock), &actual, static_cast<int>(flags));
  }
  // The read-back's status is ignored; the result reflects the set steps only.
  GetClocks(engineOut, memoryOut, flags);
  return result;
}

int CTN20ClockControl::GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) {
  LogStream() << "CTN20ClockControl::GetClocks, flags = " << HexManipulator << flags << std::endl;
  FlushLog();
  int result = StatusOk;
  CQupaBIOSClockControl::GetClocks(engineClock, memoryClock, flags);
  // Flag 0x10000 replaces the BIOS engine clock with the power-shift clock.
  if ((flags & kClockDpmLevel) && IsPowerShiftEnabled()) {
    TraceLine("CTN20ClockControl::GetClocks, DPM clocks requested and powershift enabled");
    GetPowerShiftEngineClock(engineClock);
  }
  if (m_pSPMclkControl) {
    uint32_t memory = 0;
    // The side-port clock and status replace the BIOS memory value and result.
    result = m_pSPMclkControl->GetMclk(&memory, static_cast<int>(flags));
    *memoryClock = static_cast<int32_t>(memory);
    LogStream() << "CTN20ClockControl::GetClocks, Mem Clock = " << std::dec << memory << std::endl;
    FlushLog();
  }
  return result;
}

bool CTN20ClockControl::IsPowerShiftEnabled() const {
  return (Read(kPowerShiftControl) & kPowerShiftOn) == kPowerShiftOn;
}

bool CTN20ClockControl::GetPowerShiftEngineClock(int32_t* clock) const {
  const uint32_t spll = Read(kSpllFuncCntl);
  const uint64_t feedback = Read(kPowerShiftFeedback) & 0xFFF;
  const uint64_t vco = uint64_t{referenceClock} * feedback / (((spll >> 2) & 7) + 1);
  uint64_t engine = vco;
  // Example: referenceClock 2700, feedback 100 and a divider field of 0 give 270000. With bit 24
  // set and both post fields at 1, 270000 / 4 = 67500.
  if (spll & kPostDividerOn) engine = vco / (((spll >> 16) & 0xF) + ((spll >> 20) & 0xF) + 2);
  const uint32_t scale = Read(kPowerShiftScale);
  // The scale is a fraction of 256: a low byte of 128 halves 67500 to 33750.
  if ((scale & kScalingOn) && Read(kPowerShiftAllowed) != 0) engine = (engine * (scale & 0xFF)) >> 8;
  *clock = static_cast<int32_t>(engine);
  return true;
}

}  // namespace devlib
