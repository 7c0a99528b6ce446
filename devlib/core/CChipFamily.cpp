/*
 * Chip tests that need more than one device ID range: the 9590 subset, the pre-TX1x complement,
 * and the dual-board secondary chip.
 */
#include "devlib/core/CChipFamily.h"

namespace devlib {

bool CChipFamily::IsId9590Subset() const {
  const uint16_t id = device_->GetDeviceID();
  // Excludes 0x9590, 0x9592, 0x9594, 0x9595 and 0x959A up.
  return id == 0x9591 || id == 0x9593 || (id >= 0x9596 && id <= 0x9599);
}

bool CChipFamily::IsPreTX1x() const {
  return !(IsTX10() || IsId95C0Group() || IsTX17() || IsId9590Subset() || IsId9580Group() || IsId94C0Group() ||
           IsTN20());
}

bool CChipFamily::IsDuvolSecondaryChip() const {
  // The low byte of configuration word 0x0A is the PCI subclass code.
  const uint16_t subclass = device_->ReadPCIConfig16(0x0A) & 0xFF;
  return IsDuvolBoard() && subclass == 0x80;
}

}  // namespace devlib
