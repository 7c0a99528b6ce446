#pragma once
// The RLC of the Talmo and Quessa chips as its loader reaches it: a control
// register and a microcode RAM behind an address/data pair (byte offsets):
//
//   0x3F00 RLC_CNTL         bit 0 the RLC runs; the other bits as written
//   0x3F2C RLC_UCODE_ADDR   the microcode word the data register reaches
//   0x3F30 RLC_UCODE_DATA   the RAM word at RLC_UCODE_ADDR: a write stores
//                           it, a read returns it. The address does not
//                           advance by itself. While the RLC runs, and for an
//                           address past the RAM, a write is dropped and a
//                           read returns 0.
//
// The RAM holds 768 words on Talmo chips and 1,024 on Quessa chips and is 0
// at power-on. The interrupt control 0xC124 and the RLC status (0x7C0 Talmo,
// 0x700 Quessa) are plain registers of the chip.

#include <cstdint>
#include <span>
#include <vector>

#include "sim/regs/RegisterTable.h"

namespace sim {

class RlcBlock : public RegisterBlock {
 public:
  static constexpr uint32_t kControl = 0x3F00;
  static constexpr uint32_t kUcodeAddress = 0x3F2C;
  static constexpr uint32_t kUcodeData = 0x3F30;
  static constexpr uint32_t kRunning = 1u << 0;
  static constexpr uint32_t kTalmoWords = 768;
  static constexpr uint32_t kQuessaWords = 1024;
  static constexpr RegisterRow kRows[] = {
      {.offset = kControl, .name = "RLC_CNTL"},
      {.offset = kUcodeAddress, .name = "RLC_UCODE_ADDR"},
      {.offset = kUcodeData, .name = "RLC_UCODE_DATA", .hook = RegisterHook::kReadWrite},
  };

  explicit RlcBlock(uint32_t words) : RegisterBlock(kRows), ram_(words, 0) {}

  // The microcode RAM as the RLC sees it.
  std::span<const uint32_t> Ram() const { return ram_; }

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  void OnWrite(const RegisterRow& row, uint32_t value) override;
  // The RAM word the data register reaches now, or null.
  uint32_t* Word();

  std::vector<uint32_t> ram_;
};

}  // namespace sim
