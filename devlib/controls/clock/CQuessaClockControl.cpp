/*
 * Sets the Quessa clocks through the inherited video BIOS path, but refuses with StatusFail while
 * the DPM bit of the power-management register is set. GetClocks asks the BIOS first and computes
 * from the PLL registers only the clocks the BIOS left at zero. Those PLL formulas use
 * referenceClock, taken from the device once at construction.
 */
#include "devlib/controls/clock/CQuessaClockControl.h"

#include <cstdio>
#include <ostream>

#include "devlib/controls/clock/QuessaPllDividers.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"

namespace devlib {
namespace {

constexpr uint32_t kDpmOn = 1;
constexpr uint32_t kFixedReference = 10000;  // 100 MHz
// The engine feedback field has 14 fraction bits: a field of 0x50000 gives a multiplier of 20.0.
constexpr double kFeedbackFraction = 16384.0;

uint32_t Bits(uint32_t value, int shift, uint32_t mask) { return (value >> shift) & mask; }

void TraceLine(const char* text) {
  LogStream() << text << std::endl;
  FlushLog();
}

}  // namespace

CQuessaClockControl::CQuessaClockControl(CGraphicsDevice* device)
    : CQupaBIOSClockControl(device), referenceClock(static_cast<uint32_t>(device->GetReferenceClock())) {}

bool CQuessaClockControl::IsDPMEnabled() { return (device->ReadRegByIndex32(kGeneralPwrmgt) & kDpmOn) != 0; }

int CQuessaClockControl::SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                                   uint32_t flags) {
  // While DPM is on, the BIOS is never called and the out pointers stay untouched.
  if (device->ReadRegByIndex32(kGeneralPwrmgt) & kDpmOn) return StatusFail;
  return CQupaBIOSClockControl::SetClocks(engineClock, engineOut, memoryClock, memoryOut, flags);
}

int CQuessaClockControl::GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) {
  TraceLine("CQuessaClockControl::GetClocks - getting QUPABIOS clocks");
  int32_t engine = 0;
  int32_t memory = 0;
  const int bios = CQupaBIOSClockControl::GetClocks(&engine, &memory, flags);
  // Only clocks still at zero are replaced. A BIOS failure that comes before any write leaves both
  // at zero, so both are then computed from the PLLs.
  if (bios != StatusOk || engine == 0 || memory == 0) {
    TraceLine("CQuessaClockControl::GetClocks - QUPABIOS method failed");
    if (engine == 0) engine = static_cast<int32_t>(EngineFromPll());
    if (memory == 0) memory = static_cast<int32_t>(MemoryFromPll());
  }
  *engineClock = engine;
  *memoryClock = memory;
  // StatusOk on every path.
  return StatusOk;
}

uint32_t CQuessaClockControl::EngineFromPll() const {
  const uint32_t control = device->ReadRegByIndex32(kSpllFuncCntl);
  device->ReadRegByIndex32(kSpllFuncCntl + 1);
  const uint32_t feedback = device->ReadRegByIndex32(kSpllFeedback);
  const double multiplier = (feedback & 0x3FFFFFF) / kFeedbackFraction;
  // Example: referenceClock 2700, a multiplier of 20.0 and bits 4-9 at zero give a VCO of 54000.
  const auto vco = static_cast<uint32_t>(referenceClock * multiplier / (Bits(control, 4, 0x3F) + 1));
  // With bit 2 clear the divider is 1. With it set and both 4-bit fields at 1, it is (1 + 1 + 1) *
  // 1 + 1 = 4, so 54000 gives 13500.
  const uint32_t postDivider = (Bits(control, 12, 0xF) + Bits(control, 16, 0xF) + 1) * Bits(control, 2, 1) + 1;
  return vco / postDivider;
}

uint32_t CQuessaClockControl::MemoryFromPll() const {
  const uint32_t feedback = device->ReadRegByIndex32(kMpllFeedback);
  device->ReadRegByIndex32(kMpllFeedback + 1);
  const uint32_t divider = device->ReadRegByIndex32(kMpllDivider);
  const uint32_t reference = device->ReadRegByIndex32(kMpllReference);
  const uint64_t ref = Bits(reference, 8, 0xFF) == 2 ? kFixedReference : referenceClock;
  const uint64_t eighths = (feedback & 0x7F) * 8 + Bits(feedback, 12, 0x1F);
  // The low 7 bits are scaled by 8 and bits 12-16 are added before the reference multiply; the
  // shift by 3 removes that factor of 8.
  const uint64_t vco = (eighths * ref / QuessaFeedbackDivider(Bits(feedback, 7, 0x1F))) >> 3;
  return static_cast<uint32_t>(vco / QuessaOutputDivider(Bits(feedback, 17, 7)) / ((divider & (1u << 13)) ? 8 : 4));
}

bool CQuessaClockControl::GetDPMMemClock(int32_t*) {
  device->ReadRegByIndex32(kCurrentProfile);
  return false;
}

int CQuessaClockControl::DumpRegisters(const char* fileName) {
  std::FILE* file = std::fopen(fileName, "w");
  if (file == nullptr) return StatusFail;
  std::fprintf(file, "mmGENERAL_PWRMGT        = 0x%08X\n", device->ReadRegByIndex32(kGeneralPwrmgt));
  std::fprintf(file, "mmCG_SPLL_FUNC_CNTL     = 0x%08X\n", device->ReadRegByIndex32(kSpllFuncCntl));
  std::fprintf(file, "mmTARGET_AND_CURRENT_PROFILE_INDEX  = 0x%08X\n", device->ReadRegByIndex32(kCurrentProfile));
  // Buffered write errors can first show at close, so the close result decides the status.
  return std::fclose(file) == 0 ? StatusOk : StatusFail;
}

}  // namespace devlib
