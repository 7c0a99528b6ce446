#pragma once
// The PCI buses of the machine: every function by bus and devfn, the routing
// of configuration cycles through the bridges' bus numbers, and the decode of
// memory and I/O cycles through the bridges' windows down to the BARs.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sim/core/AccessLog.h"
#include "sim/pci/PciBridge.h"
#include "sim/pci/PciFunction.h"

namespace sim {

constexpr uint8_t DevFn(uint8_t device, uint8_t function) {
  return static_cast<uint8_t>(device << 3 | function);
}

class PciBus {
 public:
  // Adds a function; function 0 of the device becomes multi-function when a
  // second function appears.
  PciFunction& Add(uint8_t bus, uint8_t devfn, std::unique_ptr<PciFunction> function);
  PciFunction* Find(uint8_t bus, uint8_t devfn) const;
  std::vector<std::pair<uint16_t, PciFunction*>> Functions() const;  // (bus << 8 | devfn, function)

  // Configuration cycles; functions that no bridge path reaches, and absent
  // ones, read all ones.
  uint32_t ConfigRead(uint8_t bus, uint8_t devfn, uint16_t reg, int width);
  void ConfigWrite(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t value, int width);

  std::optional<uint32_t> MemoryRead(uint64_t address, int width);
  bool MemoryWrite(uint64_t address, uint32_t value, int width);
  std::optional<uint32_t> IoRead(uint16_t port, int width);
  bool IoWrite(uint16_t port, uint32_t value, int width);

  // Configuration accesses, address = bus << 20 | devfn << 12 | register.
  AccessLog& config_log() { return config_log_; }

 private:
  // The bridges from bus 0 down to the bus, or nothing when unreachable.
  std::optional<std::vector<const PciBridge*>> PathTo(uint8_t bus) const;
  PciFunction* Reachable(uint8_t bus, uint8_t devfn) const;
  // The function and BAR that claim a memory or I/O cycle.
  struct Claim {
    PciFunction* function;
    int bar;
    uint64_t offset;
  };
  std::optional<Claim> ClaimMemory(uint64_t address);
  std::optional<Claim> ClaimIo(uint16_t port);

  // What each reachable function decodes, worked out again whenever a
  // configuration space has changed.
  struct Decoder {
    PciFunction* function;
    std::vector<const PciBridge*> path;
  };
  const std::vector<Decoder>& Decoders();

  std::map<uint16_t, std::unique_ptr<PciFunction>> functions_;
  std::vector<Decoder> decoders_;
  uint64_t decoders_version_ = ~uint64_t{0};
  AccessLog config_log_;
};

}  // namespace sim
