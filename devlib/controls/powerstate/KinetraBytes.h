#pragma once
// Reads and writes of a power-state table copy that never leave it: a field
// that does not lie wholly inside the copy reads 0 and is not written. The
// table's offsets and indexes come from the video BIOS, which is outside
// input, so every access of the table code goes through here.

#include <cstdint>

namespace devlib {

class KinetraBytes {
 public:
  KinetraBytes(const uint8_t* data, uint32_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

  // True when width bytes from offset lie inside the copy.
  bool Holds(uint64_t offset, uint64_t width) const { return offset + width <= size_; }

  uint32_t Byte(uint64_t offset) const { return Holds(offset, 1) ? data_[offset] : 0; }
  uint32_t Word(uint64_t offset) const {
    return Holds(offset, 2) ? data_[offset] | uint32_t{data_[offset + 1]} << 8 : 0;
  }
  uint32_t Dword(uint64_t offset) const {
    return Holds(offset, 4) ? Word(offset) | Word(offset + 2) << 16 : 0;
  }
  // A 24-bit clock: the word, then the byte of bits 16-23.
  uint32_t Clock(uint64_t offset) const { return Holds(offset, 3) ? Word(offset) | Byte(offset + 2) << 16 : 0; }

 private:
  const uint8_t* data_;
  uint32_t size_;
};

// The same over a copy that may be written.
class KinetraWritableBytes : public KinetraBytes {
 public:
  KinetraWritableBytes(uint8_t* data, uint32_t size) : KinetraBytes(data, size), data_(data) {}

  bool PutWord(uint64_t offset, uint32_t value) {
    if (!Holds(offset, 2)) return false;
    data_[offset] = static_cast<uint8_t>(value);
    data_[offset + 1] = static_cast<uint8_t>(value >> 8);
    return true;
  }
  bool PutClock(uint64_t offset, uint32_t clock) {
    if (!Holds(offset, 3)) return false;
    PutWord(offset, clock);
    data_[offset + 2] = static_cast<uint8_t>(clock >> 16);
    return true;
  }

 private:
  uint8_t* data_;
};

}  // namespace devlib
