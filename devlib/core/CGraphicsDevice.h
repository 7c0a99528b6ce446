#pragma once
// The common base of the family devices and the type the device list, the
// current-device pointer and the device-creator registry hold. Beside the
// CDevice operations it reaches the whole register aperture: registers below
// 64 KB directly through an aperture mapping of its own, registers above
// through the chip's index/data pair (MM_INDEX at 0x0, MM_DATA at 0x4). It
// also answers whether it is the second chip of a dual-chip board, and gives
// default answers to the clock-measurement and location queries.

#include <cstdint>
#include <string>

#include "devlib/core/CDevice.h"
#include "platform/PhysWindow.h"

namespace devlib {

class CGraphicsDevice : public CDevice {
 public:
  static constexpr uint32_t kApertureSize = 0x10000;
  static constexpr uint32_t kMmIndex = 0x0;
  static constexpr uint32_t kMmData = 0x4;
  // The second chip of a dual-chip board: "other display controller" behind
  // the board's own bridge.
  static constexpr uint8_t kDuvolSubclass = 0x80;
  static constexpr uint16_t kDuvolBridgeVendor = 0x10B5;

  // A device that goes away is no longer the current device.
  ~CGraphicsDevice() override;

  bool HasInternalThermalSensor() override { return false; }
  bool HasDoubledPllFeedback() override { return false; }
  // Reads nothing.
  bool ReadROM() override;
  // Traces; leaves the initialised flag as it is.
  void InitDevice() override;

  // Registers over the whole aperture: below 0x10000 the dword at the offset
  // (low two bits cleared), above through MM_INDEX/MM_DATA.
  virtual uint32_t ReadMMIOReg32(uint32_t offset);
  virtual void WriteMMIOReg32(uint32_t offset, uint32_t value);
  // Maps the 64 KB aperture once; false while it cannot be mapped (every
  // access then goes through the access object, trying the mapping again).
  virtual bool MapRegisterAperture();

  virtual bool CanMeasureClocks() { return false; }
  // Engine and memory clock in 10 kHz units.
  virtual bool GetMeasuredClocks(int32_t* engine, int32_t* memory);
  virtual bool GetClockSourceInfo(std::string& name, uint16_t index, int32_t* frequency);
  // The device is the second chip of a dual-chip board: an endpoint of
  // subclass 0x80 behind a bridge of vendor 0x10B5.
  virtual bool IsDuvolSecondary();
  virtual std::string GetLocationString() { return "000:000:000"; }

  // Registers below 0x10000 without the index/data path.
  virtual uint32_t ReadMMIORegDirect32(uint32_t offset);
  virtual void WriteMMIORegDirect32(uint32_t offset, uint32_t value);

 protected:
  CGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow, uint32_t registerBaseHigh,
                  uint32_t memoryBaseLow, uint32_t memoryBaseHigh, uint16_t ioBase)
      : CDevice(bus, devfn, registerBaseLow, registerBaseHigh, memoryBaseLow, memoryBaseHigh, ioBase) {}

 private:
  static uint32_t Dword(uint32_t offset) { return offset & ~3u; }

  platform::PhysWindow aperture_;
  bool apertureMapped_ = false;
  uint32_t indexRegister_ = kMmIndex;
  uint32_t dataRegister_ = kMmData;
};

}  // namespace devlib
