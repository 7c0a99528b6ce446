/*
 * Runs an index/data pair for the bridge's indexed registers. An index claimed in claims_ goes to
 * its owner's callbacks; any other index is kept in stored_. Two indexes overlay fixed bits on
 * read: the signature byte and the strap field. Both registers are claimed without the dword
 * widths, so this code splits and merges byte and word lanes itself.
 */
#include "sim/chips/PontilBridge.h"

namespace sim {

namespace {

// A dword register reached with an access of the given width and lane.
uint32_t Lane(uint32_t value, uint64_t offset, int width) { return (value >> (8 * offset)) & Ones(width); }

// The width mask is moved to the byte lane at offset, so offset 2 shifts by 16 bits, and bits
// outside the lane keep their old value.
uint32_t Merge(uint32_t old, uint64_t offset, uint32_t value, int width) {
  const uint32_t mask = Ones(width) << (8 * offset);
  return (old & ~mask) | ((value << (8 * offset)) & mask);
}

}  // namespace

void PontilBridge::Attach(RegisterFile& registers) {
  registers.Claim(kIndexRegister, 4,
                  {[this](uint64_t offset, int width) { return Lane(index_, offset, width); },
                   [this](uint64_t offset, uint32_t value, int width) { index_ = Merge(index_, offset, value, width); }});
  registers.Claim(kDataRegister, 4,
                  {[this](uint64_t offset, int width) { return Lane(Read(index_), offset, width); },
                   [this](uint64_t offset, uint32_t value, int width) {
                     // A narrower write merges into the current Read value, overlays and claims
                     // included, and then writes the full dword.
                     Write(index_, width == 4 ? value : Merge(Read(index_), offset, value, width));
                   }});
}

uint32_t PontilBridge::Read(uint32_t index) {
  // A claim on an index takes priority over any stored value.
  if (const auto claim = claims_.find(index); claim != claims_.end()) return claim->second.read();
  const auto stored = stored_.find(index);
  const uint32_t value = stored == stored_.end() ? 0 : stored->second;
  // The low byte always reads as kSignature, whatever was written there.
  if (index == kSignatureIndex) return (value & ~0xFFu) | kSignature;
  // The strap field always shows straps_, and the stored bits outside it stay as written.
  if (index == kStrapIndex) return (value & ~(kStrapMask << kStrapShift)) | straps_ << kStrapShift;
  return value;
}

void PontilBridge::Write(uint32_t index, uint32_t value) {
  if (const auto claim = claims_.find(index); claim != claims_.end()) {
    claim->second.write(value);
    return;
  }
  // The whole value is stored, even at the signature and strap indexes, whose overlays reapply on
  // each read.
  stored_[index] = value;
}

}  // namespace sim
