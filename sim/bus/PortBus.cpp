/*
 * Serves I/O ports through a table of 65536 slots naming the range mapped last over each port.
 * Each Map overwrites its ports, so precedence is settled port by port at mapping time.
 */
#include "sim/bus/PortBus.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace sim {

PortBus::PortBus() : owner_(kPorts, kNobody) {}

void PortBus::Clear() {
  ranges_.clear();
  std::fill(owner_.begin(), owner_.end(), kNobody);
}

void PortBus::Map(uint16_t base, uint32_t count, RegionOps ops) {
  // Slots hold 1 + index in a uint16_t, with 0 meaning nobody, so at most 65535 ranges fit.
  if (ranges_.size() >= std::numeric_limits<uint16_t>::max()) throw std::length_error("too many port ranges");
  ranges_.push_back({base, count, std::move(ops)});
  const auto slot = static_cast<uint16_t>(ranges_.size());
  // Clipped at the top: base 0xFFFE with count 4 fills only 0xFFFE and 0xFFFF.
  const uint32_t end = std::min(kPorts, uint32_t{base} + count);
  std::fill(owner_.begin() + base, owner_.begin() + end, slot);
}

uint32_t PortBus::Read(uint16_t port, int width) {
  const Range* range = Find(port);
  // The offset passed is the port's distance from its range's first port.
  return range == nullptr ? Ones(width) : ReadRegion(range->ops, port - range->base, width);
}

void PortBus::Write(uint16_t port, uint32_t value, int width) {
  if (const Range* range = Find(port)) WriteRegion(range->ops, port - range->base, value, width);
}

}  // namespace sim
