#pragma once
// The clock control of the TX10 chips: the video-BIOS clock control with the
// chip's dynamic power management (DPM). DPM switches by itself between up
// to four profiles (HIGH 0x700, MED 0x704, LOW 0x708, context switch 0x6FC),
// each naming one of 20 engine-clock steps and one of 4 memory-PLL levels.
// The control reads the clocks DPM runs at, switches DPM off around a BIOS
// clock change and writes the new PLL settings into the active level before
// it switches DPM back on, dumps the DPM registers to a text file and drives
// the clock generator's performance monitor. Waits are bounded: a vertical
// blank for 100 ms (without one DPM goes on at once), the engine PLL's lock
// for 10 ms (without it the sequence still ends, and the change fails). The
// Zembra and TN20 controls derive from it. Owned by the device.

#include <cstdint>

#include "devlib/controls/clock/CQupaBIOSClockControl.h"

namespace devlib {

class CTalmoClockControl : public CQupaBIOSClockControl {
 public:
  // DPM registers, by byte offset.
  static constexpr uint32_t kSpllFuncCntl = 0x600;
  static constexpr uint32_t kSclkPulseSkpCntl = 0x604;
  static constexpr uint32_t kMpllFuncCntl = 0x610;
  static constexpr uint32_t kGeneralPwrmgt = 0x618;
  static constexpr uint32_t kSclkPwrmgtCntl = 0x620;
  static constexpr uint32_t kMclkPwrmgtCntl = 0x624;
  static constexpr uint32_t kStepPart1 = 0x648;  // + 8n
  static constexpr uint32_t kStepPart2 = 0x64C;  // + 8n
  static constexpr uint32_t kMpllLevel = 0x6E8;  // + 4n
  static constexpr uint32_t kVidResponseTime = 0x6F8;
  static constexpr uint32_t kCtxswProfile = 0x6FC;
  static constexpr uint32_t kHighProfile = 0x700;
  static constexpr uint32_t kMedProfile = 0x704;
  static constexpr uint32_t kLowProfile = 0x708;
  static constexpr uint32_t kCurrentProfile = 0x70C;
  static constexpr uint32_t kPerfMonitor1 = 0x7B0;
  static constexpr uint32_t kPerfMonitor2 = 0x7B4;
  static constexpr uint32_t kPerfMonitor3 = 0x7B8;
  static constexpr uint32_t kPerfMonitor4 = 0x7BC;
  static constexpr uint32_t kMpllFuncCntl2 = 0x7D8;
  static constexpr uint32_t kVblankStatus = 0x6534;
  static constexpr uint32_t kSteps = 20;
  static constexpr uint32_t kLevels = 4;
  static constexpr uint32_t kProfileValid = 1u << 10;
  static constexpr uint32_t kDpmOn = 1u << 0;
  // Wait bounds, microseconds.
  static constexpr uint32_t kVblankWaitUs = 100'000;
  static constexpr uint32_t kLockWaitUs = 10'000;

  explicit CTalmoClockControl(CGraphicsDevice* device);

  CClockControl* Clone() const override { return new CTalmoClockControl(*this); }

  // With DPM on: 1 without a valid profile or step, nothing written;
  // otherwise DPM is switched off around the BIOS change and on again, and
  // a PLL that does not lock makes the result 1.
  int SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                uint32_t flags) override;
  // kClockDpmLevel with DPM on: the clocks of the current profile.
  int GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) override;
  int SetCGPerfMonitorControl(int32_t type, int32_t value) override;
  int GetCGPerfMonitorData(int32_t channel, int32_t* value) override;

  // Writes the DPM registers to the file: 0, or 1 when it cannot be written.
  virtual int DumpRegisters(const char* fileName);
  virtual bool DisableDPM();
  virtual void UpdateDPMLevel();
  // False when the engine PLL did not lock after a pulse.
  virtual bool EnableDPM();
  virtual bool IsDPMEnabled();
  virtual bool GetDPMEngClock(int32_t* clock);
  virtual bool GetDPMMemClock(int32_t* clock);

  // Counts the valid HIGH, MED and LOW profiles; the last valid one becomes
  // the active profile.
  int FindActiveDPMProfile();
  uint32_t ActiveProfileRegister() const { return activeProfileRegister; }

 protected:
  uint32_t Read(uint32_t offset) const;
  void Write(uint32_t offset, uint32_t value) const;
  // The profile register TARGET_AND_CURRENT_PROFILE_INDEX names.
  uint32_t CurrentProfileRegister() const;
  // Polls until done answers true, every step microseconds through the
  // device's delay, for at most limit microseconds.
  template <typename Done>
  bool PollFor(uint32_t limit, uint32_t step, Done done) const {
    for (uint32_t waited = 0;; waited += step) {
      if (done()) return true;
      if (waited >= limit) return false;
      Delay(step);
    }
  }
  void Delay(uint32_t microseconds) const;
  // Waits for a vertical blank of display 1; without one, traces it.
  void WaitForVerticalBlank(const char* who) const;
  // A step's PART1 and PART2 with the engine PLL settings the BIOS left.
  void WriteStepImage(uint32_t step, uint32_t spll, uint32_t skip) const;

  uint32_t activeProfileRegister = kMedProfile;
  uint32_t referenceClock;
};

}  // namespace devlib
