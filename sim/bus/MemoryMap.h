#pragma once
// The fixed regions of the physical address space (RAM, the BIOS area,
// chipset windows), which the machine asks before the PCI buses decode an
// access. The regions are laid out in a decode table when they are mapped, so
// an access finds its region in one step.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/bus/DecodeTable.h"
#include "sim/bus/Region.h"

namespace sim {

class MemoryMap {
 public:
  // Back to no mappings. The bytes of the plain memory that AddRam made are
  // kept, zeroed, and handed out again by AddRam for the same size, so that
  // building the same regions again allocates nothing.
  void Clear();
  // Later mappings take precedence where they overlap earlier ones.
  void Map(uint64_t base, uint64_t size, RegionOps ops);
  // Plain memory backed by a byte array of the given size, initially zero.
  std::vector<uint8_t>& AddRam(uint64_t base, uint64_t size);
  // Plain memory backed by the caller's bytes, which must outlive the map.
  void AddRam(uint64_t base, std::vector<uint8_t>& bytes);
  // Accesses that lie in one region as a whole; nothing (false) for others.
  std::optional<uint32_t> Read(uint64_t address, int width) const {
    const Range* range = Find(address, width);
    if (range == nullptr) return std::nullopt;
    return ReadRegion(range->ops, address - range->base, width);
  }
  bool Write(uint64_t address, uint32_t value, int width) const {
    const Range* range = Find(address, width);
    if (range == nullptr) return false;
    WriteRegion(range->ops, address - range->base, value, width);
    return true;
  }

  // The region that serves every address of [first, last], when one does:
  // its base, its callbacks and, for plain memory, its bytes.
  struct Covered {
    Coverage coverage = Coverage::None;
    uint64_t base = 0;
    const RegionOps* ops = nullptr;
    uint8_t* ram = nullptr;
  };
  Covered Cover(uint64_t first, uint64_t last) const;
  // Counts the mappings, so that a decode cached elsewhere can tell when it
  // is out of date.
  uint64_t changes() const { return changes_; }

 private:
  struct Range {
    uint64_t base;
    uint64_t size;
    RegionOps ops;
    uint8_t* ram = nullptr;  // the bytes of plain memory
  };
  // The region an access lies in as a whole, or null.
  const Range* Find(uint64_t address, int width) const {
    if (address > highest_) return nullptr;
    const auto* hit = table_.Find(address);
    if (hit == nullptr) return nullptr;
    const Range& range = *ranges_[hit->target];
    return range.size - (address - range.base) >= static_cast<uint64_t>(width) ? &range : nullptr;
  }

  static constexpr int kChunkBits = 22;  // 4 MB
  std::vector<std::unique_ptr<Range>> ranges_;
  uint64_t highest_ = 0;  // the last address of any region
  uint64_t changes_ = 0;
  DecodeTable<size_t> table_{kChunkBits, 32};  // target: the index of the range
  std::vector<std::unique_ptr<std::vector<uint8_t>>> rams_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> spare_rams_;  // zeroed
};

}  // namespace sim
