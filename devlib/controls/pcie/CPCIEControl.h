#pragma once
// The PCI Express link of one graphics chip: its PCIE core and port
// registers behind their index/data pairs, the link width it runs at and a
// request for a new one, training and link state, two link event counters,
// and the state of active-state power management (ASPM) along the path from
// the upstream port to the chip's functions. The flat interface reaches it
// through GetInfo and SetInfo by a PCIEInfoType number.
//
// CPCIEControl carries the behaviour the families share; the family classes
// (CPCIEControlFamilies.h) differ in the width codes they read, the width
// requests they write and their counters. The device owns its control; the
// control keeps no state of its own.

#include <cstdint>
#include <optional>

#include "devlib/core/CControl.h"

namespace devlib {

class CDevice;
class CPCIDevice;

enum PCIEInfoType : int32_t {
  PCIE_GET_EVENT_COUNT_1 = 1,
  PCIE_GET_EVENT_COUNT_0 = 2,
  PCIE_GET_TRAINING_STATE = 3,
  PCIE_GET_LINK_STATE = 4,
  PCIE_SET_CORE43_HIGH = 5,
  PCIE_GET_CORE43_HIGH = 6,
  PCIE_RESET_EVENT_COUNTERS = 7,
  PCIE_GET_LINK_WIDTH = 8,
  PCIE_SET_LINK_WIDTH = 9,
  PCIE_SET_LINK_SPEED = 10,
  PCIE_GET_LINK_SPEED = 11,
  PCIE_SET_LINK_WIDTH_MODE1 = 12,
  PCIE_SET_LINK_WIDTH_MODE2 = 13,
  PCIE_GET_ASPM_STATUS = 14,
  PCIE_GET_CAPS_ERROR = 15,
};

class CPCIEControl : public CControl {
 public:
  // Chip registers of the two index/data pairs.
  static constexpr uint32_t kCoreIndex = 0x30;
  static constexpr uint32_t kCoreData = 0x34;
  static constexpr uint32_t kPortIndex = 0x38;
  static constexpr uint32_t kPortData = 0x3C;
  // Core and port registers.
  static constexpr uint32_t kCoreLinkState = 0x43;
  static constexpr uint32_t kCoreCounterControl = 0x80;
  static constexpr uint32_t kCoreEventSelects = 0x81;
  static constexpr uint32_t kCoreCounter0 = 0x82;
  static constexpr uint32_t kCoreCounter1 = 0x83;
  static constexpr uint32_t kPortAspm = 0xA0;
  static constexpr uint32_t kPortTrainingControl = 0xA1;
  static constexpr uint32_t kPortLinkWidth = 0xA2;
  // Events the counters are set to count.
  static constexpr uint32_t kCounter0Event = 0x31;
  static constexpr uint32_t kCounter1Event = 0x75;
  // How long SetLinkWidth waits for the chip to answer again.
  static constexpr uint32_t kRetrainLimitMs = 1000;

  ~CPCIEControl() override = default;
  CPCIEControl(const CPCIEControl&) = delete;
  CPCIEControl& operator=(const CPCIEControl&) = delete;

  // True with out written when the type is answered; false (out untouched)
  // for other types, register values outside the decoding tables, and
  // errors of the PCI device tree or the capabilities.
  virtual bool GetInfo(PCIEInfoType type, int32_t* out);
  virtual bool SetInfo(PCIEInfoType type, int32_t value);

  // An index that does not read back makes a read answer 0 and a write do
  // nothing.
  virtual uint32_t ReadPCIECoreReg(uint32_t index);
  virtual void WritePCIECoreReg(uint32_t index, uint32_t value);
  virtual uint32_t ReadPCIEPortReg(uint32_t index);
  virtual void WritePCIEPortReg(uint32_t index, uint32_t value);

  // Always false; nothing changes.
  virtual bool SetLinkSpeed(int32_t speed);
  // Requests the lane count (0, 1, 2, 4, 8, 12 or 16; any other count
  // requests one lane) in a mode, then waits until the chip answers
  // configuration cycles again. False for a mode the chip lacks (nothing
  // written) and a link that does not come back within kRetrainLimitMs.
  virtual bool SetLinkWidth(int32_t lanes, int32_t mode);
  // Fields of the chip's Link Status register; errors of the PCI device
  // tree and the capabilities pass to the caller as std::string texts.
  virtual uint32_t GetNegotiatedLinkWidth();
  virtual uint32_t GetCurrentLinkSpeed();
  virtual uint32_t GetEventCount0();
  virtual uint32_t GetEventCount1();
  virtual bool ResetEventCounters();
  // Bit 0: the upstream port has L0s enabled; bit 1: the chip's L0s field
  // is set and every function in D0 has L0s enabled; bit 2: the chip's L1
  // field is set and every function in D0 and the upstream port have L1
  // enabled. Errors pass to the caller as in GetNegotiatedLinkWidth.
  virtual uint32_t GetASPMStatus();

 protected:
  explicit CPCIEControl(CDevice* device) : m_pDevice(device) {}

  // The lane count a current-width code (port register 0xA2 bits 4-6)
  // stands for.
  virtual std::optional<int32_t> LanesOfCode(uint32_t code) const;
  // The port register 0xA2 value that requests the code in the mode, from
  // its value v; nothing for a mode the chip lacks.
  virtual std::optional<uint32_t> WidthRequest(int32_t mode, uint32_t v, uint32_t code) const;
  // Traces the port register 0xA2 value read for PCIE_GET_LINK_WIDTH.
  virtual void TraceLinkWidth(uint32_t) {}

  // Latches both counters (core register 0x80 bit 0, then bits 0 and 1).
  void LatchCounters();

  CDevice* m_pDevice;

 private:
  uint32_t Indirect(uint32_t indexRegister, uint32_t dataRegister, uint32_t index, const uint32_t* write);
  // The chip's node of the PCI device tree; throws a text when there is none.
  CPCIDevice* ChipNode() const;
  bool WaitForLink(uint32_t configDword0);
};

}  // namespace devlib
