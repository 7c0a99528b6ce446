#pragma once
// The memory behind a chip's memory controller, as MM_INDEX with bit 31 set
// and the copy engine reach it: dwords by byte address (bits 0-1 ignored).
// Addresses wrap at the installed size, as real memory aliases when fewer
// address lines are decoded than the controller drives. Memory never
// written reads 0. Only the dwords written are kept, so a board with
// gigabytes costs nothing until it is used.

#include <cstdint>
#include <unordered_map>

namespace sim {

class FrameBuffer {
 public:
  // size: installed bytes, a power of two of at least 1 MB.
  explicit FrameBuffer(uint64_t size) : size_(size) {}

  uint32_t Read(uint64_t address) const;
  void Write(uint64_t address, uint32_t value);
  uint64_t size() const { return size_; }

 private:
  uint64_t Wrap(uint64_t address) const { return (address & ~uint64_t{3}) & (size_ - 1); }

  uint64_t size_;
  std::unordered_map<uint64_t, uint32_t> dwords_;
};

}  // namespace sim
