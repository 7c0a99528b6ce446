#pragma once
// What the I2C engines of Dorvo, Talmo and Quessa chips share: the board's
// DDC lines (DdcLines.h) they drive, the transfer a go starts
// (I2CEngineTransfer.h), the status of the last transfer, and the register
// file that keeps their plain registers. The engine's own registers are
// claimed as whole dwords; every access to one first lets a transfer whose
// time is up do its bus work (Finish), then the engine answers it
// (ReadRegister, WriteRegister).
//
// The chip model owns the engine; the engine refers to the lines and the
// register file.

#include <array>
#include <cstdint>

#include "sim/bus/Clock.h"
#include "sim/config/Fault.h"
#include "sim/engines/DdcLines.h"
#include "sim/engines/I2CEngineTransfer.h"

namespace sim {

class RegisterFile;

class DdcI2CEngine {
 public:
  DdcI2CEngine(const DdcI2CEngine&) = delete;
  DdcI2CEngine& operator=(const DdcI2CEngine&) = delete;
  virtual ~DdcI2CEngine() = default;

  // Keeps the register file and claims the engine's registers in it.
  void Attach(RegisterFile& registers);
  uint32_t Read(uint32_t offset);
  void Write(uint32_t offset, uint32_t value);

  uint64_t transfers() const { return transfer_.transfers(); }

 protected:
  // claimed: the offsets of the registers the engine answers itself.
  DdcI2CEngine(const Clock& clock, DdcLines& lines, const FaultConfig& faults,
               const std::array<uint32_t, 3>& claimed)
      : lines_(lines), transfer_(clock, faults.Has(Fault::kGoStuck)), claimed_(claimed) {}

  virtual uint32_t ReadRegister(uint32_t offset) = 0;
  virtual void WriteRegister(uint32_t offset, uint32_t value) = 0;
  // The bus work of a transfer whose time is up.
  virtual void Finish() = 0;

  DdcLines& lines_;
  I2CEngineTransfer transfer_;
  RegisterFile* registers_ = nullptr;
  uint32_t status_ = 0;

 private:
  std::array<uint32_t, 3> claimed_;
};

}  // namespace sim
