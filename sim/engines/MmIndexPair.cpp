/*
 * Routes MM_DATA accesses by MM_INDEX. An index with bit 31 set goes to the attached frame buffer.
 * Otherwise the dword-aligned index is read or written through the register file, except the
 * pair's own two offsets, which are handled here.
 */
#include "sim/engines/MmIndexPair.h"

#include "sim/regs/DwordClaim.h"
#include "sim/engines/FrameBuffer.h"
#include "sim/regs/RegisterFile.h"

namespace sim {

void MmIndexPair::Attach(RegisterFile& registers) {
  registers_ = &registers;
  ClaimDwords(
      registers, kMmIndex, 8,
      [this](uint32_t offset) { return offset == kMmIndex ? index_ : ReadData(); },
      [this](uint32_t offset, uint32_t value) {
        if (offset == kMmIndex) {
          index_ = value;
        } else {
          WriteData(value);
        }
      });
}

namespace {
constexpr uint32_t kFrameBufferSpace = 0x80000000;
}

uint32_t MmIndexPair::ReadData() {
  if (memory_ && (index_ & kFrameBufferSpace)) return memory_->Read(index_ & ~kFrameBufferSpace);
  const uint32_t target = index_ & ~3u;
  // Reading offset 4 through the register file would call ReadData again, so the pair's offsets
  // are answered here.
  if (target == kMmIndex) return index_;
  if (target == kMmData) return 0xFFFFFFFF;
  return registers_->Read(target, 4);
}

void MmIndexPair::WriteData(uint32_t value) {
  if (memory_ && (index_ & kFrameBufferSpace)) {
    memory_->Write(index_ & ~kFrameBufferSpace, value);
    return;
  }
  const uint32_t target = index_ & ~3u;
  if (target == kMmIndex) {
    // A write through MM_DATA to offset 0 replaces the index itself.
    index_ = value;
    return;
  }
  if (target == kMmData) return;
  registers_->Write(target, value, 4);
}

}  // namespace sim
