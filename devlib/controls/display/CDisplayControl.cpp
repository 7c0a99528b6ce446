/*
 * Answers types 1 and 2 by reading their register on device IDs 9580-95FF, and with 0 elsewhere.
 */
#include "devlib/controls/display/CDisplayControl.h"

#include "devlib/core/CDevice.h"

namespace devlib {

bool CDisplayControlTalmo::GetDisplayInfo(uint32_t type, int32_t* value) {
  if (type != 1 && type != 2) return false;
  const uint16_t device = m_pDevice->GetDeviceID();
  const bool hasRegisters = device >= 0x9580 && device <= 0x95FF;
  *value = hasRegisters ? static_cast<int32_t>(m_pDevice->ReadReg32(type == 1 ? kDisplayInfo1 : kDisplayInfo2)) : 0;
  return true;
}

}  // namespace devlib
