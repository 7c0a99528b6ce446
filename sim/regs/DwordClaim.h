#pragma once
// Claims a range of 32-bit registers in an adapter's register file for a
// model that handles whole registers. The register file splits and merges
// byte and word accesses (a read of the register shifted to the lane, or a
// read-modify-write), so the model sees aligned dwords only.

#include <cstdint>
#include <utility>

#include "sim/regs/RegisterFile.h"

namespace sim {

// read and write take the byte offset of the register in the register file:
// read as uint32_t(uint32_t offset), write as void(uint32_t offset, uint32_t
// value). They are kept as they are, so that an access calls them directly.
template <class ReadRegister, class WriteRegister>
void ClaimDwords(RegisterFile& registers, uint32_t base, uint32_t length, ReadRegister read, WriteRegister write,
                 ClaimMode mode = ClaimMode::kNew) {
  registers.Claim(base, length,
                  {[base, read = std::move(read)](uint64_t offset, int) -> uint32_t {
                     return read(base + static_cast<uint32_t>(offset));
                   },
                   [base, write = std::move(write)](uint64_t offset, uint32_t value, int) {
                     write(base + static_cast<uint32_t>(offset), value);
                   },
                   4, 4},
                  mode);
}

// Claims registers for a model that answers them itself through its
// Read(offset) and Write(offset, value), with register-file offsets.
template <class Model>
void ClaimForModel(RegisterFile& registers, uint32_t base, uint32_t length, Model& model,
                   ClaimMode mode = ClaimMode::kNew) {
  ClaimDwords(registers, base, length, [&model](uint32_t at) { return model.Read(at); },
              [&model](uint32_t at, uint32_t value) { model.Write(at, value); }, mode);
}

}  // namespace sim
