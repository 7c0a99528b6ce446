/*
 * Finds a port's range by searching the newest mapping first; a range without a read or write
 * callback acts as unmapped for that direction.
 */
#include "sim/core/PortBus.h"

namespace sim {

void PortBus::Map(uint16_t base, uint32_t count, RegionOps ops) {
  ranges_.push_back({base, count, std::move(ops)});
}

const PortBus::Range* PortBus::Find(uint16_t port) const {
  for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
    // Matches on the first port only, so a 4-byte access at a range's last port still reaches that
    // range.
    if (port >= it->base && static_cast<uint32_t>(port - it->base) < it->count) return &*it;
  }
  return nullptr;
}

uint32_t PortBus::Read(uint16_t port, int width) {
  const Range* range = Find(port);
  if (range == nullptr || !range->ops.read) return Ones(width);
  return range->ops.read(port - range->base, width) & Ones(width);
}

void PortBus::Write(uint16_t port, uint32_t value, int width) {
  const Range* range = Find(port);
  if (range != nullptr && range->ops.write) range->ops.write(port - range->base, value & Ones(width), width);
}

}  // namespace sim
