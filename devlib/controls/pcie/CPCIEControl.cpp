/*
 * Implements the shared PCIE control. Every core or port register access goes through one
 * index/data pair, guarded by the device's pcieIndexBusy flag. GetInfo and SetInfo map a
 * PCIEInfoType onto these accesses, the link-width request, the event counters and capability
 * reads on the chip's PCI device-tree node. Device-tree and capability errors arrive as thrown
 * std::string texts, and GetInfo catches them. The virtual LanesOfCode, WidthRequest and
 * TraceLinkWidth are where families change the width handling.
 */
#include "devlib/controls/pcie/CPCIEControl.h"

#include <string>
#include <vector>

#include "devlib/core/CDevice.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CPCICaps.h"
#include "devlib/core/CPCIDeviceManager.h"
#include "devlib/core/Delay.h"
#include "devlib/core/HexManipulator.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

// Port register 0xA2 bits that SetLinkWidth uses. 0x80 is set in every request; 0x100 is added in
// a second write; bits 0-2 hold the width code; 0x800 tells mode 1 from mode 0.
constexpr uint32_t kRequestFlags = 0x80;
constexpr uint32_t kStartChange = 0x100;
constexpr uint32_t kWidthCodeBits = 0x7;
constexpr uint32_t kSecondRequestFlag = 0x800;
// Bits of core register 0x80 that LatchCounters sets.
constexpr uint32_t kCounterEnable = 1;
constexpr uint32_t kCounterLatch = 2;

// The width code SetLinkWidth writes for a lane count; a count the table
// does not list requests one lane.
uint32_t CodeOfLanes(int32_t lanes) {
  // For example, 4 lanes give code 3, and LanesOfCode maps code 3 back to 4; 3 lanes fall to the
  // default, code 1.
  switch (lanes) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    case 12: return 5;
    case 16: return 6;
    default: return 1;
  }
}

// Sleeps through the registered environment when there is one, otherwise through
// DelayMilliseconds. It is called only while another access holds the index pair.
void SleepOneMillisecond() {
  if (CEnvironment* environment = GetEnvironment()) {
    environment->Sleep(1);
  } else {
    DelayMilliseconds(1);
  }
}

}  // namespace

// Waits in 1 ms steps until the device-wide pcieIndexBusy flag is clear, then holds it for one
// access. The index is read back before and after the data access; a mismatch makes the result 0.
uint32_t CPCIEControl::Indirect(uint32_t indexRegister, uint32_t dataRegister, uint32_t index,
                                const uint32_t* write) {
  while (m_pDevice->pcieIndexBusy) SleepOneMillisecond();
  m_pDevice->pcieIndexBusy = true;
  m_pDevice->WriteReg32(indexRegister, index);
  // Releases the flag before bailing out, so later calls do not wait forever, and leaves the data
  // register untouched.
  if (m_pDevice->ReadReg32(indexRegister) != index) {
    m_pDevice->pcieIndexBusy = false;
    return 0;
  }
  uint32_t value = 0;
  if (write != nullptr) {
    m_pDevice->WriteReg32(dataRegister, *write);
  } else {
    value = m_pDevice->ReadReg32(dataRegister);
  }
  // A changed index after the access voids a read's value; by this point a write has already been
  // made.
  if (m_pDevice->ReadReg32(indexRegister) != index) value = 0;
  m_pDevice->pcieIndexBusy = false;
  return value;
}

uint32_t CPCIEControl::ReadPCIECoreReg(uint32_t index) { return Indirect(kCoreIndex, kCoreData, index, nullptr); }

void CPCIEControl::WritePCIECoreReg(uint32_t index, uint32_t value) { Indirect(kCoreIndex, kCoreData, index, &value); }

uint32_t CPCIEControl::ReadPCIEPortReg(uint32_t index) { return Indirect(kPortIndex, kPortData, index, nullptr); }

void CPCIEControl::WritePCIEPortReg(uint32_t index, uint32_t value) { Indirect(kPortIndex, kPortData, index, &value); }

