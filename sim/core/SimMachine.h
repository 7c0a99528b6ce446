#pragma once
// The simulated PC: virtual clock, port bus, physical memory with 1 MB of
// conventional memory, the PCI buses (reached through configuration
// mechanism #1 at 0xCF8/0xCFC, ECAM at its base and the PCI BIOS), ACPI
// tables, the BIOS services (int 10h, 15h, 1Ah), the DPMI host's mapping
// service, the console and the keyboard controller's reset line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "sim/core/AccessLog.h"
#include "sim/pci/Acpi.h"
#include "sim/core/Clock.h"
#include "sim/core/Console.h"
#include "sim/core/DpmiHost.h"
#include "sim/core/MemoryMap.h"
#include "sim/pci/PciBus.h"
#include "sim/core/PortBus.h"

namespace sim {

enum class PciBiosMode {
  Present,
  Absent,          // int 1Ah B1xxh is not supported
  OnesAtBus0Dev0,  // answers all ones for bus 0, devfn 0
};

class SimMachine : public platform::Machine {
 public:
  static constexpr uint64_t kConventionalSize = 0x100000;
  static constexpr uint64_t kDefaultEcamBase = 0xE0000000;

  SimMachine();

  // platform::Machine
  uint32_t PortIn(uint16_t port, int width) override;
  void PortOut(uint16_t port, uint32_t value, int width) override;
  void Interrupt(uint8_t vector, platform::Registers& regs) override;
  uint32_t MemoryRead(uint64_t physical, int width) override;
  void MemoryWrite(uint64_t physical, uint32_t value, int width) override;
  std::optional<uint32_t> MapPhysical(uint64_t physical, uint32_t size) override;
  bool UnmapPhysical(uint32_t linear) override;
  uint64_t Nanoseconds() override;
  void Sleep(uint64_t nanoseconds) override;
  platform::TimeOfDay Now() override;
  void ConsoleWrite(std::string_view text) override;
  bool KeyHit() override;
  int ReadKey() override;

  // Building the machine.
  void SetEcamBase(std::optional<uint64_t> base);  // nothing: no ECAM decode
  void SetPciBios(PciBiosMode mode) { pci_bios_ = mode; }
  void InstallAcpi(const AcpiConfig& config);
  void SetStartTime(const platform::TimeOfDay& time) { start_time_ = time; }

  Clock& clock() { return clock_; }
  PciBus& pci() { return pci_; }
  PortBus& ports() { return ports_; }
  MemoryMap& memory() { return memory_; }
  DpmiHost& dpmi() { return dpmi_; }
  Console& console() { return console_; }
  std::vector<uint8_t>& conventional() { return *conventional_; }
  AccessLog& port_log() { return port_log_; }
  AccessLog& memory_log() { return memory_log_; }
  // Virtual times at which the keyboard controller was told to reset.
  const std::vector<uint64_t>& resets() const { return resets_; }
  std::optional<uint64_t> ecam_base() const { return ecam_base_; }
  // How many calls the program has made into the machine, by kind (for
  // benchmarks): memory and port accesses, clock reads, and the rest (waits,
  // BIOS and DPMI calls).
  struct CallCounts {
    uint64_t memory = 0;
    uint64_t port = 0;
    uint64_t clock = 0;
    uint64_t other = 0;
    uint64_t total() const { return memory + port + clock + other; }
  };
  const CallCounts& calls() const { return calls_; }

 private:
  struct EcamTarget {
    uint8_t bus;
    uint8_t devfn;
    uint16_t reg;
  };
  // The configuration register a physical address reaches through ECAM.
  std::optional<EcamTarget> Ecam(uint64_t physical) const;
  void MapChipsetPorts();
  void PciBiosCall(platform::Registers& regs);
  void VideoBiosCall(platform::Registers& regs);
  void SystemServicesCall(platform::Registers& regs);

  Clock clock_;
  PortBus ports_;
  MemoryMap memory_;
  PciBus pci_;
  DpmiHost dpmi_;
  Console console_;
  AccessLog port_log_;
  AccessLog memory_log_;
  std::vector<uint8_t>* conventional_ = nullptr;
  std::optional<uint64_t> ecam_base_;
  PciBiosMode pci_bios_ = PciBiosMode::Present;
  uint32_t config_address_ = 0;
  CallCounts calls_;
  std::vector<uint64_t> resets_;
  platform::TimeOfDay start_time_;
};

}  // namespace sim
