#pragma once
// Whether a chip has a video decoder (VXC) and whether it is running.
// CVXCControl answers no decoder; CZembraVXCControl serves the chips that
// have one (the Talmo generation after the TX10, and Quessa): it is present,
// and active while bit 1 of its status register 0xF6BC is set. The device
// owns its control.

#include <cstdint>

#include "devlib/core/CControl.h"

namespace devlib {

class CDevice;

class CVXCControl : public CControl {
 public:
  explicit CVXCControl(CDevice* device) : m_pDevice(device) {}
  ~CVXCControl() override = default;
  CVXCControl(const CVXCControl&) = delete;
  CVXCControl& operator=(const CVXCControl&) = delete;

  virtual bool IsVXCPresent() { return false; }
  virtual bool IsVXCActive() { return false; }

 protected:
  CDevice* m_pDevice;
};

class CZembraVXCControl : public CVXCControl {
 public:
  static constexpr uint32_t kStatus = 0xF6BC;
  static constexpr uint32_t kRingReadPointer = 0xF690;  // VXC_RBC_RB_RPTR, traced only

  explicit CZembraVXCControl(CDevice* device) : CVXCControl(device) {}

  bool IsVXCPresent() override { return true; }
  bool IsVXCActive() override;
};

}  // namespace devlib
