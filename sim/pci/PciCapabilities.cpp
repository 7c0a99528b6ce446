/*
 * Builds PCI Express and power-management capabilities in a function's configuration space, and
 * attaches a ConfigBlock to each that reacts to writes. Each Add function reserves the block
 * through AddCapability, sets power-on values with SetRaw, and declares which bits are writable or
 * write-one-to-clear. The attached block later uses SetRaw to correct or complete registers that a
 * write touched. Retraining a downstream-facing link and completing a hot-plug slot command both
 * take effect at once, inside the write. BreakCapabilityList rewrites the byte after the last
 * capability's offset, its next pointer, so a list walk does not end at zero.
 */
#include "sim/pci/PciCapabilities.h"

#include <algorithm>

namespace sim {
namespace {

constexpr uint8_t kPcieLength = 0x3C;
constexpr uint8_t kPmLength = 8;

// PCI Express capability registers, offsets from the block.
enum PcieRegister : uint8_t {
  kPcieCapabilities = 0x02,
  kDeviceCapabilities = 0x04,
  kDeviceControl = 0x08,
  kDeviceStatus = 0x0A,
  kLinkCapabilities = 0x0C,
  kLinkControl = 0x10,
  kLinkStatus = 0x12,
  kSlotCapabilities = 0x14,
  kSlotControl = 0x18,
  kSlotStatus = 0x1A,
  kLinkCapabilities2 = 0x2C,
  kLinkControl2 = 0x30,
};

constexpr uint16_t kRetrainLink = 1u << 5;
constexpr uint16_t kLinkBandwidthManagementStatus = 1u << 14;
constexpr uint16_t kCommandCompleted = 1u << 4;
constexpr uint32_t kHotPlugCapable = 1u << 6;
constexpr uint32_t kNoCommandCompletedSupport = 1u << 18;

bool FacesDownstream(PciePortType port) {
  return port == PciePortType::RootPort || port == PciePortType::DownstreamPort;
}

// Retraining on a downstream-facing port, command completion of a hot-plug
// slot.
class PcieCapability : public ConfigBlock {
 public:
  PcieCapability(uint8_t base, PciePortType port) : base_(base), port_(port) {}

  void Written(PciFunction& function, uint16_t reg, uint32_t value, int width) override {
    if (Covers(reg, width, kLinkControl + 0) && FacesDownstream(port_)) {
      // Retrain Link is bit 5 of Link Control's low byte, and the shift picks that byte out of the
      // written value. A dword write at base + 0x10 uses shift 0.
      const auto written = static_cast<uint8_t>(value >> (8 * (base_ + kLinkControl - reg)));
      if ((written & kRetrainLink) != 0) Retrain(function);
    }
    // A write to either byte of Slot Control counts as a command. Command Completed is set only
    // for a hot-plug capable slot whose capabilities leave No Command Completed Support (bit 18)
    // clear.
    if (Covers(reg, width, kSlotControl) || Covers(reg, width, kSlotControl + 1)) {
      const uint32_t slot = function.Raw(base_ + kSlotCapabilities, 4);
      if ((slot & kHotPlugCapable) != 0 && (slot & kNoCommandCompletedSupport) == 0) {
        SetBits(function, kSlotStatus, kCommandCompleted);
      }
    }
  }

 private:
  bool Covers(uint16_t reg, int width, int offset) const {
    // True when the byte at base_ + offset lies within the written bytes.
    return base_ + offset >= reg && base_ + offset < reg + width;
  }

  void SetBits(PciFunction& function, uint8_t offset, uint16_t bits) {
    function.SetRaw(base_ + offset, function.Raw(base_ + offset, 2) | bits, 2);
  }

