#pragma once
// A window onto a range of physical memory: what a mapped near pointer was in
// the original. Every access is checked against the window's size: outside
// it, reads give all ones and writes are dropped, and the access reports the
// failure. A default-constructed window is invalid and stands for the null
// pointer.

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"

namespace platform {

class PhysWindow {
 public:
  PhysWindow() = default;
  // A window of size bytes at physical; linear is the mapping to release
  // (0 when the range was reached directly, without a mapping).
  PhysWindow(uint64_t physical, uint32_t size, uint32_t linear)
      : physical_(physical), size_(size), linear_(linear), valid_(true) {}

  bool valid() const { return valid_; }
  explicit operator bool() const { return valid_; }
  uint64_t physical() const { return physical_; }
  uint32_t size() const { return size_; }
  uint32_t linear() const { return linear_; }
  bool Contains(uint64_t offset, uint64_t length) const {
    return valid_ && offset <= size_ && length <= size_ - offset;
  }

  // Access of width 1, 2 or 4 bytes.
  uint32_t Read(uint32_t offset, int width) const {
    if (!Contains(offset, static_cast<uint64_t>(width))) return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    return Current().MemoryRead(physical_ + offset, width);
  }
  bool Write(uint32_t offset, uint32_t value, int width) const {
    if (!Contains(offset, static_cast<uint64_t>(width))) return false;
    Current().MemoryWrite(physical_ + offset, value, width);
    return true;
  }
  uint8_t Read8(uint32_t offset) const { return static_cast<uint8_t>(Read(offset, 1)); }
  uint16_t Read16(uint32_t offset) const { return static_cast<uint16_t>(Read(offset, 2)); }
  uint32_t Read32(uint32_t offset) const { return Read(offset, 4); }
  bool Write8(uint32_t offset, uint8_t value) const { return Write(offset, value, 1); }
  bool Write16(uint32_t offset, uint16_t value) const { return Write(offset, value, 2); }
  bool Write32(uint32_t offset, uint32_t value) const { return Write(offset, value, 4); }
  // Block copies; false (and nothing copied) when the range leaves the window.
  // ReadBlock reads byte by byte; ReadBlockInDwords as a memory copy moves
  // the bytes: in dwords, the last few singly.
  bool ReadBlock(uint32_t offset, void* destination, size_t length) const;
  bool ReadBlockInDwords(uint32_t offset, void* destination, size_t length) const;
  bool WriteBlock(uint32_t offset, const void* source, size_t length) const;

 private:
  uint64_t physical_ = 0;
  uint32_t size_ = 0;
  uint32_t linear_ = 0;
  bool valid_ = false;
};

}  // namespace platform
