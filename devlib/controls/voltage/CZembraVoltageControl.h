#pragma once
// The voltage control of the TX17 chips when no hardware regulator answered:
// the video-BIOS voltage control, and on Zarn boards (the TX17 chips but the
// dual-chip board 0x950F) VDDC set through the chip's VID pins. An ADS1112
// on I2C line 3 that answers measures VDDC (input 3) and MVDDC (input 1).
// Without it VDDC reads back from the VID pins, or from the video BIOS on
// other boards. Every other slot is the video-BIOS control's; so is a clone,
// which has neither VID setter nor converter. Owned by the device.

#include <memory>

#include "devlib/controls/current/CADS1112.h"
#include "devlib/controls/voltage/CQupaBIOSVoltageControl.h"
#include "devlib/controls/voltage/CRegAccess.h"
#include "devlib/controls/voltage/CVIDVoltTX17.h"

namespace devlib {

class CZembraVoltageControl : public CQupaBIOSVoltageControl {
 public:
  static constexpr int kConverterLine = 3;

  // The device's registers by dword index; every access traced.
  class CDevRegAccess : public CRegAccess {
   public:
    explicit CDevRegAccess(CGraphicsDevice* device) : device_(device) {}
    uint32_t RegRead32(uint32_t index) override;
    void RegWrite32(uint32_t index, uint32_t value) override;

   private:
    CGraphicsDevice* device_;
  };

  explicit CZembraVoltageControl(CGraphicsDevice* device);

  double GetVDDC(uint32_t flags) override;
  int SetVDDC(double volts, uint32_t flags) override;
  double GetMVDDC() override;

 private:
  CDevRegAccess access_;  // before the VID setter, which uses it
  std::unique_ptr<CVIDVoltTX17> vid_;
  std::unique_ptr<CADS1112> converter_;
};

}  // namespace devlib
