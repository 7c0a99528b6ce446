#pragma once
// The memory behind a chip's memory controller, as MM_INDEX with bit 31 set
// and the copy engine reach it: dwords by byte address (bits 0-1 ignored).
// Addresses wrap at the installed size, as real memory aliases when fewer
// address lines are decoded than the controller drives. Memory never
// written reads 0. It is kept in 4 KB pages made when first written, so a
// board with gigabytes costs nothing until it is used.
//
// An engine that works on the memory over virtual time (the copy engine)
// registers its work in flight: every Read and Write from outside first lets
// it catch up to the present, so the memory shows what the engine has done
// by now. The engine itself uses Peek and Poke.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace sim {

class FrameBuffer {
 public:
  // Work an engine owes the memory up to the present.
  class Pending {
   public:
    virtual ~Pending() = default;
    virtual void Settle() = 0;
  };

  // size: installed bytes, a power of two of at least 1 MB.
  explicit FrameBuffer(uint64_t size) : size_(size) {}

  uint32_t Read(uint64_t address) {
    Settle();
    return Peek(address);
  }
  void Write(uint64_t address, uint32_t value) {
    Settle();
    Poke(address, value);
  }
  // Without settling: for the engine that does the pending work.
  uint32_t Peek(uint64_t address) const;
  void Poke(uint64_t address, uint32_t value);
  // Copies whole dwords upward from source to destination, each address
  // wrapping on its own.
  void CopyDwords(uint64_t source, uint64_t destination, uint64_t bytes);

  // The engine (not owned; outlives the memory's use), or null.
  void SetPending(Pending* pending) { pending_ = pending; }
  uint64_t size() const { return size_; }
  // Pages the memory holds, for tests of what it costs.
  size_t pages() const { return pages_.size(); }

 private:
  static constexpr uint64_t kPageBytes = 4096;
  using Page = std::array<uint32_t, kPageBytes / 4>;

  void Settle() {
    if (pending_ != nullptr) pending_->Settle();
  }
  uint64_t Wrap(uint64_t address) const { return (address & ~uint64_t{3}) & (size_ - 1); }
  Page& PageAt(uint64_t wrapped);

  uint64_t size_;
  std::unordered_map<uint64_t, std::unique_ptr<Page>> pages_;
  Pending* pending_ = nullptr;
};

}  // namespace sim
