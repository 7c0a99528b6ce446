#pragma once
// The simulated PC: virtual clock, port bus, physical memory with 1 MB of
// conventional memory, the PCI buses (reached through configuration
// mechanism #1 at 0xCF8/0xCFC, ECAM at its base and the PCI BIOS), ACPI
// tables, the BIOS services (int 10h, 15h, 1Ah), the DPMI host's mapping
// service, the console and the keyboard controller's reset line.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "sim/regs/RegisterFile.h"
#include "sim/bus/AccessLog.h"
#include "sim/pci/Acpi.h"
#include "sim/bus/Clock.h"
#include "sim/machine/ConsoleModel.h"
#include "sim/machine/DpmiHost.h"
#include "sim/bus/MemoryMap.h"
#include "sim/pci/PciBiosMode.h"
#include "sim/pci/PciBus.h"
#include "sim/bus/PortBus.h"

namespace sim {

class SimMachine final : public platform::Machine {
 public:
  static constexpr uint64_t kConventionalSize = 0x100000;
  static constexpr uint64_t kDefaultEcamBase = 0xE0000000;
  static constexpr uint64_t kEcamSize = 0x10000000;  // buses 0-255

  SimMachine();

  // Back to the state a new machine has: no devices, no fixed regions but
  // conventional memory (zeroed, its bytes kept), the chipset's ports alone,
  // the clock at zero, no mappings, keys, logs, counts or reset records, the
  // start time and the PCI BIOS and ECAM settings as built. The console's
  // echo, which is the host's view of the run, stays as it was. Whatever was
  // built on the machine must be built again (MachineFile::Reset).
  void Reset();

  // platform::Machine
  uint32_t PortIn(uint16_t port, int width) override {
    ++calls_.port;
    clock_.Advance(AccessCost::kPortNs);
    const uint32_t value = RoutedIn(port, width);
    port_log_.Add(Access::Kind::PortRead, port, value, width);
    return value;
  }
  void PortOut(uint16_t port, uint32_t value, int width) override {
    ++calls_.port;
    clock_.Advance(AccessCost::kPortNs);
    value &= Ones(width);
    port_log_.Add(Access::Kind::PortWrite, port, value, width);
    RoutedOut(port, value, width);
  }
  void Interrupt(uint8_t vector, platform::Registers& regs) override;
  uint32_t MemoryRead(uint64_t physical, int width) override {
    ++calls_.memory;
    clock_.Advance(AccessCost::kMemoryReadNs);
    const uint32_t value = RoutedRead(physical, width);
    memory_log_.Add(Access::Kind::MemoryRead, physical, value, width);
    return value;
  }
  void MemoryWrite(uint64_t physical, uint32_t value, int width) override {
    ++calls_.memory;
    clock_.Advance(AccessCost::kMemoryWriteNs);
    value &= Ones(width);
    memory_log_.Add(Access::Kind::MemoryWrite, physical, value, width);
    RoutedWrite(physical, value, width);
  }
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
  ConsoleModel& console() { return console_; }
  std::vector<uint8_t>& conventional() { return conventional_; }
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

  // The full decode of a memory access, in order of precedence: ECAM, the
  // fixed regions (for an access that lies in one as a whole), then the BARs
  // that the PCI buses decode.
  uint32_t DecodedRead(uint64_t physical, int width);
  void DecodedWrite(uint64_t physical, uint32_t value, int width);

  // Where the accesses to one 4 KB page go, worked out by the full decode
  // when the page is reached and kept until anything that decodes changes.
  // A page that one target decodes whole is reached in one step: plain
  // memory, a fixed region, a page of an adapter's register file, a BAR, or
  // nothing. Other pages (ECAM's among them) take the full decode.
  struct PageRoute {
    enum class Kind : uint8_t { Decode, Nothing, Ram, Region, Registers, Bar };
    uint64_t page = ~uint64_t{0};
    uint64_t generation = 0;
    Kind kind = Kind::Decode;
    int bar = 0;
    uint64_t base = 0;  // the physical address at offset 0 of the target
    uint8_t* ram = nullptr;
    const RegionOps* ops = nullptr;
    RegisterFile::Page* registers = nullptr;
    PciFunction* function = nullptr;
  };
  static constexpr int kPageBits = 12;
  static constexpr uint64_t kPageSize = uint64_t{1} << kPageBits;
  static constexpr size_t kRoutes = 64;  // pages remembered, direct-mapped

  // Grows with every change of ECAM, the fixed regions or the PCI decode.
  uint64_t DecodeGeneration() const { return pci_.decode_changes() + memory_.changes() + ecam_changes_; }
  const PageRoute& RouteOf(uint64_t physical) {
    const uint64_t page = physical >> kPageBits;
    PageRoute& route = routes_[page % kRoutes];
    if (route.page != page || route.generation != DecodeGeneration()) [[unlikely]] Reroute(route, page);
    return route;
  }
  [[gnu::noinline]] void Reroute(PageRoute& route, uint64_t page);
  // Whether an access stays in its page (the route knows what decodes the
  // page, not what lies beyond).
  static bool InPage(uint64_t physical, int width) {
    return width >= 1 && width <= 4 && (physical & (kPageSize - 1)) + static_cast<uint64_t>(width) <= kPageSize;
  }

