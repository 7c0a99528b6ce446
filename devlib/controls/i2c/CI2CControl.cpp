/*
 * Holds what every family's I2C control shares: the constructor fixes the list of usable lines,
 * and ReadRegister chains the derived class's WriteI2CData and ReadI2CData into a register read.
 */
#include "devlib/controls/i2c/CI2CControl.h"

#include "devlib/core/CDevice.h"
#include "devlib/core/CToolLog.h"

namespace devlib {

CI2CControl::CI2CControl(CDevice* device, const std::vector<uint32_t>* lines) : m_pDevice(device) {
  std::ostream& debug = CToolLog::Instance()->debug;
  if (lines != nullptr) {
    m_vI2CLines = *lines;
    debug << std::dec << "(" << int{device->GetBusNumber()} << "," << int{device->GetDevFn()} << ")"
          << "CI2CControl::CI2CControl()" << ", pI2Clines size = " << lines->size() << std::endl;
  } else {
    m_vI2CLines = {0, 1, 2};
  }
  debug << std::dec << "m_vI2CLines size = " << m_vI2CLines.size() << std::endl;
}

uint32_t CI2CControl::ReadRegister(uint8_t address, uint8_t reg, uint8_t* buffer, uint16_t count) {
  const uint8_t command[2] = {address, reg};
  // Start-only mode leaves the bus claimed for the read that follows. A nonzero write result is
  // returned at once, and then nothing is read.
  const uint32_t written = WriteI2CData(command, 2, I2CModeStartOnly);
  if (written != 0) return written;
  return ReadI2CData(static_cast<uint8_t>(address | 1), buffer, count, I2CModeStartStop);
}

bool CI2CControl::TestDDCLine(uint32_t) { return false; }

void CI2CControl::SelectLine(uint32_t line) { m_currentLine = static_cast<int32_t>(line); }

}  // namespace devlib
