/*
 * Attach keeps the register file before claiming, and every Read or Write first settles an expired
 * transfer so the access sees its result.
 */
#include "sim/engines/DdcI2CEngine.h"

#include "sim/regs/DwordClaim.h"

namespace sim {

void DdcI2CEngine::Attach(RegisterFile& registers) {
  registers_ = &registers;
  for (const uint32_t offset : claimed_) ClaimForModel(registers, offset, 4, *this);
}

uint32_t DdcI2CEngine::Read(uint32_t offset) {
  if (transfer_.Settles()) Finish();
  return ReadRegister(offset);
}

void DdcI2CEngine::Write(uint32_t offset, uint32_t value) {
  if (transfer_.Settles()) Finish();
  WriteRegister(offset, value);
}

}  // namespace sim
