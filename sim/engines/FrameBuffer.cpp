/*
 * Only written dwords are kept, in a hash map keyed by aligned, wrapped address; all others read
 * 0.
 */
#include "sim/engines/FrameBuffer.h"

namespace sim {

uint32_t FrameBuffer::Read(uint64_t address) const {
  const auto found = dwords_.find(Wrap(address));
  return found == dwords_.end() ? 0 : found->second;
}

void FrameBuffer::Write(uint64_t address, uint32_t value) { dwords_[Wrap(address)] = value; }

}  // namespace sim
