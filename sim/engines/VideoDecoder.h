#pragma once
// The status registers of the video decoder (VXC) of the Talmo generation
// after the TX10, the TN20 and the Quessa chips, as the board leaves them:
//
//   0xF690 VXC_RBC_RB_RPTR  read pointer of the decoder's command ring
//   0xF6BC VXC_STATUS       bit 1 set while the decoder runs
//
// Both are read-only; writes are recorded and change nothing.

#include <cstdint>
#include <map>

#include "sim/regs/RegisterTable.h"
#include "sim/regs/WriteRecord.h"

namespace sim {

class VideoDecoder : public RegisterBlock {
 public:
  static constexpr uint32_t kReadPointer = 0xF690;
  static constexpr uint32_t kStatus = 0xF6BC;

  // values: the board's values by offset.
  explicit VideoDecoder(const std::map<uint32_t, uint32_t>& values);
  WriteRecord& writes() { return writes_; }

 private:
  static constexpr RegisterRow kRows[] = {
      {.offset = kReadPointer, .name = "VXC_RBC_RB_RPTR", .read_only = ~0u, .hook = RegisterHook::kWrite},
      {.offset = kStatus, .name = "VXC_STATUS", .read_only = ~0u, .hook = RegisterHook::kWrite},
  };

  void OnWrite(const RegisterRow& row, uint32_t value) override { writes_.Add(row.offset, value); }

  WriteRecord writes_;
};

}  // namespace sim