  uint32_t RoutedRead(uint64_t physical, int width) {
    const PageRoute& route = RouteOf(physical);
    if (route.kind == PageRoute::Kind::Registers && InPage(physical, width)) {
      return route.registers->Read(static_cast<uint32_t>(physical & (kPageSize - 1)), width);
    }
    if (route.kind == PageRoute::Kind::Bar) {
      return route.function->BarRead(route.bar, physical - route.base, width) & Ones(width);
    }
    if (route.kind == PageRoute::Kind::Ram && InPage(physical, width)) {
      const uint8_t* bytes = route.ram + (physical - route.base);
      uint32_t value = 0;
      for (int i = 0; i < width; ++i) value |= uint32_t{bytes[i]} << (8 * i);
      return value;
    }
    return OtherRead(route, physical, width);
  }
  void RoutedWrite(uint64_t physical, uint32_t value, int width) {
    const PageRoute& route = RouteOf(physical);
    if (route.kind == PageRoute::Kind::Registers && InPage(physical, width)) {
      return route.registers->Write(static_cast<uint32_t>(physical & (kPageSize - 1)), value, width);
    }
    if (route.kind == PageRoute::Kind::Bar) {
      return route.function->BarWrite(route.bar, physical - route.base, value, width);
    }
    if (route.kind == PageRoute::Kind::Ram && InPage(physical, width)) {
      uint8_t* bytes = route.ram + (physical - route.base);
      for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
      return;
    }
    OtherWrite(route, physical, value, width);
  }
  // The routes of fixed regions and of nothing, and the full decode.
  [[gnu::noinline]] uint32_t OtherRead(const PageRoute& route, uint64_t physical, int width);
  [[gnu::noinline]] void OtherWrite(const PageRoute& route, uint64_t physical, uint32_t value, int width);

  // Where the accesses starting at one port go, worked out when the port is
  // reached and kept until the port bus or the PCI decode changes: the range
  // of the port bus that serves it, then the BAR that decodes it. A read
  // asks the BAR when the port bus reads all ones; a write goes to both.
  struct PortRoute {
    uint32_t port = ~0u;
    uint64_t generation = 0;
    const RegionOps* ops = nullptr;
    uint16_t ops_base = 0;
    PciFunction* function = nullptr;
    int bar = 0;
    uint64_t bar_base = 0;
  };
  static constexpr size_t kPortRoutes = 64;
  uint64_t PortGeneration() const { return pci_.decode_changes() + ports_.changes(); }
  const PortRoute& RouteOf(uint16_t port) {
    PortRoute& route = port_routes_[port % kPortRoutes];
    if (route.port != port || route.generation != PortGeneration()) [[unlikely]] Reroute(route, port);
    return route;
  }
  [[gnu::noinline]] void Reroute(PortRoute& route, uint16_t port);
  uint32_t RoutedIn(uint16_t port, int width) {
    const PortRoute& route = RouteOf(port);
    const uint32_t value = route.ops != nullptr ? ReadRegion(*route.ops, port - route.ops_base, width) : Ones(width);
    if (value != Ones(width) || route.function == nullptr) return value;
    return route.function->BarRead(route.bar, port - route.bar_base, width) & Ones(width);
  }
  // The port bus is asked after the BAR's write, which may have changed it.
  void RoutedOut(uint16_t port, uint32_t value, int width) {
    if (const PortRoute& route = RouteOf(port); route.function != nullptr) {
      route.function->BarWrite(route.bar, port - route.bar_base, value, width);
    }
    if (const PortRoute& route = RouteOf(port); route.ops != nullptr) {
      WriteRegion(*route.ops, port - route.ops_base, value, width);
    }
  }

  void MapChipsetPorts();
  void PciBiosCall(platform::Registers& regs);
  void VideoBiosCall(platform::Registers& regs);
  void SystemServicesCall(platform::Registers& regs);

  // The order of destruction matters: the devices on the PCI buses hold
  // the clock, the ports and conventional memory.
  std::vector<uint8_t> conventional_ = std::vector<uint8_t>(kConventionalSize);
  Clock clock_;
  PortBus ports_;
  MemoryMap memory_;
  PciBus pci_;
  DpmiHost dpmi_;
  ConsoleModel console_;
  AccessLog port_log_;
  AccessLog memory_log_;
  std::optional<uint64_t> ecam_base_;
  uint64_t ecam_changes_ = 0;
  std::array<PageRoute, kRoutes> routes_;
  std::array<PortRoute, kPortRoutes> port_routes_;
  PciBiosMode pci_bios_ = PciBiosMode::Present;
  uint32_t config_address_ = 0;
  CallCounts calls_;
  std::vector<uint64_t> resets_;
  platform::TimeOfDay start_time_;
};

}  // namespace sim