  void Retrain(PciFunction& function) {
    // The new speed is the smaller of the maximum and the target, but at least 1. Maximum 3 with
    // target 2 gives 2, and target 0 gives 1.
    const uint32_t maximum = function.Raw(base_ + kLinkCapabilities, 4) & 0xF;
    const uint32_t target = function.Raw(base_ + kLinkControl2, 2) & 0xF;
    const uint32_t speed = std::max<uint32_t>(1, std::min(maximum, target));
    const uint32_t status = function.Raw(base_ + kLinkStatus, 2);
    // Every retrain raises Link Bandwidth Management Status, and Retrain Link is cleared so that
    // it reads back as zero.
    function.SetRaw(base_ + kLinkStatus, (status & ~0xFu) | speed | kLinkBandwidthManagementStatus, 2);
    function.SetRaw(base_ + kLinkControl, function.Raw(base_ + kLinkControl, 2) & ~kRetrainLink, 2);
  }

  uint8_t base_;
  PciePortType port_;
};

// PowerState changes only to a state the function supports.
class PowerManagementCapability : public ConfigBlock {
 public:
  PowerManagementCapability(uint8_t base, const PowerManagementConfig& config)
      : base_(base), d1_(config.d1), d2_(config.d2), state_(config.state & 3) {}

  void Written(PciFunction& function, uint16_t reg, uint32_t value, int width) override {
    const uint16_t pmcsr = base_ + 4;
    // Only writes covering PMCSR's low byte can change the state; a byte write at base + 5 returns
    // here.
    if (pmcsr < reg || pmcsr >= reg + width) return;
    const uint8_t requested = (value >> (8 * (pmcsr - reg))) & 3;
    if (Supported(requested)) state_ = requested;
    // Bits 0-1 are always rewritten from state_, so whatever the write stored there is replaced.
    // An unsupported D1 or D2 request leaves the previous state in place.
    function.SetRaw(pmcsr, (function.Raw(pmcsr, 1) & ~3u) | state_, 1);
  }

 private:
  // D0 and D3hot are always accepted; D1 and D2 only when the config declares them.
  bool Supported(uint8_t state) const { return (state != 1 || d1_) && (state != 2 || d2_); }

