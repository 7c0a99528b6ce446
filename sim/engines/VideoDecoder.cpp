/*
 * Builds the block from its two-row table and applies only those board values whose offset has a
 * row.
 */
#include "sim/engines/VideoDecoder.h"

namespace sim {

VideoDecoder::VideoDecoder(const std::map<uint32_t, uint32_t>& values) : RegisterBlock(kRows) {
  for (const auto& [offset, value] : values) {
    if (Row(offset) != nullptr) SetValue(offset, value);
  }
}

}  // namespace sim
