#pragma once
// The chip's window onto its whole register space: MM_INDEX at 0x0 takes a
// byte offset, MM_DATA at 0x4 reads or writes the dword at that offset of
// the register file, with the behaviour of whatever register lies there.
// This is how registers beyond the first 64 KB of the aperture are reached.
//
//   0x0 MM_INDEX  read/write: the byte offset (bits 0-1 ignored)
//   0x4 MM_DATA   read/write: the register MM_INDEX selects; an offset past
//                 the register file reads all ones and drops writes, and an
//                 offset inside the pair itself reads MM_INDEX's value
//                 (offset 0) or all ones (offset 4)
//
// With a frame buffer attached, an index with bit 31 set selects the frame
// buffer instead: MM_DATA reads or writes its dword at index bits 0-30.

#include <cstdint>

namespace sim {

class FrameBuffer;
class RegisterFile;

class MmIndexPair {
 public:
  static constexpr uint32_t kMmIndex = 0x0;
  static constexpr uint32_t kMmData = 0x4;

  void Attach(RegisterFile& registers);
  void SetFrameBuffer(FrameBuffer* memory) { memory_ = memory; }
  uint32_t index() const { return index_; }

 private:
  uint32_t ReadData();
  void WriteData(uint32_t value);

  RegisterFile* registers_ = nullptr;
  FrameBuffer* memory_ = nullptr;
  uint32_t index_ = 0;
};

}  // namespace sim
