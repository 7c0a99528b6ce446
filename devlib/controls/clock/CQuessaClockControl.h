#pragma once
// The clock control of the Quessa chips: clocks are set only through the
// video BIOS, and not at all while the chip's dynamic power management is
// on; when the BIOS does not report a clock it is computed from the engine
// and memory PLL registers. The DPM operations are placeholders with fixed
// answers. Registers by dword index. Owned by the device.

#include <cstdint>

#include "devlib/controls/clock/CQupaBIOSClockControl.h"

namespace devlib {

class CQuessaClockControl : public CQupaBIOSClockControl {
 public:
  // Registers, by dword index.
  static constexpr uint32_t kSpllFuncCntl = 0x180;
  static constexpr uint32_t kSpllFeedback = 0x182;
  static constexpr uint32_t kMpllReference = 0x185;
  static constexpr uint32_t kMpllDivider = 0x187;
  static constexpr uint32_t kMpllFeedback = 0x18B;
  static constexpr uint32_t kGeneralPwrmgt = 0x18F;
  static constexpr uint32_t kCurrentProfile = 0x19B;

  explicit CQuessaClockControl(CGraphicsDevice* device);

  CClockControl* Clone() const override { return new CQuessaClockControl(*this); }

  // 1 while DPM is on, nothing changed.
  int SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                uint32_t flags) override;
  // Ignores the flags; always 0.
  int GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) override;
  int SetCGPerfMonitorControl(int32_t, int32_t) override { return StatusFail; }
  int GetCGPerfMonitorData(int32_t, int32_t*) override { return StatusNotSupported; }

  // 0, or 1 when the file cannot be written.
  virtual int DumpRegisters(const char* fileName);
  virtual bool DisableDPM() { return false; }
  virtual void UpdateDPMLevel() {}
  virtual void EnableDPM() {}
  virtual bool IsDPMEnabled();
  virtual bool GetDPMEngClock(int32_t*) { return false; }
  virtual bool GetDPMMemClock(int32_t* clock);

 private:
  uint32_t EngineFromPll() const;
  uint32_t MemoryFromPll() const;

  uint32_t referenceClock;
};

}  // namespace devlib
