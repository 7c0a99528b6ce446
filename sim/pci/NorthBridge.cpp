/*
 * Models the host bridge's configuration space, with a memory-controller register file behind an
 * index/data pair, miscellaneous and link register files behind two more pairs, and a hidden
 * companion function. Every memory-controller and link access first calls Settle, which uses the
 * shared Clock to complete timed changes: a PLL switch begun by writing register 9, and a link
 * update begun when a pulse on register 0x2C ends. Configuration accesses that fall inside a data
 * dword go to the indexed register, and Lanes and Merged handle byte and word widths.
 * SidePortClock derives the memory clock from the PLL that register 0's bit 3 selects.
 */
#include "sim/pci/NorthBridge.h"

namespace sim {
namespace {

constexpr uint32_t kIndexBits = 0x3FF;
constexpr uint32_t kRegisterBits = 0x1FF;
constexpr uint32_t kSmallRegisterBits = 0x7F;
constexpr uint32_t kHostBridgeClass = 0x060000;
constexpr uint16_t kFirstPlain = 0x40;

// Takes width bytes starting at byte reg & 3 of the dword. Width 4 takes the whole dword because
// shifting 1 by 32 would be undefined. For example, dword 0x11223344 read as a word at 0xEE gives
// 0x1122.
uint32_t Lanes(uint32_t dword, uint16_t reg, int width) {
  const uint32_t ones = width == 4 ? ~0u : (1u << (8 * width)) - 1;
  return (dword >> (8 * (reg & 3))) & ones;
}

// Replaces only the bytes the access covers: a byte write of 0xAB at offset 1 into 0x11223344
// yields 0x1122AB44.
uint32_t Merged(uint32_t dword, uint16_t reg, uint32_t value, int width) {
  const uint32_t ones = width == 4 ? ~0u : (1u << (8 * width)) - 1;
  const uint32_t mask = ones << (8 * (reg & 3));
  return (dword & ~mask) | ((value << (8 * (reg & 3))) & mask);
}

// True only when the access lies wholly inside that dword; a word at dword + 3 spills out and
// falls through to the plain header.
bool InDword(uint16_t reg, int width, uint16_t dword) { return reg >= dword && reg + width <= dword + 4; }

// Multiplies before dividing. For example, 0x4249 gives M=2, F=10, R=2, P=2, so 10000*2*10/2/2 =
// 50000, which is 500 MHz. The largest product, 10000*8*64, fits in 32 bits.
uint32_t PllClock(uint32_t pll) {
  const uint32_t m = (pll & 7) + 1;
  const uint32_t f = ((pll >> 3) & 0x3F) + 1;
  const uint32_t r = ((pll >> 9) & 0x1F) + 1;
  const uint32_t p = ((pll >> 14) & 3) + 1;
  return NorthBridge::kReferenceClock * m * f / p / r;
}

// Link register 0x51 with the settings of MC register 0x29.
uint32_t LinkStatus(uint32_t status, uint32_t settings) {
  const uint32_t width = (settings >> 5) & 7;
  const uint32_t frequency = (settings >> 11) & 0xF;
  // kFields is 0x3FF0. Width code 3 and frequency code 5 set 0x30 | 0x180 | 0x1400 = 0x15B0, and
  // bits 0-3 and 14-31 of the status are kept.
  constexpr uint32_t kFields = 0x7 << 4 | 0x7 << 7 | 0xF << 10;
  return (status & ~kFields) | width << 4 | width << 7 | frequency << 10;
}

// The bridge's second function: plain dwords from 0x40 up, no cycle while
// the bridge keeps it closed.
class HiddenFunction : public PciFunction {
 public:
  HiddenFunction(const NorthBridge& bridge, uint16_t vendor, uint16_t device)
      : PciFunction(vendor, device, kHostBridgeClass, 0), bridge_(bridge) {
    for (uint16_t reg = kFirstPlain; reg < 0x100; reg += 4) SetWritable(reg, ~0u, 4);
  }
  uint32_t ConfigRead(uint16_t reg, int width) override {
    // While closed, the function reads all ones at the access width, as an empty slot does.
    if (!bridge_.HiddenFunctionOpen()) return width == 4 ? ~0u : (1u << (8 * width)) - 1;
    return PciFunction::ConfigRead(reg, width);
  }
  void ConfigWrite(uint16_t reg, uint32_t value, int width) override {
    if (bridge_.HiddenFunctionOpen()) PciFunction::ConfigWrite(reg, value, width);
  }

