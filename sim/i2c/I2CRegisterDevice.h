#pragma once
// A register device on an I2C bus, the shape sensors and regulators take:
// byte registers behind one 7-bit address and a register pointer. The first
// byte written after the address sets the pointer; further bytes are stored
// at the pointer, which then advances (wrapping at 0xFF); reads return the
// register at the pointer and advance it. A repeated START keeps the pointer,
// so a write of the register number followed by a read reads from there.
//
// The registers are one constant table of rows, as RegisterTable.h describes
// a chip's:
//
//   reg            the register number
//   reset          the value at power-on
//   read_only      bits a write leaves as they are
//   clear_on_read  bits a read returns and then clears (alarm and status
//                  latches)
//   hook           reads pass through OnRead, writes end in OnWrite
//
// A register without a row reads 0 and ignores writes. A model with
// behaviour (a sensor's conversions, a regulator's output) derives and
// handles its hooked registers in one switch; devices without a pointer
// register (a converter) are written by hand. The machine owns it and
// attaches it to a bus.

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/regs/RegisterTable.h"
#include "sim/i2c/I2CSlave.h"

namespace sim {

struct I2CRegisterRow {
  uint8_t reg = 0;
  const char* name = "";
  uint8_t reset = 0;
  uint8_t read_only = 0;
  uint8_t clear_on_read = 0;
  RegisterHook hook = RegisterHook::kNone;
};

class I2CRegisterDevice : public I2CSlave {
 public:
  // address_byte: the 8-bit form (bit 0 is ignored). rows must outlive the
  // device (a constant table); throws std::logic_error for rows that are
  // unsorted or repeated.
  I2CRegisterDevice(uint8_t address_byte, std::span<const I2CRegisterRow> rows);

  bool Address(uint8_t address_byte) override;
  bool Write(uint8_t value) override;
  uint8_t Read() override;
  void Stop() override {}

  // The model's own view: the stored value, bypassing masks and hooks; 0 for
  // a register without a row, whose value cannot be set.
  uint8_t Register(uint8_t reg) const;
  void SetRegister(uint8_t reg, uint8_t value);
  uint8_t pointer() const { return pointer_; }

 protected:
  // The value a read of a hooked register returns; value is the stored one.
  virtual uint8_t OnRead(const I2CRegisterRow&, uint8_t value) { return value; }
  // Called after a write to a hooked register has been stored.
  virtual void OnWrite(const I2CRegisterRow&, uint8_t) {}
  // Whether the device acknowledges a pointer byte naming reg; one it does
  // not leaves the pointer as it was.
  virtual bool AcceptsPointer(uint8_t) const { return true; }

 private:
  static constexpr int16_t kNoRow = -1;

  uint8_t address_;
  std::span<const I2CRegisterRow> rows_;
  std::array<int16_t, 256> index_;  // row index by register number
  std::vector<uint8_t> values_;
  uint8_t pointer_ = 0;
  bool pointer_next_ = false;  // the next written byte sets the pointer
};

// The 256 plain registers (all bits writable, power-on 0) of the machine
// file's "registers" slave.
std::span<const I2CRegisterRow> PlainByteRegisterRows();

// The machine file's "registers" slave: the 256 plain registers, and the
// register numbers whose pointer byte it does not acknowledge (a transfer
// naming one of them ends in a NAK).
class I2CPlainRegisters : public I2CRegisterDevice {
 public:
  I2CPlainRegisters(uint8_t address_byte, const std::bitset<256>& refused)
      : I2CRegisterDevice(address_byte, PlainByteRegisterRows()), refused_(refused) {}

 protected:
  bool AcceptsPointer(uint8_t reg) const override { return !refused_.test(reg); }

 private:
  std::bitset<256> refused_;
};

// A device that acknowledges its address and refuses every byte written to
// it (reads float high): the NAK inside a transfer.
class I2CRefusingDevice : public I2CSlave {
 public:
  explicit I2CRefusingDevice(uint8_t address_byte) : address_(address_byte & 0xFE) {}

  bool Address(uint8_t address_byte) override { return (address_byte & 0xFE) == address_; }
  bool Write(uint8_t) override { return false; }
  uint8_t Read() override { return 0xFF; }
  void Stop() override {}

 private:
  uint8_t address_;
};

}  // namespace sim
