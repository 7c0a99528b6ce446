/*
 * Keeps the fixed regions in mapping order and rebuilds the decode table on every Map, listing the
 * newest first so later mappings win where they overlap. RAM regions point at byte buffers, which
 * the map may own. Clear keeps owned buffers zeroed for reuse by size.
 */
#include "sim/bus/MemoryMap.h"

#include <algorithm>
#include <memory>

namespace sim {

void MemoryMap::Map(uint64_t base, uint64_t size, RegionOps ops) {
  // A zero size would make base + (size - 1) wrap below base, so such a mapping is dropped.
  if (size == 0) return;
  // Ranges are held by pointer so that the ops and ram pointers handed out by Cover stay put as
  // the list grows.
  ranges_.push_back(std::make_unique<Range>(Range{base, size, std::move(ops)}));
  // Using size - 1 lets a region end at the top without overflow, e.g. base 0xFFFFF000 and size
  // 0x1000 give highest 0xFFFFFFFF.
  highest_ = std::max(highest_, base + (size - 1));
  ++changes_;
  std::vector<DecodeTable<size_t>::Entry> order;
  // Example: RAM at 0 of 1 MB, then a window at 0xA0000 of 0x20000. The window is listed first and
  // takes 0xA0000–0xBFFFF, and RAM keeps the two pieces around it.
  for (size_t i = ranges_.size(); i-- > 0;) order.push_back({ranges_[i]->base, ranges_[i]->base + (ranges_[i]->size - 1), i});
  table_.Build(order);
}

void MemoryMap::Clear() {
  ranges_.clear();
  highest_ = 0;
  ++changes_;
  table_.Build({});
  for (auto& ram : rams_) {
    // Zeroed here so a buffer that AddRam hands out again starts at zero, like a new one.
    std::fill(ram->begin(), ram->end(), 0);
    spare_rams_.push_back(std::move(ram));
  }
  rams_.clear();
}

std::vector<uint8_t>& MemoryMap::AddRam(uint64_t base, uint64_t size) {
  // Only an exact size match is reused.
  const auto spare = std::find_if(spare_rams_.begin(), spare_rams_.end(),
                                  [size](const auto& ram) { return ram->size() == size; });
  if (spare != spare_rams_.end()) {
    rams_.push_back(std::move(*spare));
    spare_rams_.erase(spare);
  } else {
    rams_.push_back(std::make_unique<std::vector<uint8_t>>(size, 0));
  }
  AddRam(base, *rams_.back());
  return *rams_.back();
}

void MemoryMap::AddRam(uint64_t base, std::vector<uint8_t>& ram) {
  std::vector<uint8_t>* bytes = &ram;
  const uint64_t size = ram.size();
  Map(base, size,
      {[bytes](uint64_t offset, int width) {
         uint32_t value = 0;
         // Find has already checked that offset + width lies inside the region, so no index passes
         // the end.
         for (int i = 0; i < width; ++i) value |= uint32_t{(*bytes)[offset + i]} << (8 * i);
         return value;
       },
       [bytes](uint64_t offset, uint32_t value, int width) {
         for (int i = 0; i < width; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
       }});
  // Only when Map actually pushed a range, since back() would otherwise be an older one. The
  // vector must not be resized while mapped, or data() moves.
  if (size != 0) ranges_.back()->ram = bytes->data();
}

MemoryMap::Covered MemoryMap::Cover(uint64_t first, uint64_t last) const {
  const auto [coverage, entry] = table_.Cover(first, last);
  // Only a single covering range has a base, callbacks and bytes to give back.
  if (coverage != Coverage::One) return {coverage};
  const Range& range = *ranges_[entry->target];
  return {Coverage::One, range.base, &range.ops, range.ram};
}

}  // namespace sim
