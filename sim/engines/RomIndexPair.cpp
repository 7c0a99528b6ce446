/*
 * Claims both offsets in the register file with callbacks routed to Read and Write, so each data
 * read pulls four bytes through the aperture callback and steps the index on.
 */
#include "sim/engines/RomIndexPair.h"

#include "sim/regs/RegisterFile.h"

namespace sim {

void RomIndexPair::Attach(RegisterFile& registers) {
  for (uint32_t offset : {kIndex, kData}) {
    registers.Claim(offset, 4,
                    {[this, offset](uint64_t, int) { return Read(offset); },
                     [this, offset](uint64_t, uint32_t value, int) { Write(offset, value); }, 4, 4});
  }
}

uint32_t RomIndexPair::Read(uint32_t offset) {
  switch (offset) {
    case kIndex: return index_;
    case kData: {
      uint32_t value = 0;
      for (uint32_t i = 0; i < 4; ++i) value |= uint32_t{read_byte_(index_ + i)} << (8 * i);
      // Reading twice from index 0x100 returns bytes 0x100-0x103, then 0x104-0x107.
      index_ += 4;
      return value;
    }
    default: return 0;
  }
}

void RomIndexPair::Write(uint32_t offset, uint32_t value) {
  if (offset == kIndex) index_ = value;
}

}  // namespace sim
