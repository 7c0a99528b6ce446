/*
 * Claims each register offset the family lists as one four-byte dword, sending the register file's
 * accesses to the family's Read and Write.
 */
#include "sim/chips/Chip.h"

#include "sim/chips/DwordClaim.h"

namespace sim {

void Chip::Attach(RegisterFile& registers) {
  for (uint32_t offset : Registers()) {
    ClaimDwords(
        registers, offset, 4, [this](uint32_t at) { return Read(at); },
        [this](uint32_t at, uint32_t value) { Write(at, value); });
  }
}

}  // namespace sim