bool CPCIEControl::GetInfo(PCIEInfoType type, int32_t* out) {
  if (out == nullptr) return false;
  try {
    switch (type) {
      case PCIE_GET_EVENT_COUNT_1: *out = static_cast<int32_t>(GetEventCount1()); return true;
      case PCIE_GET_EVENT_COUNT_0: *out = static_cast<int32_t>(GetEventCount0()); return true;
      case PCIE_GET_TRAINING_STATE: {
        const uint32_t value = ReadPCIEPortReg(kPortTrainingControl);
        LogStream() << "PCIE_LC_TRAINING_CNTL = " << HexManipulator << value << std::endl;
        FlushLog();
        // Bits 8-10 of the training control register: states 0-3 come back as 1-4, and higher
        // states fail.
        const uint32_t state = (value >> 8) & 0x7;
        if (state > 3) return false;
        *out = static_cast<int32_t>(state + 1);
        return true;
      }
      case PCIE_GET_LINK_STATE: {
        // Only the low two bits of core register 0x43 are read; 0 and 1 come back as 1 and 2, and
        // any other value fails.
        const uint32_t state = ReadPCIECoreReg(kCoreLinkState) & 0x3;
        if (state > 1) return false;
        *out = static_cast<int32_t>(state + 1);
        return true;
      }
      case PCIE_GET_CORE43_HIGH: *out = static_cast<int32_t>(ReadPCIECoreReg(kCoreLinkState) >> 16); return true;
      case PCIE_GET_LINK_WIDTH: {
        const uint32_t value = ReadPCIEPortReg(kPortLinkWidth);
        TraceLinkWidth(value);
        // The width code is bits 4-6 of port register 0xA2, decoded by the family's LanesOfCode.
        // For example, code 4 reads as 8 lanes in the shared table.
        const auto lanes = LanesOfCode((value >> 4) & kWidthCodeBits);
        if (!lanes) return false;
        *out = *lanes;
        return true;
      }
      case PCIE_GET_LINK_SPEED: *out = static_cast<int32_t>(GetCurrentLinkSpeed()); return true;
      case PCIE_GET_ASPM_STATUS: *out = static_cast<int32_t>(GetASPMStatus()); return true;
      case PCIE_GET_CAPS_ERROR:
        // A capability read at offset 0 serves as a probe: a thrown text answers 1, a read that
        // returns answers 0, and the call succeeds either way.
        try {
          CPCIECaps(ChipNode()).ReadDword(0);
          *out = 0;
        } catch (const std::string&) {
          *out = 1;
        }
        return true;
      default: return false;
    }
  } catch (const std::string& error) {
    LogStream() << error << std::endl;
    FlushLog();
    return false;
  }
}

bool CPCIEControl::SetInfo(PCIEInfoType type, int32_t value) {
  switch (type) {
    case PCIE_SET_CORE43_HIGH: {
      const uint32_t state = ReadPCIECoreReg(kCoreLinkState);
      // Keeps the low 16 bits of core register 0x43 and puts value into the upper half; bits of
      // value above bit 15 are shifted out.
      WritePCIECoreReg(kCoreLinkState, (state & 0xFFFF) | static_cast<uint32_t>(value) << 16);
      return true;
    }
    case PCIE_RESET_EVENT_COUNTERS: ResetEventCounters(); return true;
    // The three width items differ only in the mode passed on. The shared WidthRequest has no mode
    // 2, so that item writes nothing, still waits for the link, and returns false.
    case PCIE_SET_LINK_WIDTH: return SetLinkWidth(value, 0);
    case PCIE_SET_LINK_SPEED: return SetLinkSpeed(value);
    case PCIE_SET_LINK_WIDTH_MODE1: return SetLinkWidth(value, 1);
    case PCIE_SET_LINK_WIDTH_MODE2: return SetLinkWidth(value, 2);
    default: return false;
  }
}

bool CPCIEControl::SetLinkSpeed(int32_t) { return false; }

// Mode 0 clears 0x800 and mode 1 sets it; both replace the width code and set 0x80. For example, v
// = 0x905, code 3 and mode 0 give (0x905 & ~0x807) | 3 | 0x80 = 0x183.
std::optional<uint32_t> CPCIEControl::WidthRequest(int32_t mode, uint32_t v, uint32_t code) const {
  switch (mode) {
    case 0: return (v & ~(kWidthCodeBits | kSecondRequestFlag)) | code | kRequestFlags;
    case 1: return (v & ~kWidthCodeBits) | code | kRequestFlags | kSecondRequestFlag;
    default: return std::nullopt;
  }
}

// Code 0 is rejected as well as codes past the table, so a zero width field makes
// PCIE_GET_LINK_WIDTH fail.
std::optional<int32_t> CPCIEControl::LanesOfCode(uint32_t code) const {
  static constexpr int32_t kLanes[] = {0, 1, 2, 4, 8, 12, 16};
  if (code == 0 || code >= std::size(kLanes)) return std::nullopt;
  return kLanes[code];
}

bool CPCIEControl::SetLinkWidth(int32_t lanes, int32_t mode) {
  const uint32_t code = CodeOfLanes(lanes);
  // Config dword 0 is taken before the request, so WaitForLink can tell when that same value reads
  // back.
  const uint32_t configDword0 = m_pDevice->ReadPCIConfig32(0);
  const uint32_t v = ReadPCIEPortReg(kPortLinkWidth);
  const auto request = WidthRequest(mode, v, code);
  if (request) {
    WritePCIEPortReg(kPortLinkWidth, *request);
    // A second write of the same request, with kStartChange added.
    WritePCIEPortReg(kPortLinkWidth, *request | kStartChange);
  }
  // The wait runs even when no request was written.
  const bool linkBack = WaitForLink(configDword0);
  return request.has_value() && linkBack;
}

