#pragma once
// The PCI Express controls of the families: CPCIEControlDorvo (Dorvo chips
// older than the TX1x generation; reads sixteen lanes as width code 0),
// CPCIEControlTalmo (TX10; code 6) and CPCIEControlZembra (the Talmo
// generation after the TX10 but the TN20, and Quessa: a further width mode
// and the fixed event counters at core registers 0x0E/0x0F with their
// control in 0x12).

#include "devlib/controls/pcie/CPCIEControl.h"

namespace devlib {

class CPCIEControlDorvo : public CPCIEControl {
 public:
  explicit CPCIEControlDorvo(CDevice* device) : CPCIEControl(device) {}

 protected:
  std::optional<int32_t> LanesOfCode(uint32_t code) const override;
  void TraceLinkWidth(uint32_t value) override;
};

class CPCIEControlTalmo : public CPCIEControl {
 public:
  explicit CPCIEControlTalmo(CDevice* device) : CPCIEControl(device) {}
};

class CPCIEControlZembra : public CPCIEControlTalmo {
 public:
  static constexpr uint32_t kCoreFixedCounter1 = 0x0E;
  static constexpr uint32_t kCoreFixedCounter0 = 0x0F;
  static constexpr uint32_t kCoreFixedControl = 0x12;

  explicit CPCIEControlZembra(CDevice* device) : CPCIEControlTalmo(device) {}

  uint32_t GetEventCount0() override { return ReadPCIECoreReg(kCoreFixedCounter0); }
  uint32_t GetEventCount1() override { return ReadPCIECoreReg(kCoreFixedCounter1); }
  bool ResetEventCounters() override;

 protected:
  std::optional<uint32_t> WidthRequest(int32_t mode, uint32_t v, uint32_t code) const override;
};

}  // namespace devlib
