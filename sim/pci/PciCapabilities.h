#pragma once
// The capability blocks a function carries in its configuration space, laid
// out and behaving as on PCI and PCI Express hardware:
//
// PCI Express capability (ID 10h, 60 bytes), offsets from the block:
//   00 ID, next pointer; 02 PCI Express Capabilities (version 2, port type
//      bits 4-7, Slot Implemented bit 8), read only
//   04 Device Capabilities, read only
//   08 Device Control: bits 0-14 writable (Extended Tag Enable and Phantom
//      Functions Enable only when Device Capabilities offers them)
//   0A Device Status: bits 0-3 (error detected) write-one-to-clear, bit 4
//      Aux Power Detected and bit 5 Transactions Pending read only
//   0C Link Capabilities: maximum speed bits 0-3, maximum width bits 4-9,
//      ASPM support bits 10-11, port number bits 24-31; read only
//   10 Link Control: ASPM bits 0-1, RCB bit 3, common clock bit 6, extended
//      synch bit 7 writable; on ports that face a link downstream (root and
//      downstream ports) Link Disable bit 4 and Retrain Link bit 5, which
//      reads 0: writing 1 retrains the link at once to the lower of the
//      Target Link Speed and the maximum speed, and sets Link Bandwidth
//      Management Status
//   12 Link Status: current speed bits 0-3, negotiated width bits 4-9,
//      read only; bits 14-15 (bandwidth management, autonomous bandwidth)
//      write-one-to-clear
//   14 Slot Capabilities, read only (present when the slot is implemented)
//   18 Slot Control: bits 0-12 writable; on a hot-plug slot that reports
//      command completion, every write sets Command Completed
//   1A Slot Status: bits 0-4 and 8 write-one-to-clear, bit 5 MRL Sensor
//      State and bit 6 Presence Detect State read only
//   2C Link Capabilities 2: the supported speeds vector, read only
//   30 Link Control 2: Target Link Speed bits 0-3 (power-on value the
//      maximum speed) and bits 4-5 writable; 32 Link Status 2, read only
//
// Power-management capability (ID 01h, 8 bytes):
//   02 Power Management Capabilities: version 3, D1 Support bit 9, D2
//      Support bit 10, PME support bits 11-15; read only
//   04 PMCSR: PowerState bits 0-1 (a write of a state the function does not
//      support leaves the state as it is), No_Soft_Reset bit 3 read only,
//      PME_En bit 8 writable, PME_Status bit 15 write-one-to-clear
//
// A function gains the blocks in list order; a list can be broken on demand
// (a block that points to itself, two blocks that point to each other, a
// pointer into the header) to stand for faulty firmware.

#include <cstdint>
#include <optional>

#include "sim/pci/PciFunction.h"

namespace sim {

enum class PciePortType : uint8_t {
  Endpoint = 0,
  LegacyEndpoint = 1,
  RootPort = 4,
  UpstreamPort = 5,
  DownstreamPort = 6,
  PcieToPciBridge = 7,
  PciToPcieBridge = 8,
  IntegratedEndpoint = 9,
};

struct PcieCapabilityConfig {
  PciePortType port = PciePortType::Endpoint;
  uint8_t max_speed = 1;  // 1 = 2.5 GT/s, 2 = 5 GT/s, 3 = 8 GT/s
  uint8_t max_width = 16;
  uint8_t speed = 1;       // negotiated at power-on
  uint8_t width = 16;      // negotiated
  uint8_t aspm_support = 3;  // 1 L0s, 2 L1, 3 both
  uint8_t port_number = 0;
  // Replace the read-only registers as a given machine has them.
  std::optional<uint32_t> device_capabilities;
  std::optional<uint32_t> link_capabilities;
  std::optional<uint32_t> slot_capabilities;  // implies a slot
  // Power-on values of the writable registers and of pending status.
  uint16_t device_control = 0x2010;  // 512-byte read requests, relaxed ordering
  uint16_t device_status = 0;
  uint16_t link_control = 0;
  uint16_t link_status = 0;  // bits beside speed and width: training, active, bandwidth status
  uint16_t slot_control = 0;
  uint16_t slot_status = 0;
};

struct PowerManagementConfig {
  bool d1 = false;
  bool d2 = false;
  uint8_t state = 0;  // D0
  uint16_t pme_support = 0;  // bits 11-15 of the capabilities word
  bool pme_status = false;
};

enum class CapabilityListFault { None, SelfLoop, Cycle, IntoHeader };

// Where the broken list points into the header: the revision byte then reads
// as a capability ID and the programming interface as the next pointer.
constexpr uint8_t kListFaultHeaderPointer = 0x08;

// Add a block at the end of the function's list, at the given offset (0:
// the next free one); each returns its offset.
uint8_t AddPcieCapability(PciFunction& function, const PcieCapabilityConfig& config, uint8_t at = 0);
uint8_t AddPowerManagementCapability(PciFunction& function, const PowerManagementConfig& config, uint8_t at = 0);

// Breaks the list whose blocks were added at these offsets (first to last):
// the last block's next pointer goes to itself, back to the first block (a
// cycle; a list of one block points to itself), or into the header.
void BreakCapabilityList(PciFunction& function, uint8_t first, uint8_t last, CapabilityListFault fault);

}  // namespace sim
