#pragma once
// The voltage control of the Quessa family when no hardware regulator
// answered. Only device 0x9442 has a rail: VDDC set through the TX20's VID
// pins, measured by an ADS1112 on I2C line 1 (input 3, and MVDDC on input 1)
// when one answers, else read back from the pins. On every other device the
// control has no rail: getters answer 0.0, setters 1. It cannot be cloned
// (Clone answers null). Owned by the device.

#include <memory>

#include "devlib/controls/current/CADS1112.h"
#include "devlib/controls/voltage/CRegAccess.h"
#include "devlib/controls/voltage/CVIDVoltTX20.h"
#include "devlib/controls/voltage/CVoltageControl.h"

namespace devlib {

class CQuessaVoltageControl : public CVoltageControl {
 public:
  static constexpr uint16_t kVIDDevice = 0x9442;
  static constexpr int kConverterLine = 1;

  // The device's registers by dword index.
  class CDevRegAccess : public CRegAccess {
   public:
    explicit CDevRegAccess(CGraphicsDevice* device) : device_(device) {}
    uint32_t RegRead32(uint32_t index) override;
    void RegWrite32(uint32_t index, uint32_t value) override;

   private:
    CGraphicsDevice* device_;
  };

  explicit CQuessaVoltageControl(CGraphicsDevice* device);

  double GetVDDC(uint32_t flags) override;
  int SetVDDC(double volts, uint32_t flags) override;
  double GetType4Voltage() override { return 0.0; }
  int SetType4Voltage(double) override;
  double GetMVDDC() override;
  int SetMVDDC(double) override;
  double GetType3Voltage() override { return 0.0; }
  int SetType3Voltage(double) override;
  CVoltageControl* Clone() const override { return nullptr; }

 private:
  CDevRegAccess access_;  // before the VID setter, which uses it
  std::unique_ptr<CVIDVoltTX20> vid_;
  std::unique_ptr<CADS1112> converter_;
};

}  // namespace devlib
