#pragma once
// The power-state control of the Quessa chips: the library-driven control
// with the Quessa RLC image, loaded before each library call that finds the
// RLC stopped (not when the control is built), RLC status 0x700 and
// DPM-enabled bit 0 of the power-management control 0x63C. It forces no DPM
// level; its status printout shows no level details, and every engine-clock
// step and memory level with the PLLs' current clocks. Built by the Quessa
// device, which owns it.

#include <cstdint>
#include <sstream>

#include "devlib/controls/powerstate/CLibraryKinetraControl.h"

namespace devlib {

class CQuessaKinetraControl : public CLibraryKinetraControl {
 public:
  static constexpr uint32_t kRlcStatus = 0x700;
  static constexpr uint32_t kPowerManagementControl = 0x63C;

  // Throws std::runtime_error when the video BIOS has no power-state table
  // or the table cannot be imported.
  explicit CQuessaKinetraControl(CDevice* device);

  CKinetraControl* Clone() const override { return new CQuessaKinetraControl(*this); }

  // The engine and memory PLLs' clocks in MHz.
  uint32_t GetSPLLEngineClock();
  uint32_t GetMPLLMemoryClock();

 private:
  CQuessaKinetraControl(const CQuessaKinetraControl&) = default;

  uint32_t StepEngineClock(uint32_t) override { return GetSPLLEngineClock(); }
  void DescribeStep(uint32_t, std::ostringstream& text) override { text << "Not available for Quessa yet"; }
  uint32_t LevelMemoryClock(uint32_t) override { return GetMPLLMemoryClock(); }
};

}  // namespace devlib
