/*
 * Carries out reads and writes on the display controller's I2C engine for the Talmo and
 * Zembra/Quessa families, which supply the preparation and start steps. A transfer prepares the
 * engine, writes the transaction word, fills the FIFO and starts the engine; a read then drains
 * the FIFO. Reads are refused until a line has been selected.
 */
#include "devlib/controls/i2c/CDcI2CControl.h"

#include "devlib/controls/i2c/DcI2CRegisters.h"
#include "devlib/core/CDevice.h"

namespace devlib {

using namespace dc_i2c;

uint32_t CDcI2CControl::Reg(uint32_t offset) { return m_pDevice->ReadReg32(offset); }
void CDcI2CControl::SetReg(uint32_t offset, uint32_t value) { m_pDevice->WriteReg32(offset, value); }

uint32_t CDcI2CControl::Read(uint8_t address, int16_t count, uint8_t* buffer, int32_t mode) {
  if (!m_lineValid) return I2CNoValidLine;
  if (count < 0) return I2CInvalidCount;
  return ReadI2CData(address, buffer, static_cast<uint16_t>(count), mode);
}

uint32_t CDcI2CControl::DcTransmit(const uint8_t* data, uint16_t count, int32_t mode) {
  if (count > kMaxWrite) return I2CInvalidCount;
  DcPrepare(true);
  // A write of count bytes puts count - 1 into bits 16-23, next to the start and stop bits from
  // the mode.
  SetReg(kTransaction, ((count - 1u) & 0xFF) << 16 | StartStop(mode));
  // The first byte is written together with kSetIndex; later bytes follow it in order.
  SetReg(kFifo, kSetIndex | uint32_t{data[0]} << 8);
  for (uint16_t i = 1; i < count; ++i) SetReg(kFifo, uint32_t{data[i]} << 8);
  return DcGo();
}

uint32_t CDcI2CControl::DcReceive(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode,
                                  uint32_t blanking) {
  if (count > kMaxRead) return I2CInvalidCount;
  DcPrepare(false);
  // A read puts count itself into bits 16-23 and sets bit 0.
  SetReg(kTransaction, (count & 0xFFu) << 16 | 1 | StartStop(mode));
  SetReg(kFifo, kSetIndex | uint32_t{address} << 8);
  const uint32_t result = DcGo();
  SetReg(kFifo, kReadFifo);
  for (uint16_t i = 0; i < count; ++i) {
    // Each byte comes from bits 8-15 of the FIFO register; if the result has any blanking bit,
    // every byte becomes 0xFF.
    buffer[i] = (result & blanking) ? 0xFF : static_cast<uint8_t>(Reg(kFifo) >> 8);
  }
  return result;
}

}  // namespace devlib
