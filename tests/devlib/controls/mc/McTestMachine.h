#pragma once
// One sim machine for the memory-controller tests, brought up through the
// flat device interface once per process (the enumerator is process-wide):
// adapters of the three memory-controller families with frame buffers of
// several sizes. Tests set the registers they rely on.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "devlib/controls/mc/CMcControl.h"
#include "devlib/core/DeviceData.h"
#include "sim/board/ChipTalmo.h"
#include "sim/regs/RegisterFile.h"
#include "sim/machine/SimMachine.h"

namespace mc_test {

enum Slot : int {
  kTalmoTx10 = 0,     // 9400, 256 MB
  kTalmo = 1,         // 9500, 64 MB
  kQuessa = 2,        // 9440 (TX20), 256 MB
  kLorvin = 3,        // 9480, 256 MB
  kQuessaSmall = 4,   // 9440, 128 MB
  kTalmoLarge = 5,    // 9500, 512 MB
  kSlots = 6,
};

devlib::CMcControl& Mc(int slot);
// The flat interface's handle of the slot's adapter.
DeviceData* Handle(int slot);
sim::RegisterFile& Registers(int slot);
sim::ChipTalmo& Chip(int slot);
sim::SimMachine& Machine();
uint32_t RegisterBase(int slot);

// Standard output of f.
template <typename F>
std::string Printed(F f) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace mc_test
