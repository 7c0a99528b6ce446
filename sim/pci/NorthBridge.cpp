#include "sim/pci/NorthBridge.h"

namespace sim {
namespace {

constexpr uint32_t kIndexBits = 0x3FF;
constexpr uint32_t kRegisterBits = 0x1FF;
constexpr uint32_t kHostBridgeClass = 0x060000;

uint32_t Lanes(uint32_t dword, uint16_t reg, int width) {
  const uint32_t ones = width == 4 ? ~0u : (1u << (8 * width)) - 1;
  return (dword >> (8 * (reg & 3))) & ones;
}

uint32_t Merged(uint32_t dword, uint16_t reg, uint32_t value, int width) {
  const uint32_t ones = width == 4 ? ~0u : (1u << (8 * width)) - 1;
  const uint32_t mask = ones << (8 * (reg & 3));
  return (dword & ~mask) | ((value << (8 * (reg & 3))) & mask);
}

uint32_t PllClock(uint32_t pll) {
  const uint32_t m = (pll & 7) + 1;
  const uint32_t f = ((pll >> 3) & 0x3F) + 1;
  const uint32_t r = ((pll >> 9) & 0x1F) + 1;
  const uint32_t p = ((pll >> 14) & 3) + 1;
  return NorthBridge::kReferenceClock * m * f / p / r;
}

}  // namespace

NorthBridge::NorthBridge(uint16_t vendor, uint16_t device, const Clock& clock,
                         const std::map<uint32_t, uint32_t>& mc, bool switch_stuck)
    : PciFunction(vendor, device, kHostBridgeClass, 0), clock_(clock), switch_stuck_(switch_stuck) {
  for (const auto& [reg, value] : mc) mc_[reg & kRegisterBits] = value;
  mc_[kMpllFreqControl] &= ~kSwitchBusy;
  mc_[kSystemStatus] = (mc_[kSystemStatus] & ~kFromSecond) | ((mc_[kMpllFreqControl] & kSelectSecond) ? kFromSecond : 0);
  SetWritable(kIndex, kIndexBits, 4);
}

void NorthBridge::Settle() {
  if (!switching_ || switch_stuck_ || !clock_.Reached(switched_at_)) return;
  switching_ = false;
  const bool second = (mc_[kMpllFreqControl] & kSelectSecond) != 0;
  mc_[kSystemStatus] = (mc_[kSystemStatus] & ~kFromSecond) | (second ? kFromSecond : 0);
}

uint32_t NorthBridge::Mc(uint32_t reg) {
  Settle();
  const uint32_t value = mc_[reg & kRegisterBits];
  return (reg & kRegisterBits) == kMpllFreqControl && switching_ ? value | kSwitchBusy : value;
}

void NorthBridge::WriteMc(uint32_t reg, uint32_t value) {
  Settle();
  reg &= kRegisterBits;
  switch (reg) {
    case kSystemStatus:
      mc_[reg] = (mc_[reg] & kFromSecond) | (value & ~kFromSecond);
      break;
    case kMpllFreqControl:
      if ((value ^ mc_[reg]) & kSelectSecond) {
        switching_ = true;
        switched_at_ = clock_.After(kSwitchNs);
      }
      mc_[reg] = value & ~kSwitchBusy;
      break;
    default:
      mc_[reg] = value;
      break;
  }
}

uint32_t NorthBridge::ConfigRead(uint16_t reg, int width) {
  if (reg >= kData && reg + width <= kData + 4) return Lanes(Mc(Raw(kIndex, 4)), reg, width);
  return PciFunction::ConfigRead(reg, width);
}

void NorthBridge::ConfigWrite(uint16_t reg, uint32_t value, int width) {
  if (reg >= kData && reg + width <= kData + 4) {
    const uint32_t index = Raw(kIndex, 4);
    if (index & kWriteEnable) WriteMc(index, Merged(Mc(index), reg, value, width));
    return;
  }
  PciFunction::ConfigWrite(reg, value, width);
}

uint32_t NorthBridge::SidePortClock() {
  Settle();
  return PllClock(mc_[(mc_[kSystemStatus] & kFromSecond) ? kMpllDivControl : kMpllControl2]);
}

}  // namespace sim