  uint8_t base_;
  bool d1_;
  bool d2_;
  uint8_t state_;
};

// Max speed 2, width 4, ASPM 3 and port 1 give 0x2 | 0x40 | 0xC00 | 0x01000000 = 0x01000C42.
uint32_t DefaultLinkCapabilities(const PcieCapabilityConfig& config) {
  return (config.max_speed & 0xFu) | (config.max_width & 0x3Fu) << 4 | (config.aspm_support & 3u) << 10 |
         uint32_t{config.port_number} << 24;
}

}  // namespace

uint8_t AddPcieCapability(PciFunction& function, const PcieCapabilityConfig& config, uint8_t at) {
  const uint8_t base = function.AddCapability(kCapPciExpress, kPcieLength, at);
  const bool slot = config.slot_capabilities.has_value();
  // Capability version 2, the port type in bits 4-7, and Slot Implemented (bit 8) when slot
  // capabilities are given.
  function.SetRaw(base + kPcieCapabilities, 2u | static_cast<uint32_t>(config.port) << 4 | (slot ? 0x100u : 0), 2);

  // Device: extended tags, no phantom functions, 256-byte payloads, unless given.
  const uint32_t device_caps = config.device_capabilities.value_or(0x21);
  function.SetRaw(base + kDeviceCapabilities, device_caps, 4);
  // Phantom Functions Enable (bit 9) and Extended Tag Enable (bit 8) become writable only when
  // Device Capabilities supports them.
  const uint16_t phantom = (device_caps & 0x18) != 0 ? 0x200 : 0;
  const uint16_t extended_tag = (device_caps & 0x20) != 0 ? 0x100 : 0;
  function.SetWritable(base + kDeviceControl, 0x7CFFu | phantom | extended_tag, 2);
  function.SetRaw(base + kDeviceControl, config.device_control, 2);
  function.SetWriteOneToClear(base + kDeviceStatus, 0x000F, 2);
  function.SetRaw(base + kDeviceStatus, config.device_status, 2);

  // Link.
  const uint32_t link_caps = config.link_capabilities.value_or(DefaultLinkCapabilities(config));
  function.SetRaw(base + kLinkCapabilities, link_caps, 4);
  // Downstream-facing ports may write Link Disable and Retrain Link (bits 4-5); other ports get
  // 0xCB, without them.
  function.SetWritable(base + kLinkControl, FacesDownstream(config.port) ? 0x00FB : 0x00CB, 2);
  // Retrain Link starts clear so it never reads back set.
  function.SetRaw(base + kLinkControl, config.link_control & ~kRetrainLink, 2);
  function.SetWriteOneToClear(base + kLinkStatus, 0xC000, 2);
  // Bits 0-9 come from the given speed and width, replacing those bits of link_status.
  function.SetRaw(base + kLinkStatus, (config.link_status & ~0x3FFu) | (config.speed & 0xFu) | (config.width & 0x3Fu) << 4, 2);
  const uint32_t maximum = link_caps & 0xF;
  uint32_t speeds = 0;
  // Supported Link Speeds sets one bit per speed from 1 up to the maximum, capped at 7: maximum 3
  // gives 0x0E.
  for (uint32_t s = 1; s <= maximum && s < 8; ++s) speeds |= 1u << s;
  function.SetRaw(base + kLinkCapabilities2, speeds, 4);
  function.SetWritable(base + kLinkControl2, 0x003F, 2);
  // Target Link Speed starts at the maximum, so a retrain before any reprogramming lands at full
  // speed.
  function.SetRaw(base + kLinkControl2, maximum, 2);

  // Slot.
  if (slot) {
    function.SetRaw(base + kSlotCapabilities, *config.slot_capabilities, 4);
    function.SetWritable(base + kSlotControl, 0x1FFF, 2);
    function.SetRaw(base + kSlotControl, config.slot_control, 2);
    function.SetWriteOneToClear(base + kSlotStatus, 0x011F, 2);
    function.SetRaw(base + kSlotStatus, config.slot_status, 2);
  }

  function.AttachBlock(base, kPcieLength, std::make_unique<PcieCapability>(base, config.port));
  return base;
}

uint8_t AddPowerManagementCapability(PciFunction& function, const PowerManagementConfig& config, uint8_t at) {
  const uint8_t base = function.AddCapability(kCapPowerManagement, kPmLength, at);
  const uint32_t capabilities =
      3u | (config.d1 ? 0x200u : 0) | (config.d2 ? 0x400u : 0) | (config.pme_support & 0xF800u);
  function.SetRaw(base + 2, capabilities, 2);
  // No_Soft_Reset: leaving D3hot keeps the function's configuration.
  const uint32_t pmcsr = (config.state & 3u) | 0x8u | (config.pme_status ? 0x8000u : 0);
  // Only PowerState (bits 0-1) and PME_En (bit 8) are writable. PME_Status (bit 15) clears when a
  // one is written to it.
  function.SetWritable(base + 4, 0x0103, 2);
  function.SetWriteOneToClear(base + 4, 0x8000, 2);
  function.SetRaw(base + 4, pmcsr, 2);
  function.AttachBlock(base, kPmLength, std::make_unique<PowerManagementCapability>(base, config));
  return base;
}

void BreakCapabilityList(PciFunction& function, uint8_t first, uint8_t last, CapabilityListFault fault) {
  // SelfLoop points the last capability at itself, Cycle points it at the first, and IntoHeader
  // points it at kListFaultHeaderPointer. None leaves the list untouched.
  switch (fault) {
    case CapabilityListFault::None:
      return;
    case CapabilityListFault::SelfLoop:
      function.SetRaw(last + 1, last, 1);
      return;
    case CapabilityListFault::Cycle:
      function.SetRaw(last + 1, first, 1);
      return;
    case CapabilityListFault::IntoHeader:
      function.SetRaw(last + 1, kListFaultHeaderPointer, 1);
      return;
  }
}

}  // namespace sim
