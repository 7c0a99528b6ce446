/*
 * Holds every function by bus and devfn: a map owns them, while per-bus arrays of raw pointers
 * give one-step lookup. Adding a function, or a change reported through the shared DecodeWatch,
 * marks routing and decode stale. The next configuration cycle then rebuilds the set of reachable
 * buses, and the next memory or I/O cycle rebuilds both decode tables. Reachability walks bridges
 * down from bus 0 by their bus numbers, and decode clips each BAR range through the windows of
 * every bridge on that path. Configuration cycles are logged whether or not a function answers.
 */
#include "sim/pci/PciBus.h"

#include "sim/bus/Region.h"

namespace sim {
namespace {

// Bus 1 with devfn 0x08 gives key 0x0108, so the map orders functions by bus, then devfn.
uint16_t Key(uint8_t bus, uint8_t devfn) { return static_cast<uint16_t>(bus << 8 | devfn); }

// The part of [first, last] inside a bridge window, or nothing.
std::optional<std::pair<uint64_t, uint64_t>> Clip(uint64_t first, uint64_t last, const Window& window) {
  if (window.base > window.limit) return std::nullopt;
  const uint64_t from = std::max(first, window.base);
  const uint64_t to = std::min(last, window.limit);
  if (from > to) return std::nullopt;
  return std::make_pair(from, to);
}

// The pieces of [first, last] that every bridge on the path forwards, through
// whichever of its windows (one for I/O, two for memory) each piece passes.
std::vector<std::pair<uint64_t, uint64_t>> Forwarded(uint64_t first, uint64_t last,
                                                     const std::vector<const PciBridge*>& path, bool memory) {
  std::vector<std::pair<uint64_t, uint64_t>> pieces = {{first, last}};
  for (const PciBridge* bridge : path) {
    const uint16_t enable = memory ? 0x2 : 0x1;
    // A bridge with its memory (bit 1) or I/O (bit 0) enable clear forwards nothing, so the whole
    // range is lost.
    if ((bridge->command() & enable) == 0) return {};
    std::vector<Window> windows;
    if (memory) {
      // Memory may pass through either the memory or the prefetchable window, so a range spanning
      // the end of one and the start of the other splits into two pieces.
      windows = {bridge->MemoryWindow(), bridge->PrefetchableWindow()};
    } else {
      windows = {bridge->IoWindow()};
    }
    std::vector<std::pair<uint64_t, uint64_t>> passed;
    for (const auto& [from, to] : pieces) {
      for (const Window& window : windows) {
        if (auto clipped = Clip(from, to, window)) passed.push_back(*clipped);
      }
    }
    pieces = std::move(passed);
  }
  // With an empty path (bus 0), the range comes back unchanged as one piece.
  return pieces;
}

}  // namespace

PciFunction& PciBus::Add(uint8_t bus, uint8_t devfn, std::unique_ptr<PciFunction> function) {
  PciFunction& added = *function;
  added.Watch(&watch_);
  // A function already at this key is replaced and destroyed, and its slot then points at the new
  // one.
  functions_[Key(bus, devfn)] = std::move(function);
  if (!slots_[bus]) slots_[bus] = std::make_unique<Slots>();
  (*slots_[bus])[devfn] = &added;
  watch_.routing_stale = watch_.decode_stale = true;
  ++watch_.changes;
  // Function 0 must report multi-function whatever order functions arrive in. A later function
  // marks function 0, and a function 0 added last marks itself if any sibling exists.
  if ((devfn & 7) != 0) {
    if (PciFunction* first = Find(bus, devfn & 0xF8)) first->SetMultiFunction(true);
  } else {
    for (uint8_t fn = 1; fn < 8; ++fn) {
      if (Find(bus, devfn | fn)) added.SetMultiFunction(true);
    }
  }
  return added;
}

PciFunction* PciBus::Find(uint8_t bus, uint8_t devfn) const { return slots_[bus] ? (*slots_[bus])[devfn] : nullptr; }

std::vector<std::pair<uint16_t, PciFunction*>> PciBus::Functions() const {
  std::vector<std::pair<uint16_t, PciFunction*>> list;
  for (const auto& [key, function] : functions_) list.emplace_back(key, function.get());
  return list;
}

std::optional<std::vector<const PciBridge*>> PciBus::PathTo(uint8_t bus) const {
  std::vector<const PciBridge*> path;
  uint8_t current = 0;
  // Each step must move to a strictly higher secondary bus, so the walk ends within 255 steps even
  // if bridge numbers loop. The first matching bridge in key order wins.
  while (current != bus) {
    const PciBridge* next = nullptr;
    for (const auto& [key, function] : functions_) {
      if ((key >> 8) != current || !function->IsBridge()) continue;
      const auto* bridge = static_cast<const PciBridge*>(function.get());
      if (bridge->Routes(bus) && bridge->secondary() > current) {
        next = bridge;
        break;
      }
    }
    if (next == nullptr) return std::nullopt;
    path.push_back(next);
    current = next->secondary();
  }
  return path;
}

void PciBus::Route() {
  routed_.reset();
  for (int bus = 0; bus < 256; ++bus) {
    // Buses with no functions are never marked routed; Find would return nothing on them anyway.
    if (slots_[bus] && PathTo(static_cast<uint8_t>(bus))) routed_.set(bus);
  }
  watch_.routing_stale = false;
}

void PciBus::Decode() {
  std::vector<Table::Entry> memory;
  std::vector<Table::Entry> io;
  for (const auto& [key, function] : functions_) {
    const auto path = PathTo(static_cast<uint8_t>(key >> 8));
    if (!path) continue;
    for (const PciFunction::Decoded& range : function->MemoryRanges()) {
      // size - 1 keeps the last address inside the BAR: base 0xE0000000 with size 0x1000 covers up
      // to 0xE0000FFF.
      for (const auto& [first, last] : Forwarded(range.base, range.base + (range.size - 1), *path, true)) {
        memory.push_back({first, last, {function.get(), range.bar, range.base}});
      }
    }
    for (const PciFunction::Decoded& range : function->IoRanges()) {
      for (const auto& [first, last] : Forwarded(range.base, range.base + (range.size - 1), *path, false)) {
        io.push_back({first, last, {function.get(), range.bar, range.base}});
      }
    }
  }
  memory_.Build(memory);
  io_.Build(io);
  watch_.decode_stale = false;
}

PciBus::Covered PciBus::MemoryCover(uint64_t first, uint64_t last) {
  const auto [coverage, entry] = MemoryDecode().Cover(first, last);
  // Only a single claiming entry yields a target; any other coverage is returned without one.
  if (coverage != Coverage::One) return {coverage};
  return {Coverage::One, entry->target.function, entry->target.bar, entry->target.base};
}

PciBus::Covered PciBus::IoClaim(uint16_t port) {
  const Table::Entry* hit = IoDecode().Find(port);
  if (hit == nullptr) return {};
  return {Coverage::One, hit->target.function, hit->target.bar, hit->target.base};
}

uint32_t PciBus::ConfigRead(uint8_t bus, uint8_t devfn, uint16_t reg, int width) {
  PciFunction* function = Reachable(bus, devfn);
  const uint32_t value = function ? function->ConfigRead(reg, width) : Ones(width);
  // Bus 2, devfn 0x10, register 0x04 logs as address 0x210004. Unreachable reads log the all-ones
  // value they return.
  config_log_.Add(Access::Kind::ConfigRead, uint64_t{bus} << 20 | uint64_t{devfn} << 12 | reg, value, width);
  return value;
}

void PciBus::ConfigWrite(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t value, int width) {
  // The write is logged before the reach check, so writes to absent or unreachable functions still
  // appear.
  config_log_.Add(Access::Kind::ConfigWrite, uint64_t{bus} << 20 | uint64_t{devfn} << 12 | reg, value, width);
  if (PciFunction* function = Reachable(bus, devfn)) function->ConfigWrite(reg, value, width);
}

}  // namespace sim
