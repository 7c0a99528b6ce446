#pragma once
// The display control: two display-register queries (type 1: register
// 0x7534, type 2: 0x7538) on the chips that have those registers, device IDs
// 9580-95FF; on the others both answer true with 0. CDisplayControlTalmo
// serves the Talmo and Quessa devices. Owned by its device.

#include <cstdint>

#include "devlib/core/CControl.h"

namespace devlib {

class CDevice;

class CDisplayControl : public CControl {
 public:
  explicit CDisplayControl(CDevice* device) : m_pDevice(device) {}
  ~CDisplayControl() override = default;

  // False for a type other than 1 and 2 (value left alone).
  virtual bool GetDisplayInfo(uint32_t type, int32_t* value) = 0;

 protected:
  CDevice* m_pDevice;
};

class CDisplayControlTalmo : public CDisplayControl {
 public:
  static constexpr uint32_t kDisplayInfo1 = 0x7534;
  static constexpr uint32_t kDisplayInfo2 = 0x7538;

  using CDisplayControl::CDisplayControl;
  bool GetDisplayInfo(uint32_t type, int32_t* value) override;
};

}  // namespace devlib
