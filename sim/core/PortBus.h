#pragma once
// The I/O port bus: ranges of ports served by device models. Ports nobody
// serves read all ones and drop writes.

#include <cstdint>
#include <vector>

#include "sim/core/Region.h"

namespace sim {

class PortBus {
 public:
  // Serves count ports from base; later mappings take precedence.
  void Map(uint16_t base, uint32_t count, RegionOps ops);
  uint32_t Read(uint16_t port, int width);
  void Write(uint16_t port, uint32_t value, int width);

 private:
  struct Range {
    uint16_t base;
    uint32_t count;
    RegionOps ops;
  };
  const Range* Find(uint16_t port) const;
  std::vector<Range> ranges_;
};

}  // namespace sim
