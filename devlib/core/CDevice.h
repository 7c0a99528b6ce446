#pragma once
// The root of the device library's model of one graphics adapter: its PCI
// location and apertures, the access object every hardware access goes
// through, the controls a family constructor attaches, a 128 KB buffer with
// a copy of its video BIOS, and the DeviceData record that serves as its
// handle. Controls never touch hardware themselves: they use the device's
// register, delay, wait, configuration and reference-clock operations.
// CGraphicsDevice derives from it; the family devices from that.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "devlib/core/CControl.h"
#include "devlib/core/CDeviceAccess.h"
#include "devlib/core/DeviceData.h"

namespace devlib {

// Compare modes of WaitForRegister.
enum WaitMode : int32_t { kWaitEqual = 0, kWaitLess = 1, kWaitGreater = 2, kWaitNotEqual = 3 };

class CDevice {
 public:
  static constexpr uint32_t kRomImageBufferSize = 0x20000;
  static constexpr int32_t kRomImageSize = 0x10000;
  static constexpr uint32_t kLegacyVideoBios = 0xC0000;
  static constexpr int32_t kDefaultReferenceClock = 2700;  // 27 MHz in 10 kHz units

  virtual ~CDevice();
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;

  // Controls; null where the family attaches none.
  CClockControl* GetClockControl() const { return clock.get(); }
  CVoltageControl* GetVoltageControl() const { return voltage.get(); }
  CThermalControl* GetThermalControl() const { return thermal.get(); }
  CCurrentControl* GetCurrentControl() const { return current.get(); }
  CVXCPLLControl* GetVXCPLLControl() const { return vxcPll.get(); }
  CKinetraControl* GetKinetraControl() const { return kinetra.get(); }
  CMcControl* GetMcControl() const { return mc.get(); }
  CRomControl* GetRomControl() const { return rom.get(); }
  CPCIEControl* GetPCIEControl() const { return pcie.get(); }
  CDisplayControl* GetDisplayControl() const { return display.get(); }
  CVXCControl* GetVXCControl() const { return vxc.get(); }
  CVoltageControl* GetVIDVoltageControl() const { return vidVoltage.get(); }
  CVIPControl* GetVIPControl() const { return vip.get(); }
  CI2CControl* GetI2CControl() const { return i2c.get(); }

  uint64_t GetRomImageAddress() const { return reinterpret_cast<uintptr_t>(romImage_.data()); }
  uint64_t GetRegisterBase() const { return registerBase_; }
  uint64_t GetMemoryBase() const { return memoryBase_; }
  uint16_t GetIOBase() const { return ioBase_; }
  uint8_t GetBusNumber() const { return bus_; }
  uint8_t GetDevFn() const { return devfn_; }
  uint16_t GetDeviceID() const { return deviceId_; }
  uint16_t GetVendorID() const { return vendorId_; }
  DeviceData* GetDeviceData() { return &sDeviceData; }
  uint16_t GetSpareWord() const { return sDeviceData.spare; }
  uint64_t GetAsicSerialNumber() const { return sDeviceData.asicSerial; }
  int32_t GetReferenceClock() const { return referenceClock_; }
  std::vector<uint32_t>& GetStateList() { return stateList_; }
  uint8_t* GetRomImage() { return romImage_.data(); }
  int32_t GetRomImageSize() const { return kRomImageSize; }
  uint64_t GetRomSourceAddress() const { return romSourceAddress_; }

  virtual bool HasInternalThermalSensor() = 0;
  virtual long double GetInternalTemperature() { return 0.0; }
  virtual bool HasDoubledPllFeedback() = 0;

  // Copies 64 KB of the legacy video BIOS at 0xC0000 into the image buffer.
  virtual bool ReadROM();

  // Registers by byte offset through the 64 KB window (offsets modulo
  // 0x10000), and by dword index.
  virtual uint32_t ReadReg32(uint32_t offset);
  virtual void WriteReg32(uint32_t offset, uint32_t value);
  virtual uint32_t ReadRegByIndex32(uint32_t index);
  virtual void WriteRegByIndex32(uint32_t index, uint32_t value);

