/*
 * Keeps mapped ranges searched newest first, RAM ranges backed by byte vectors it owns, and an
 * optional fallback for addresses no range covers. Values are masked to the access width, and
 * accesses nobody serves read all ones.
 */
#include "sim/core/MemoryMap.h"

#include <memory>

namespace sim {

void MemoryMap::Map(uint64_t base, uint64_t size, RegionOps ops) {
  ranges_.push_back({base, size, std::move(ops)});
}

std::vector<uint8_t>& MemoryMap::AddRam(uint64_t base, uint64_t size) {
  // The vector is held by unique_ptr so the pointer captured below stays valid as rams_ grows.
  rams_.push_back(std::make_unique<std::vector<uint8_t>>(size, 0));
  std::vector<uint8_t>* bytes = rams_.back().get();
  Map(base, size,
      {[bytes](uint64_t offset, int width) {
         uint32_t value = 0;
         // Little-endian: bytes 0x34, 0x12 at the offset read with width 2 give 0x1234.
         for (int i = 0; i < width; ++i) value |= uint32_t{(*bytes)[offset + i]} << (8 * i);
         return value;
       },
       [bytes](uint64_t offset, uint32_t value, int width) {
         for (int i = 0; i < width; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
       }});
  return *bytes;
}

void MemoryMap::SetFallback(std::function<std::optional<uint32_t>(uint64_t, int)> read,
                            std::function<bool(uint64_t, uint32_t, int)> write) {
  fallback_read_ = std::move(read);
  fallback_write_ = std::move(write);
}

const MemoryMap::Range* MemoryMap::Find(uint64_t address, int width) const {
  for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
    // Matches only an access wholly inside the range; the subtractions avoid overflowing base +
    // size.
    if (address >= it->base && address - it->base < it->size &&
        it->size - (address - it->base) >= static_cast<uint64_t>(width)) {
      return &*it;
    }
  }
  return nullptr;
}

uint32_t MemoryMap::Read(uint64_t address, int width) {
  if (const Range* range = Find(address, width)) {
    return range->ops.read ? range->ops.read(address - range->base, width) & Ones(width) : Ones(width);
  }
  if (fallback_read_) {
    // A fallback that returns no value falls through to all ones.
    if (auto value = fallback_read_(address, width)) return *value & Ones(width);
  }
  return Ones(width);
}

void MemoryMap::Write(uint64_t address, uint32_t value, int width) {
  if (const Range* range = Find(address, width)) {
    if (range->ops.write) range->ops.write(address - range->base, value & Ones(width), width);
    return;
  }
  if (fallback_write_) fallback_write_(address, value & Ones(width), width);
}

}  // namespace sim
