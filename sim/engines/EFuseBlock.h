#pragma once
// The eFuse read port of the Talmo chips: the chip's fuses are read one
// 32-bit word at a time, by the word's address.
//
//   0x110 EFUSE_ADDRESS  a write with bit 2 clear gives the address of the
//                        word and clears DONE; a write with bit 2 set starts
//                        the read of the word at the written address
//                        without bit 2
//   0x11C EFUSE_STATUS   bit 7 DONE: set 10 us after the read started
//                        (read only)
//   0x13C EFUSE_DATA     the word read: the board's fuse word for the
//                        address (0 for an address the board leaves out),
//                        0 until DONE (read only)
//
// Fault efuse_never_done: DONE is never set. The fuse words come from the
// machine file (`efuse`, by address).

#include <cstdint>
#include <map>

#include "sim/bus/Clock.h"
#include "sim/regs/RegisterTable.h"

namespace sim {

class EFuseBlock : public RegisterBlock {
 public:
  static constexpr uint32_t kAddress = 0x110;
  static constexpr uint32_t kStatus = 0x11C;
  static constexpr uint32_t kData = 0x13C;
  static constexpr uint32_t kStartRead = 0x4;
  static constexpr uint32_t kDone = 0x80;
  static constexpr uint64_t kReadNs = 10'000;
  static constexpr RegisterRow kRows[] = {
      {.offset = kAddress, .name = "EFUSE_ADDRESS", .hook = RegisterHook::kWrite},
      {.offset = kStatus, .name = "EFUSE_STATUS", .read_only = ~0u, .hook = RegisterHook::kRead},
      {.offset = kData, .name = "EFUSE_DATA", .read_only = ~0u, .hook = RegisterHook::kRead},
  };

  EFuseBlock(const Clock& clock, const std::map<uint32_t, uint32_t>& words, bool never_done);

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  void OnWrite(const RegisterRow& row, uint32_t value) override;
  bool Done() const;

  const Clock& clock_;
  std::map<uint32_t, uint32_t> words_;
  bool never_done_;
  bool reading_ = false;
  uint64_t done_at_ = 0;
  uint32_t address_ = 0;
};

}  // namespace sim
