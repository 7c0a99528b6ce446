/*
 * Backs RLC_UCODE_DATA with a microcode RAM. Word picks the RAM word at RLC_UCODE_ADDR, and both
 * hooks use it. It returns null while the running bit is set or when the address is past the RAM.
 */
#include "sim/engines/RlcBlock.h"

namespace sim {

uint32_t* RlcBlock::Word() {
  const uint32_t address = Value(kUcodeAddress);
  // The address counts words, not bytes: on Talmo, 768 is the first address refused.
  if ((Value(kControl) & kRunning) != 0 || address >= ram_.size()) return nullptr;
  return &ram_[address];
}

uint32_t RlcBlock::OnRead(const RegisterRow& row, uint32_t value) {
  switch (row.offset) {
    case kUcodeData: {
      const uint32_t* word = Word();
      return word != nullptr ? *word : 0;
    }
    default:
      return value;
  }
}

void RlcBlock::OnWrite(const RegisterRow& row, uint32_t value) {
  switch (row.offset) {
    case kUcodeData:
      if (uint32_t* word = Word()) *word = value;
      break;
    default:
      break;
  }
}

}  // namespace sim
