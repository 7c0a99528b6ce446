/*
 * Exposes the bridge's registers through an index/data pair. A data access goes to a claimed
 * index's operations first, and otherwise to a map of stored values. Reads of the signature and
 * strap indexes overlay fixed bits on the stored value.
 */
#include "sim/engines/PontilBridge.h"

namespace sim {

void PontilBridge::Attach(RegisterFile& registers) {
  registers.Claim(kIndexRegister, 4,
                  {[this](uint64_t, int) { return index_; }, [this](uint64_t, uint32_t value, int) { index_ = value; },
                   4, 4});
  registers.Claim(kDataRegister, 4,
                  {[this](uint64_t, int) { return Read(index_); },
                   [this](uint64_t, uint32_t value, int) { Write(index_, value); }, 4, 4});
}

uint32_t PontilBridge::Read(uint32_t index) {
  // Claims come first, so the signature and strap overlays do not apply to a claimed index.
  if (const auto claim = claims_.find(index); claim != claims_.end()) return claim->second.read();
  const auto stored = stored_.find(index);
  // An index never written reads 0.
  const uint32_t value = stored == stored_.end() ? 0 : stored->second;
  if (index == kSignatureIndex) return (value & ~0xFFu) | kSignature;
  // Only bits 11-12 are replaced: straps of 2 set bit 12, and all other bits read as stored.
  if (index == kStrapIndex) return (value & ~(kStrapMask << kStrapShift)) | straps_ << kStrapShift;
  return value;
}

void PontilBridge::Write(uint32_t index, uint32_t value) {
  if (const auto claim = claims_.find(index); claim != claims_.end()) {
    claim->second.write(value);
    return;
  }
  stored_[index] = value;
}

}  // namespace sim
