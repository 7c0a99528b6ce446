#pragma once
// Claims a range of 32-bit registers in an adapter's register file for a
// model that handles whole registers: byte and word accesses reach the model
// as a read of the register (shifted to the lane) or as a read-modify-write.

#include <cstdint>
#include <functional>

#include "sim/chips/RegisterFile.h"

namespace sim {

// read and write take the byte offset of the register in the register file.
inline void ClaimDwords(RegisterFile& registers, uint32_t base, uint32_t length,
                        std::function<uint32_t(uint32_t offset)> read,
                        std::function<void(uint32_t offset, uint32_t value)> write) {
  registers.Claim(base, length,
                  {[base, read](uint64_t offset, int width) {
                     const uint32_t at = base + static_cast<uint32_t>(offset);
                     return (read(at & ~3u) >> (8 * (at & 3))) & Ones(width);
                   },
                   [base, read, write](uint64_t offset, uint32_t value, int width) {
                     const uint32_t at = base + static_cast<uint32_t>(offset);
                     if (width == 4 && (at & 3) == 0) return write(at, value);
                     const uint32_t shift = 8 * (at & 3);
                     const uint32_t mask = Ones(width) << shift;
                     write(at & ~3u, (read(at & ~3u) & ~mask) | ((value << shift) & mask));
                   }});
}

}  // namespace sim
