#pragma once
// The machine file as plain configuration records (see docs/machine-file.md).
// The reader (MachineFile) turns the JSON into these records and checks their
// form; the kinds' factories build the models from them and check what only
// a model knows (part names, register offsets). No model sees JSON.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Machine.h"
#include "sim/config/BlockChipConfig.h"
#include "sim/config/Fault.h"
#include "sim/pci/Acpi.h"
#include "sim/pci/PciBiosMode.h"
#include "sim/pci/PciBridge.h"
#include "sim/pci/PciCapabilities.h"
#include "sim/pci/PciFunction.h"

namespace sim {

// A machine file that cannot be used; the text names the problem.
class MachineFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "0x1F" for 31: how numbers appear in messages and in the file.
std::string Hex(uint64_t value);

// Throws MachineFileError ("a <what> cannot show the fault ...") for a fault
// given that `allowed` (the Fault bits of the kind's row) does not hold.
void RefuseDisallowedFaults(const std::string& what, FaultBits allowed, const FaultConfig& faults);

// A synthetic video BIOS for a part instead of an image file (the fields of
// "built_image"); what is left out takes the image builder's default.
struct BuiltImageConfig {
  std::string layout = "qupa";
  std::optional<uint32_t> bios_size;
  std::optional<uint32_t> rom_size;
  std::optional<uint16_t> device;
  std::optional<uint16_t> subsystem;
  uint16_t subsystem_vendor = 0x1F3C;
  std::optional<std::string> part_number;
  std::optional<std::string> product;
  std::optional<std::string> version;
  std::optional<std::string> config;
  std::optional<std::string> date;
};

// The part that holds an adapter's video BIOS ("rom_part").
struct RomPartConfig {
  std::string kind = "plain";
  std::optional<std::string> part;  // the row of the part's table
  std::string image;                // file name relative to the machine's folder; empty: none
  std::optional<BuiltImageConfig> built_image;
  FaultConfig faults;
  // SPI flash.
  uint8_t status = 0;
  bool wp = false;
  uint32_t straps = 0;  // pontil_spi
  // Parallel flash.
  std::string wiring = "straight";
  // I2C parts; unset fields take the kind's default.
  std::optional<uint64_t> pads;
  std::optional<uint64_t> scl;
  std::optional<uint64_t> sda;
  std::optional<uint64_t> address_pins;
  std::optional<uint64_t> write_cycle_us;
  std::optional<uint64_t> pin_pads;
  std::optional<uint64_t> reset;
  std::optional<uint64_t> program;
  // SPI flash on the GPIO pads: the chip-select pad.
  std::optional<uint64_t> cs;
};

struct AdapterConfig {
  std::optional<uint64_t> register_bar;
  uint32_t straps = 0;
  std::vector<std::pair<uint32_t, uint32_t>> registers;  // offset, power-on value
  std::optional<std::string> chip;                       // unset: the family of the device ID
  std::optional<std::string> design;
  uint32_t fuses = 0;
  bool boot = false;
  std::optional<RomPartConfig> rom_part;
  FaultConfig faults;       // the chip's faults; its family lists those it shows
  BlockChipConfig blocks;   // the fields of the dorvo, talmo and quessa families
};

struct BridgeConfig {
  uint8_t primary = 0;
  std::optional<uint8_t> secondary;
  std::optional<uint8_t> subordinate;
  std::optional<Window> io_window;
  std::optional<Window> memory_window;
  std::optional<Window> prefetch_window;
};

// The ISA bridge's power-management base in register 0x40; none: the
// register reads 0.
struct IsaBridgeConfig {
  std::optional<uint16_t> pm_base = 0x400;
};

// The host bridge's side-port memory controller: power-on values of its
// registers by index, and its faults (mclk_switch_stuck).
struct HostBridgeConfig {
  std::map<uint32_t, uint32_t> mc;
  FaultConfig faults;
};

// One block of the capability list: "pm", "agp" or "pcie", at an offset or
// after the block before it, with the settings of its kind.
struct CapabilityConfig {
  std::string name;
  uint8_t at = 0;  // 0: the next free offset
  PcieCapabilityConfig pcie;
  std::optional<PciePortType> pcie_port;  // unset: root port on a bridge, endpoint otherwise
  PowerManagementConfig pm;
};

struct BarConfig {
  uint64_t index = 0;
  BarDefinition definition;
};

struct RomBarConfig {
  uint64_t size = 0;
  uint64_t address = 0;
};

// One entry of "pci". The fields every kind takes, then the sections of the
// bridge and adapter kinds (read only for those kinds).
struct DeviceConfig {
  std::string kind;
  std::string address;  // as written, "01:00.0"
  uint8_t bus = 0;
  uint8_t devfn = 0;
  std::optional<uint16_t> vendor;
  std::optional<uint16_t> device;
  std::optional<uint32_t> class_code;
  std::optional<uint8_t> revision;
  std::optional<uint16_t> subsystem_vendor;
  std::optional<uint16_t> subsystem;
  std::vector<BarConfig> bars;
  std::optional<RomBarConfig> rom;
  std::vector<CapabilityConfig> capabilities;
  CapabilityListFault capability_list_fault = CapabilityListFault::None;
  uint16_t command = 0x0007;
  uint16_t status = 0;  // error bits pending at power-on
  BridgeConfig bridge;
  IsaBridgeConfig isa_bridge;
  HostBridgeConfig host_bridge;
  AdapterConfig adapter;
};

struct DpmiConfig {
  bool refuse_all = false;
  std::vector<uint64_t> refuse;
};

struct MachineConfig {
  std::optional<platform::TimeOfDay> start_time;
  PciBiosMode pci_bios = PciBiosMode::Present;
  std::optional<std::optional<uint64_t>> ecam_base;  // set and empty: no ECAM
  std::optional<AcpiConfig> acpi;
  DpmiConfig dpmi;
  std::string keys;
  std::vector<DeviceConfig> devices;
};

}  // namespace sim
