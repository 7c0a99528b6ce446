#include "sim/chips/RegisterFile.h"

namespace sim {

RegisterFile::RegisterFile() : plain_(kSize, 0) {}

void RegisterFile::Claim(uint32_t offset, uint32_t length, RegionOps ops) {
  claims_.push_back({offset, length, std::move(ops)});
}

const RegisterFile::Claimed* RegisterFile::Find(uint32_t offset, int width) const {
  for (auto it = claims_.rbegin(); it != claims_.rend(); ++it) {
    if (offset >= it->offset && offset - it->offset < it->length &&
        it->length - (offset - it->offset) >= static_cast<uint32_t>(width)) {
      return &*it;
    }
  }
  return nullptr;
}

uint32_t RegisterFile::Read(uint32_t offset, int width) {
  if (!Inside(offset, width)) return Ones(width);
  if (const Claimed* claim = Find(offset, width)) {
    return claim->ops.read ? claim->ops.read(offset - claim->offset, width) & Ones(width) : Ones(width);
  }
  return Stored(offset, width);
}

void RegisterFile::Write(uint32_t offset, uint32_t value, int width) {
  if (!Inside(offset, width)) return;
  if (const Claimed* claim = Find(offset, width)) {
    if (claim->ops.write) claim->ops.write(offset - claim->offset, value & Ones(width), width);
    return;
  }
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
