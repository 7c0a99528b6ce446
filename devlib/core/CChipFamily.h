#pragma once
// Chip generations by PCI device ID, for the family devices and controls that
// choose a register layout, clock path or control class by chip. Built on
// the stack around a device; each test reads the device ID anew.

#include <cstdint>

#include "devlib/core/CDevice.h"

namespace devlib {

class CChipFamily {
 public:
  explicit CChipFamily(CDevice* device) : device_(device) {}

  bool IsTX10() const { return In(0x9400, 0x941F); }
  bool IsTX17() const { return In(0x9500, 0x951F); }
  bool IsId9590Subset() const;
  bool IsId9580Group() const { return In(0x9580, 0x959F) && !IsId9590Subset(); }
  bool IsId94C0Group() const { return In(0x94C0, 0x94DF); }
  bool IsId95C0Group() const { return In(0x95C0, 0x95DF); }
  bool IsTN20() const { return In(0x9610, 0x9617); }
  // None of the TX1x-or-later groups above.
  bool IsPreTX1x() const;
  bool IsDuvolBoard() const { return device_->GetDeviceID() == 0x950F; }
  // A dual-chip board whose configuration subclass is 0x80.
  bool IsDuvolSecondaryChip() const;
  bool IsTX20() const { return In(0x9440, 0x947F); }
  bool IsTX23() const { return In(0x9480, 0x94BF); }
  bool IsId9540Group() const { return In(0x9540, 0x957F); }
  bool IsTX2x() const { return IsTX20() || IsTX23() || IsId9540Group(); }

 private:
  bool In(uint16_t first, uint16_t last) const {
    const uint16_t id = device_->GetDeviceID();
    return id >= first && id <= last;
  }

  CDevice* device_;
};

}  // namespace devlib
