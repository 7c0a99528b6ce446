/*
 * Only CHIP_ID decodes; every other offset reads 0 and writes are ignored.
 */
#include "sim/chips/ChipClassic.h"

namespace sim {

uint32_t ChipClassic::Read(uint32_t offset) {
  switch (offset) {
    case kChipId:
      // The device ID goes into the upper half, so device 0x5460 reads 0x54600000.
      return uint32_t{device_} << 16;
    default:
      return 0;
  }
}

}  // namespace sim
