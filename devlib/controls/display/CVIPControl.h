#pragma once
// The VIP host port of the chip, through which it reaches devices such as
// video decoders: Init sets the port's clock divider from the memory clock
// (the VIP clock at most 29 MHz) and the port settings; RegRead and
// RegWrite run register cycles to VIP devices 0-3, registers 0-0xFFF.
// Traces go to the tool log. CVIPControlTalmo serves the Talmo device. Owned
// by its device.
//
// Registers: VIPH_CONTROL 0xC40 (bits 0-7 clock divider, bit 13 cycle busy),
// 0xC44, VIPH_TIMEOUT_STAT 0xC50 (bit 4 time-out, written 1 to clear before
// a cycle; bit 24 clear: a read of the data register triggers a read cycle),
// the cycle address 0xC80 (bits 0-11 register, bit 13 read cycle, bits 14-15
// device), the data register 0xC84, and 0xA18, 0xA1C.

#include <array>
#include <cstdint>

#include "devlib/core/CControl.h"

namespace devlib {

class CDevice;

class CVIPControl : public CControl {
 public:
  explicit CVIPControl(CDevice* device) : m_pDevice(device) {}
  ~CVIPControl() override = default;

  virtual bool Init() = 0;
  virtual bool RegRead(uint32_t device, uint32_t reg, uint32_t* value) = 0;
  virtual bool RegWrite(uint32_t device, uint32_t reg, uint32_t value) = 0;

 protected:
  CDevice* m_pDevice;
};

class CVIPControlTalmo : public CVIPControl {
 public:
  static constexpr uint32_t kViphControl = 0xC40;
  static constexpr uint32_t kRegisterC44 = 0xC44;
  static constexpr uint32_t kViphTimeoutStat = 0xC50;
  static constexpr uint32_t kCycleAddress = 0xC80;
  static constexpr uint32_t kCycleData = 0xC84;
  static constexpr uint32_t kRegisterA18 = 0xA18;
  static constexpr uint32_t kRegisterA1C = 0xA1C;
  static constexpr uint32_t kCycleBusy = 0x2000;
  static constexpr uint32_t kTimeout = 0x10;
  static constexpr uint32_t kNoReadTrigger = 0x1000000;
  static constexpr uint32_t kWaitRetries = 100;

  explicit CVIPControlTalmo(CDevice* device) : CVIPControl(device) {}

  bool Init() override;
  bool RegRead(uint32_t device, uint32_t reg, uint32_t* value) override;
  bool RegWrite(uint32_t device, uint32_t reg, uint32_t value) override;

 private:
  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);
  bool WaitWhileBusy();
  // Clears the time-out bit and places the cycle address.
  void StartCycle(uint32_t device, uint32_t reg, uint32_t readBit);

  uint32_t smallestDivider_ = 4;
  uint32_t largestDivider_ = 254;
  uint32_t highestVipClock_ = 29;  // MHz
  uint32_t controlNibble_ = 15;
  std::array<uint32_t, 4> controlFlags_{0, 0, 0, 0};
  uint32_t hostPortSetting1_ = 0x444400FF;
  uint32_t hostPortSetting2_ = 0x151;
  uint32_t hostPortSetting3_ = 0x01010101;
};

}  // namespace devlib
