#pragma once
// The physical address space: fixed regions (RAM, the BIOS area, chipset
// windows) and, behind them, whatever the PCI buses decode. Addresses nobody
// decodes read all ones and drop writes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/core/Region.h"

namespace sim {

class MemoryMap {
 public:
  void Map(uint64_t base, uint64_t size, RegionOps ops);
  // Plain memory backed by a byte array of the given size.
  std::vector<uint8_t>& AddRam(uint64_t base, uint64_t size);
  // Asked for addresses no fixed region claims (the PCI decode).
  void SetFallback(std::function<std::optional<uint32_t>(uint64_t, int)> read,
                   std::function<bool(uint64_t, uint32_t, int)> write);

  uint32_t Read(uint64_t address, int width);
  void Write(uint64_t address, uint32_t value, int width);

 private:
  struct Range {
    uint64_t base;
    uint64_t size;
    RegionOps ops;
  };
  const Range* Find(uint64_t address, int width) const;
  std::vector<Range> ranges_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> rams_;
  std::function<std::optional<uint32_t>(uint64_t, int)> fallback_read_;
  std::function<bool(uint64_t, uint32_t, int)> fallback_write_;
};

}  // namespace sim
