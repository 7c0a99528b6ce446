#include "sim/chips/RegisterFile.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace sim {

RegisterFile::RegisterFile() : plain_(kSize, 0), owner_(kDwords, kPlain) {}

void RegisterFile::Claim(uint32_t offset, uint32_t length, RegionOps ops) {
  if (offset % 4 != 0 || length % 4 != 0 || length == 0 || offset >= kSize || kSize - offset < length) {
    throw std::invalid_argument("register claim at " + std::to_string(offset) + " of " + std::to_string(length) +
                                " bytes is not whole dwords inside the register file");
  }
  if (claims_.size() >= std::numeric_limits<uint16_t>::max()) throw std::length_error("too many register claims");
  claims_.push_back({offset, offset + length, std::move(ops)});
  const auto slot = static_cast<uint16_t>(claims_.size());
  for (uint32_t dword = offset / 4; dword < (offset + length) / 4; ++dword) owner_[dword] = slot;
}

uint32_t RegisterFile::Read(uint32_t offset, int width) {
  if (!Inside(offset, width)) return Ones(width);
  if (const Claimed* claim = Find(offset, width)) return ReadRegion(claim->ops, offset - claim->offset, width);
  return Stored(offset, width);
}

void RegisterFile::Write(uint32_t offset, uint32_t value, int width) {
  if (!Inside(offset, width)) return;
  if (const Claimed* claim = Find(offset, width)) return WriteRegion(claim->ops, offset - claim->offset, value, width);
  Store(offset, value, width);
}

uint32_t RegisterFile::Stored(uint32_t offset, int width) const {
  if (!Inside(offset, width)) return Ones(width);
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= uint32_t{plain_[offset + i]} << (8 * i);
  return value;
}

void RegisterFile::Store(uint32_t offset, uint32_t value, int width) {
  if (!Inside(offset, width)) return;
  for (int i = 0; i < width; ++i) plain_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace sim
