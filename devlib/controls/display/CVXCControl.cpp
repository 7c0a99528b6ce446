/*
 * Reads the decoder's status register and ring read pointer, logs both in hex, flushes the log,
 * and reports activity from status bit 1.
 */
#include "devlib/controls/display/CVXCControl.h"

#include "devlib/core/CDevice.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {

bool CZembraVXCControl::IsVXCActive() {
  const uint32_t status = m_pDevice->ReadReg32(kStatus);
  LogStream() << " CZembraVXCControl::IsVXCActive = 0x" << HexManipulator << status << std::endl;
  const uint32_t readPointer = m_pDevice->ReadReg32(kRingReadPointer);
  LogStream() << " CZembraVXCControl::VXC_RBC_RB_RPTR = 0x" << HexManipulator << readPointer << std::endl;
  FlushLog();
  return (status & 0x2) != 0;
}

}  // namespace devlib