 private:
  const NorthBridge& bridge_;
};

}  // namespace

NorthBridge::NorthBridge(uint16_t vendor, uint16_t device, const Clock& clock,
                         const std::map<uint32_t, uint32_t>& mc, Faults faults)
    : PciFunction(vendor, device, kHostBridgeClass, 0), clock_(clock), faults_(faults) {
  // Masking to 9 bits folds any power-on key into the 512-entry array, so indexing cannot overrun.
  for (const auto& [reg, value] : mc) mc_[reg & kRegisterBits] = value;
  // Busy is never stored; Mc adds it at read time while switching_. Register 0's bit 3 then starts
  // in agreement with the selected PLL.
  mc_[kMpllFreqControl] &= ~kSwitchBusy;
  mc_[kSystemStatus] = (mc_[kSystemStatus] & ~kFromSecond) | ((mc_[kMpllFreqControl] & kSelectSecond) ? kFromSecond : 0);
  SetWritable(kFunction3Access, 1, 4);
  SetWritable(kMiscIndex, ~0u, 4);
  SetWritable(kLinkIndex, ~0u, 4);
  SetWritable(kIndex, kIndexBits, 4);
}

std::unique_ptr<PciFunction> NorthBridge::MakeHiddenFunction() {
  return std::make_unique<HiddenFunction>(*this, vendor(), static_cast<uint16_t>(device() + 1));
}

void NorthBridge::Settle() {
  // Under busy_stuck the switch never completes, so Mc keeps reporting busy. Under switch_stuck
  // the switch completes, but register 0's source bit is left as it was.
  if (switching_ && !faults_.busy_stuck && clock_.Reached(switched_at_)) {
    switching_ = false;
    if (!faults_.switch_stuck) {
      const bool second = (mc_[kMpllFreqControl] & kSelectSecond) != 0;
      mc_[kSystemStatus] = (mc_[kSystemStatus] & ~kFromSecond) | (second ? kFromSecond : 0);
    }
  }
  // Resetting link_at_ makes the update fire once; later Settle calls do nothing until another
  // pulse ends.
  if (link_at_ && clock_.Reached(*link_at_)) {
    link_at_.reset();
    if (!faults_.link_stuck) link_[kLinkStatus] = LinkStatus(link_[kLinkStatus], link_settings_);
  }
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
      // Register 0's bit 3 is read only: the stored bit survives, and every other bit takes the
      // written value.
      mc_[reg] = (mc_[reg] & kFromSecond) | (value & ~kFromSecond);
      break;
    case kMpllFreqControl:
      // Only a change of bit 1 starts a switch. Rewriting the same selection leaves a pending
      // deadline alone, while toggling again restarts the 10 us.
      if ((value ^ mc_[reg]) & kSelectSecond) {
        switching_ = true;
        switched_at_ = clock_.After(kSwitchNs);
      }
      mc_[reg] = value & ~kSwitchBusy;
      break;
    case kLinkPulse:
      // The pulse acts on its falling edge, when stored pulse bits are nonzero and written ones
      // are zero. Register 0x29 is captured now, so later writes to it do not affect this update.
      if ((mc_[reg] & kPulseBits) != 0 && (value & kPulseBits) == 0) {
        link_settings_ = mc_[kLinkSettings];
        link_at_ = clock_.After(kLinkNs);
      }
      mc_[reg] = value;
      break;
    default:
      mc_[reg] = value;
      break;
  }
}

uint32_t NorthBridge::Link(uint32_t reg) {
  Settle();
  return link_[reg & kSmallRegisterBits];
}

uint32_t NorthBridge::ConfigRead(uint16_t reg, int width) {
  // The index still carries write-enable bit 9; Mc masks it off, so reads work with or without it.
  if (InDword(reg, width, kData)) return Lanes(Mc(Raw(kIndex, 4)), reg, width);
  if (InDword(reg, width, kMiscData)) return Lanes(misc_[Raw(kMiscIndex, 4) & kSmallRegisterBits], reg, width);
  if (InDword(reg, width, kLinkData)) return Lanes(Link(Raw(kLinkIndex, 4)), reg, width);
  return PciFunction::ConfigRead(reg, width);
}

void NorthBridge::ConfigWrite(uint16_t reg, uint32_t value, int width) {
  if (InDword(reg, width, kData)) {
    const uint32_t index = Raw(kIndex, 4);
    // Without bit 9 in the index, the write is dropped. Merging with a value that includes busy is
    // harmless, because WriteMc strips busy before storing.
    if (index & kWriteEnable) WriteMc(index, Merged(Mc(index), reg, value, width));
    return;
  }
  if (InDword(reg, width, kMiscData)) {
    const uint32_t index = Raw(kMiscIndex, 4);
    uint32_t& target = misc_[index & kSmallRegisterBits];
    if (index & kMiscWriteEnable) target = Merged(target, reg, value, width);
    return;
  }
  if (InDword(reg, width, kLinkData)) {
    const uint32_t index = Raw(kLinkIndex, 4);
    // Settle runs first so that a link update already due lands before this write, rather than
    // overwriting it afterwards.
    if ((index & kLinkRead) == 0) {
      Settle();
      uint32_t& target = link_[index & kSmallRegisterBits];
      target = Merged(target, reg, value, width);
    }
    return;
  }
  PciFunction::ConfigWrite(reg, value, width);
}

uint32_t NorthBridge::SidePortClock() {
  Settle();
  // During a switch, the old source stays in effect until Settle flips register 0's bit 3.
  return PllClock(mc_[(mc_[kSystemStatus] & kFromSecond) ? kMpllDivControl : kMpllControl2]);
}

}  // namespace sim
