#pragma once
// What the I2C controls of the Talmo (CTalmoI2CControl) and Zembra/Quessa
// (CZembraI2CControl) chips share: a current line that is valid only once
// selected, no engine state of the Dorvo kind to keep, and transfers through
// the display controller's I2C engine (DcI2CRegisters.h). A transfer on that
// engine: the family prepares the engine for the current line, the
// transaction word and the FIFO are written, the family starts the engine
// and waits for it; a read then takes its bytes from FIFO index 1.

#include <cstdint>
#include <vector>

#include "devlib/controls/i2c/CI2CControl.h"

namespace devlib {

class CDcI2CControl : public CI2CControl {
 public:
  void SetTransferControl(uint32_t) override {}
  void SetPrescale(uint32_t) override {}
  void ResetEngineState() override {}
  uint32_t Read(uint8_t address, int16_t count, uint8_t* buffer, int32_t mode) override;

  bool LineValid() const { return m_lineValid; }

 protected:
  CDcI2CControl(CDevice* device, const std::vector<uint32_t>* lines) : CI2CControl(device, lines) {}

  // The engine's steps before the transaction word, for a write or a read.
  virtual void DcPrepare(bool write) = 0;
  // Starts the engine and waits for the transfer; its result bits.
  virtual uint32_t DcGo() = 0;

  // A write of count bytes (the address byte first); I2CInvalidCount for
  // more than the FIFO holds.
  uint32_t DcTransmit(const uint8_t* data, uint16_t count, int32_t mode);
  // A read of count bytes from address; I2CInvalidCount for more than the
  // FIFO holds. A result with one of the blanking bits gives 0xFF bytes.
  uint32_t DcReceive(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode, uint32_t blanking);

  uint32_t Reg(uint32_t offset);
  void SetReg(uint32_t offset, uint32_t value);

  bool m_lineValid = false;
};

}  // namespace devlib