bool CPCIEControl::WaitForLink(uint32_t configDword0) {
  // The limit in platform-timer ticks: with kRetrainLimitMs = 1000 it equals kTimerHz. The loop
  // polls without sleeping.
  const uint64_t limit = uint64_t{kRetrainLimitMs} * platform::kTimerHz / 1000;
  const uint64_t start = platform::TimerCount();
  while (m_pDevice->ReadPCIConfig32(0) != configDword0) {
    if (platform::TimerCount() - start >= limit) return false;
  }
  return true;
}

CPCIDevice* CPCIEControl::ChipNode() const {
  const uint8_t devfn = m_pDevice->GetDevFn();
  // devfn holds the device number in bits 3-7 and the function in bits 0-2, so devfn 0x11 looks up
  // device 2, function 1.
  CPCIDevice* node = GetPCIDeviceManager()->FindDevice(m_pDevice->GetBusNumber(), (devfn >> 3) & 0x1F, devfn & 7);
  if (node == nullptr) throw std::string("The chip is not in the PCI device tree");
  return node;
}

uint32_t CPCIEControl::GetNegotiatedLinkWidth() { return CPCIECaps(ChipNode()).GetNegotiatedLinkWidth(); }

uint32_t CPCIEControl::GetCurrentLinkSpeed() { return CPCIECaps(ChipNode()).GetCurrentLinkSpeed(); }

// One write enables the counters, and a second adds the latch bit; every other bit of core
// register 0x80 is kept as it was read.
void CPCIEControl::LatchCounters() {
  const uint32_t control = ReadPCIECoreReg(kCoreCounterControl);
  WritePCIECoreReg(kCoreCounterControl, control | kCounterEnable);
  WritePCIECoreReg(kCoreCounterControl, control | kCounterEnable | kCounterLatch);
}

uint32_t CPCIEControl::GetEventCount0() {
  // Returns 0 without latching when the low select byte does not hold kCounter0Event.
  if ((ReadPCIECoreReg(kCoreEventSelects) & 0xFF) != kCounter0Event) return 0;
  LatchCounters();
  return ReadPCIECoreReg(kCoreCounter0);
}

uint32_t CPCIEControl::GetEventCount1() {
  // Same check as for counter 0, but on select bits 8-15 and kCounter1Event.
  if (((ReadPCIECoreReg(kCoreEventSelects) >> 8) & 0xFF) != kCounter1Event) return 0;
  LatchCounters();
  return ReadPCIECoreReg(kCoreCounter1);
}

// Clears counter 0's select and then both selects, latching after reading the selects and again
// after the clears. It then sets counter 0's event, then both events; the upper 16 bits of the
// select register are kept throughout.
bool CPCIEControl::ResetEventCounters() {
  ReadPCIECoreReg(kCoreCounterControl);
  const uint32_t selects = ReadPCIECoreReg(kCoreEventSelects);
  LatchCounters();
  WritePCIECoreReg(kCoreEventSelects, selects & ~0xFFu);
  WritePCIECoreReg(kCoreEventSelects, selects & ~0xFFFFu);
  LatchCounters();
  const uint32_t kept = selects & 0xFFFF0000u;
  WritePCIECoreReg(kCoreEventSelects, kept | kCounter0Event);
  WritePCIECoreReg(kCoreEventSelects, kept | kCounter1Event << 8 | kCounter0Event);
  return true;
}

uint32_t CPCIEControl::GetASPMStatus() {
  CPCIDevice* chip = ChipNode();
  auto* upstream = dynamic_cast<CPCIDevice*>(chip->GetParent());
  // The parent must itself be a CPCIDevice; a parent of another kind counts as none.
  if (upstream == nullptr) throw std::string("The chip has no upstream port in the PCI device tree");
  std::vector<CPCIDevice*> functions;
  for (CPCIDevice* function = chip; function != nullptr; function = function->GetNextFunction()) {
    functions.push_back(function);
  }
  const CPCIECaps port(upstream);
  const uint32_t fields = ReadPCIEPortReg(kPortAspm);
  // The chip's port-register fields start the L0s and L1 results, and each function in power state
  // 0 can only clear them. For example, fields 0x1100, every D0 function enabled for L0s, and an
  // upstream port with neither L0s nor L1 give 2.
  bool l0s = ((fields >> 8) & 0xF) != 0;
  bool l1 = ((fields >> 12) & 0xF) != 0;
  for (CPCIDevice* function : functions) {
    if (CPCIPMCaps(function).GetPowerState() != 0) continue;
    const CPCIECaps caps(function);
    l0s = l0s && caps.IsASPML0sEnabled();
    l1 = l1 && caps.IsASPML1Enabled();
  }
  l1 = l1 && port.IsASPML1Enabled();
  return (port.IsASPML0sEnabled() ? 1u : 0u) | (l0s ? 2u : 0u) | (l1 ? 4u : 0u);
}

}  // namespace devlib
