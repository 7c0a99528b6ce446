/*
 * Store writes bench-programmed bytes into the part, filling any gap with 0xFF, and flags the part
 * as changed.
 */
#include "sim/board/PlainRom.h"

#include <algorithm>

namespace sim {

void PlainRom::Store(uint32_t offset, std::span<const uint8_t> data) {
  // The part grows to end exactly at the new data. For example, 16 bytes at 0x100 into a 0x80-byte
  // part resize it to 0x110, with bytes 0x80-0xFF reading 0xFF.
  if (bytes_.size() < offset + data.size()) bytes_.resize(offset + data.size(), 0xFF);
  std::copy(data.begin(), data.end(), bytes_.begin() + offset);
  // The flag is set even when the new bytes equal the old ones.
  changed_ = true;
}

}  // namespace sim
