#pragma once
// What a machine file gives the chip models of the families the device
// library drives (dorvo, talmo, quessa) beyond plain registers: the power-on
// contents of their index/data register banks, the crystal their GPU clock
// counter runs from, a counter that does not run, the installed memory, and
// status registers that settle.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/chips/SettlingRegister.h"
#include "sim/chips/VipHostPort.h"

namespace sim {

struct DevlibChipConfig {
  std::map<uint32_t, uint32_t> pll;   // Dorvo PLL registers by index
  std::map<uint32_t, uint32_t> mc;    // Dorvo memory-controller registers by index
  std::map<uint32_t, uint32_t> pcie;  // PCI Express registers (pair 0x30/0x34) by index
  std::optional<uint32_t> reference_clock_khz;
  bool gpu_clock_stopped = false;
  uint32_t frame_buffer_mb = 256;  // installed memory behind MM_INDEX bit 31 (talmo, quessa)
  std::vector<SettlingConfig> settling;
  VipConfig vip;  // talmo: the VIP host port's devices
};

}  // namespace sim
