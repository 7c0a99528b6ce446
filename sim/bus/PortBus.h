#pragma once
// The I/O port bus: ranges of ports served by device models. Ports nobody
// serves read all ones and drop writes. A table by port number names the
// range that serves each port, so an access finds it in one step.

#include <cstdint>
#include <vector>

#include "sim/bus/Region.h"

namespace sim {

class PortBus {
 public:
  static constexpr uint32_t kPorts = 0x10000;

  PortBus();

  // Back to no mappings, keeping the port table's storage.
  void Clear();
  // Serves count ports from base; later mappings take precedence.
  void Map(uint16_t base, uint32_t count, RegionOps ops);
  uint32_t Read(uint16_t port, int width);
  void Write(uint16_t port, uint32_t value, int width);

  // The range that serves a port: its callbacks and first port; null
  // callbacks when nobody serves it.
  struct Served {
    const RegionOps* ops = nullptr;
    uint16_t base = 0;
  };
  Served Serving(uint16_t port) const {
    const Range* range = Find(port);
    return range == nullptr ? Served{} : Served{&range->ops, range->base};
  }
  // Counts the mappings, so that a decode cached elsewhere can tell when it
  // is out of date.
  uint64_t changes() const { return ranges_.size(); }

 private:
  struct Range {
    uint16_t base;
    uint32_t count;
    RegionOps ops;
  };
  const Range* Find(uint16_t port) const {
    const uint16_t slot = owner_[port];
    return slot == kNobody ? nullptr : &ranges_[slot - 1];
  }

  static constexpr uint16_t kNobody = 0;
  std::vector<Range> ranges_;
  std::vector<uint16_t> owner_;  // per port: kNobody, or 1 + the index of its range
};

}  // namespace sim
