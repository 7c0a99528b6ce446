#pragma once
// The interface of a device's clock control: set and read the engine and
// memory clocks (10 kHz units), read the default clocks, two information
// texts and the clock generator's performance monitor. A family device owns
// at most one and hands it out through GetClockControl; CQupaBIOSClockControl
// implements it through the video BIOS's command tables.

#include <cstdint>

#include "devlib/core/CControl.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {

class CGraphicsDevice;

// Flags of SetClocks and GetClocks.
constexpr uint32_t kClockUseDefaults = 0x2;   // set the default clocks in place of the requested ones
constexpr uint32_t kClockKeepMemory = 0x4;    // leave the memory clock alone
constexpr uint32_t kClockNoBlanking = 0x10;   // do not blank the displays around the change
constexpr uint32_t kClockDpmLevel = 0x10000;  // GetClocks: the clocks of the active power level

class CClockControl : public CControl {
 public:
  explicit CClockControl(CGraphicsDevice* device) : device(device) {}

  virtual int SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                        uint32_t flags) = 0;
  virtual int GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t flags) = 0;
  virtual int Reserved4(int32_t a, int32_t b) = 0;
  virtual int Reserved5(int32_t a, int32_t b) = 0;
  virtual int GetDefaultClocks(int32_t* engineClock, int32_t* memoryClock) = 0;
  virtual const char* GetAdapterInfoText() { return nullptr; }
  virtual const char* GetClockInfoText() { return nullptr; }
  virtual int SetCGPerfMonitorControl(int32_t, int32_t) { return StatusNotSupported; }
  virtual int GetCGPerfMonitorData(int32_t, int32_t*) { return StatusNotSupported; }

 protected:
  CGraphicsDevice* device;
};

}  // namespace devlib
