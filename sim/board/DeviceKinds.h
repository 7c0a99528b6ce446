#pragma once
// The kinds of PCI device a machine file can name, one row per kind: the
// name used in the file, the section of fields the kind reads beyond those
// every kind takes, and the factory that builds the device from its record.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/config/MachineConfig.h"
#include "sim/pci/PciFunction.h"

namespace sim {

class Clock;
class NorthBridge;
class PortBus;

// What of the machine the devices are built into: its clock, its ports and
// its conventional memory (for the boot adapter's video BIOS copy), and the
// host bridge built before, whose memory controller a TN20 chip shares.
struct DeviceContext {
  Clock& clock;
  PortBus& ports;
  std::vector<uint8_t>& conventional;
  const std::string& directory;  // where the machine file's own files live
  NorthBridge* north_bridge = nullptr;  // the host bridge built so far, if any
};

using DeviceFactory = std::unique_ptr<PciFunction> (*)(const DeviceConfig& config, DeviceContext& context);

enum class DeviceSection { kCommon, kHostBridge, kBridge, kIsaBridge, kAdapter };

struct DeviceKind {
  const char* name;
  DeviceSection section;
  DeviceFactory make;
};

std::span<const DeviceKind> DeviceKinds();
const DeviceKind* FindDeviceKind(std::string_view name);

// The parts every kind shares: subsystem, BARs, expansion ROM, capabilities,
// command register.
void ApplyCommonFields(PciFunction& function, const DeviceConfig& config);

}  // namespace sim
