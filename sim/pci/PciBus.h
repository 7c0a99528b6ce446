#pragma once
// The PCI buses of the machine: every function by bus and devfn, the routing
// of configuration cycles through the bridges' bus numbers, and the decode of
// memory and I/O cycles through the bridges' windows down to the BARs.
//
// Routing and decode are worked out from the configuration spaces when they
// change (the functions tell the bus), not per access: a configuration cycle
// finds its function by bus and devfn in one step, and a memory or I/O cycle
// finds the BAR that claims it in a decode table.

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sim/bus/AccessLog.h"
#include "sim/bus/DecodeTable.h"
#include "sim/pci/PciBridge.h"
#include "sim/pci/PciFunction.h"

namespace sim {

constexpr uint8_t DevFn(uint8_t device, uint8_t function) {
  return static_cast<uint8_t>(device << 3 | function);
}

class PciBus {
 public:
  PciBus() = default;
  PciBus(const PciBus&) = delete;
  PciBus& operator=(const PciBus&) = delete;
  // An empty bus in place of a full one (the functions go with it).
  PciBus& operator=(PciBus&&) = default;

  // Adds a function; function 0 of the device becomes multi-function when a
  // second function appears.
  PciFunction& Add(uint8_t bus, uint8_t devfn, std::unique_ptr<PciFunction> function);
  PciFunction* Find(uint8_t bus, uint8_t devfn) const;
  std::vector<std::pair<uint16_t, PciFunction*>> Functions() const;  // (bus << 8 | devfn, function)

  // Configuration cycles; functions that no bridge path reaches, and absent
  // ones, read all ones.
  uint32_t ConfigRead(uint8_t bus, uint8_t devfn, uint16_t reg, int width);
  void ConfigWrite(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t value, int width);

  // Memory cycles: nothing (false) when no BAR claims them.
  std::optional<uint32_t> MemoryRead(uint64_t address, int width) { return Read(MemoryDecode(), address, width); }
  bool MemoryWrite(uint64_t address, uint32_t value, int width) {
    return Write(MemoryDecode(), address, value, width);
  }

  // The BAR that claims every address of [first, last] in memory space, when
  // one does: the offset into the BAR is the address less base.
  struct Covered {
    Coverage coverage = Coverage::None;
    PciFunction* function = nullptr;
    int bar = 0;
    uint64_t base = 0;
  };
  Covered MemoryCover(uint64_t first, uint64_t last);
  // The BAR that claims an I/O cycle starting at port, when one does.
  Covered IoClaim(uint16_t port);
  // Counts the changes of the decode (BARs, command registers, bridge
  // windows, functions added), so that a decode cached elsewhere can tell
  // when it is out of date.
  uint64_t decode_changes() const { return watch_.changes; }

  // Configuration accesses, address = bus << 20 | devfn << 12 | register.
  AccessLog& config_log() { return config_log_; }

 private:
  // The function and BAR that claim a memory or I/O cycle; the offset into
  // the BAR is the address less base.
  struct Claim {
    PciFunction* function;
    int bar;
    uint64_t base;
  };
  using Table = DecodeTable<Claim>;
  // The decode tables' chunks: 4 MB of the 32-bit memory space, 256 ports.
  static constexpr int kMemoryChunkBits = 22;
  static constexpr int kIoChunkBits = 8;

  // The bridges from bus 0 down to the bus, or nothing when unreachable.
  std::optional<std::vector<const PciBridge*>> PathTo(uint8_t bus) const;
  PciFunction* Reachable(uint8_t bus, uint8_t devfn) {
    if (watch_.routing_stale) Route();
    return routed_[bus] ? Find(bus, devfn) : nullptr;
  }
  const Table& MemoryDecode() {
    if (watch_.decode_stale) Decode();
    return memory_;
  }
  const Table& IoDecode() {
    if (watch_.decode_stale) Decode();
    return io_;
  }
  void Route();
  void Decode();
  static std::optional<uint32_t> Read(const Table& table, uint64_t address, int width) {
    const Table::Entry* hit = table.Find(address);
    if (hit == nullptr) return std::nullopt;
    return hit->target.function->BarRead(hit->target.bar, address - hit->target.base, width);
  }
  static bool Write(const Table& table, uint64_t address, uint32_t value, int width) {
    const Table::Entry* hit = table.Find(address);
    if (hit == nullptr) return false;
    hit->target.function->BarWrite(hit->target.bar, address - hit->target.base, value, width);
    return true;
  }

  using Slots = std::array<PciFunction*, 256>;
  std::map<uint16_t, std::unique_ptr<PciFunction>> functions_;
  std::array<std::unique_ptr<Slots>, 256> slots_;  // per bus, the functions by devfn
  std::bitset<256> routed_;                        // buses a configuration cycle reaches
  Table memory_{kMemoryChunkBits, 32};
  Table io_{kIoChunkBits, 16};
  DecodeWatch watch_;
  AccessLog config_log_;
};

}  // namespace sim
