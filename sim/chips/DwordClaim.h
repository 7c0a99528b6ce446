#pragma once
// Claims a range of 32-bit registers in an adapter's register file for a
// model that handles whole registers. The register file splits and merges
// byte and word accesses (a read of the register shifted to the lane, or a
// read-modify-write), so the model sees aligned dwords only.

#include <cstdint>
#include <functional>

#include "sim/chips/RegisterFile.h"

namespace sim {

// read and write take the byte offset of the register in the register file.
inline void ClaimDwords(RegisterFile& registers, uint32_t base, uint32_t length,
                        std::function<uint32_t(uint32_t offset)> read,
                        std::function<void(uint32_t offset, uint32_t value)> write) {
  registers.Claim(base, length,
                  {[base, read = std::move(read)](uint64_t offset, int) {
                     return read(base + static_cast<uint32_t>(offset));
                   },
                   [base, write = std::move(write)](uint64_t offset, uint32_t value, int) {
                     write(base + static_cast<uint32_t>(offset), value);
                   },
                   4, 4});
}

}  // namespace sim