  virtual uint32_t ReadIO32(uint16_t offset);
  virtual uint16_t ReadIO16(uint16_t offset);
  virtual uint8_t ReadIO8(uint16_t offset);
  virtual void WriteIO32(uint16_t offset, uint32_t value);
  virtual void WriteIO16(uint16_t offset, uint16_t value);
  virtual void WriteIO8(uint16_t offset, uint8_t value);

  // This device's configuration space (first 256 bytes).
  virtual uint32_t ReadPCIConfig32(uint8_t reg);
  virtual uint16_t ReadPCIConfig16(uint8_t reg);
  virtual uint8_t ReadPCIConfig8(uint8_t reg);
  virtual void WritePCIConfig32(uint8_t reg, uint32_t value);
  virtual void WritePCIConfig16(uint8_t reg, uint16_t value);
  virtual void WritePCIConfig8(uint8_t reg, uint8_t value);

  // The family's index/data register pairs.
  virtual uint32_t ReadPLLReg32(uint8_t index) = 0;
  virtual void WritePLLReg32(uint8_t index, uint32_t value) = 0;
  virtual uint32_t ReadMCReg32(uint16_t index) = 0;
  virtual void WriteMCReg32(uint16_t index, uint32_t value) = 0;
  virtual uint32_t ReadPCIEReg32(uint32_t index) = 0;
  virtual void WritePCIEReg32(uint32_t index, uint32_t value) = 0;

  virtual bool MapPhysicalMemory(uint64_t physical, uint32_t size, platform::PhysWindow* window);

  virtual void BlankDisplays() = 0;
  virtual void RestoreDisplays() = 0;
  virtual bool IsGuiIdle() = 0;
  virtual bool IsMCIdle() = 0;

  virtual void InitDevice();
  // Waits n / 1000 milliseconds, then n % 1000 microseconds.
  virtual void Delay(uint32_t microseconds);
  // Reads the register until (register & mask) compares to (value & mask) as
  // the mode says; at most retries + 1 reads, 1 ms apart (through Delay).
  virtual bool WaitForRegister(uint32_t offset, uint32_t value, uint32_t mask, uint32_t retries, int32_t mode);

  // Devices constructed in the process so far.
  static int32_t GetDeviceCount();
  // The device's position in the enumerator's list, which its handle carries.
  void SetIndex(int32_t index) { sDeviceData.index = index; }

 protected:
  CDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow, uint32_t registerBaseHigh, uint32_t memoryBaseLow,
          uint32_t memoryBaseHigh, uint16_t ioBase);

  CDeviceAccess& access() { return *access_; }

 private:
  // Declared before the controls, so that the controls go first.
  std::unique_ptr<CDeviceAccess> access_;

 protected:
  void SetReferenceClock(int32_t clock) { referenceClock_ = clock; }
  void SetRomSourceAddress(uint64_t address) { romSourceAddress_ = address; }

  DeviceData sDeviceData{};

  ControlSlot<CClockControl> clock;
  ControlSlot<CVoltageControl> voltage;
  ControlSlot<CThermalControl> thermal;
  ControlSlot<CCurrentControl> current;
  ControlSlot<CI2CControl> i2c;
  ControlSlot<CVXCPLLControl> vxcPll;
  ControlSlot<CKinetraControl> kinetra;
  ControlSlot<CMcControl> mc;
  ControlSlot<CRomControl> rom;
  ControlSlot<CPCIEControl> pcie;
  ControlSlot<CDisplayControl> display;
  ControlSlot<CVXCControl> vxc;
  ControlSlot<CVoltageControl> vidVoltage;
  ControlSlot<CVIPControl> vip;

 private:
  static bool Compare(uint32_t reg, uint32_t value, int32_t mode);

  uint8_t bus_;
  uint8_t devfn_;
  uint64_t registerBase_;
  uint64_t memoryBase_;
  uint16_t ioBase_;
  uint64_t romSourceAddress_ = 0;
  std::array<uint8_t, kRomImageBufferSize> romImage_{};
  uint16_t deviceId_ = 0;
  uint16_t vendorId_ = 0;
  uint16_t subsystemId_ = 0;
  int32_t referenceClock_ = kDefaultReferenceClock;
  std::vector<uint32_t> stateList_;

 public:
  // Set by the PCI Express controls around each access of their index/data
  // pair.
  bool pcieIndexBusy = false;
};

}  // namespace devlib
