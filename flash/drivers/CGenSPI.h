#pragma once
// SPI flash driver on four bit-banged GPIO pins (ROM type 12), driven by the
// selected SPI part descriptor; the base of the TX10 hardware-SPI driver. One
// process-wide instance.

#include <cstdint>

#include "flash/drivers/BoundDriver.h"
#include "flash/drivers/SpiPartDesc.h"

namespace flash {

struct SpiPin {
  uint32_t reg = 0;
  uint32_t bit = 0;  // used modulo 32
  int16_t invert = 0;
};

// What the engine configures from a software-SPI table: the four pins
// (chip select, clock, data out, data in) and the bit delay.
struct SpiPins {
  SpiPin cs;
  SpiPin clk;
  SpiPin dout;
  SpiPin din;
  uint32_t bit_delay = 0;
};

class CGenSPI : public SpiPins, public BoundDriver {
 public:
  CGenSPI();
  virtual ~CGenSPI();
  CGenSPI(const CGenSPI&) = delete;
  CGenSPI& operator=(const CGenSPI&) = delete;

  // One SPI transaction: command length + out length + in bytes handled.
  virtual uint32_t Transfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                            const uint8_t* out, uint32_t inLength, uint8_t* in, int compare);
  // Index of the part that answers its read-ID command, or count; sets part.
  virtual uint32_t Identify(const SpiPartDesc* parts, uint32_t count);
  virtual uint32_t Program(const uint8_t* data, uint32_t offset, uint32_t length, int verify);
  virtual uint32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length, int compare);
  // Bytes erased (the part size, or the leading bytes found erased).
  virtual uint32_t ChipErase(int verify);
  // The status byte, sign-extended.
  virtual int ReadStatusRegister();
  virtual void WriteStatusRegister(uint32_t value);
  // Bytes erased of the sector at index x the part's sector size.
  virtual uint32_t SectorErase(uint32_t sector, int verify);

  // Write protection by the part's status-register patterns: 1 when the
  // status shows the pattern.
  virtual int ProtectAll();
  virtual int ProtectPartial();
  virtual int ProtectStatusRegister();
  virtual int UnprotectAll();
  virtual int IsProtectedAll();
  virtual int IsProtectedPartial();
  virtual int IsStatusRegisterProtected();

  const SpiPartDesc* part = nullptr;
  uint32_t write_chunk = 0;
  uint32_t read_chunk = 0;

 protected:
  // Longest command: opcode, four address bytes and dummy bytes.
  static constexpr uint32_t kMaxAddressBytes = 4;
  static constexpr uint32_t kMaxDummyBytes = 8;
  static constexpr uint32_t kMaxCommand = 1 + kMaxAddressBytes + kMaxDummyBytes;

  // The pins, each set by a read-modify-write of its register and a read
  // back; data in read from its register.
  void SetCS(int level) { SetPin(cs, level); }
  void SetCLK(int level) { SetPin(clk, level); }
  void SetDO(int level) { SetPin(dout, level); }
  int GetDI() {
    const uint32_t level = (flash->ReadReg(din.reg) >> (din.bit % 32)) & 1;
    return static_cast<int>(level ^ (din.invert != 0 ? 1 : 0));
  }
  // Opcode, the low address bytes most significant first, zero dummy bytes;
  // the command length.
  virtual uint32_t BuildCommand(uint8_t* buffer, const SpiCommand& command, uint32_t address);
  virtual int SetProtect(const SpiMaskValue& pattern);
  virtual int CheckProtect(const SpiMaskValue& pattern);

 private:
  void SetPin(const SpiPin& pin, int level) {
    const uint32_t bit = 1u << (pin.bit % 32);
    const bool high = (level != 0) != (pin.invert != 0);
    const uint32_t value = flash->ReadReg(pin.reg);
    flash->WriteReg(pin.reg, high ? value | bit : value & ~bit);
    flash->ReadReg(pin.reg);
  }
  void SendByte(uint8_t byte);
  uint8_t ReceiveByte();
  // One command of the part with its address and data.
  uint32_t Send(SpiCommandIndex index, uint32_t address, uint32_t outLength = 0, const uint8_t* out = nullptr,
                uint32_t inLength = 0, uint8_t* in = nullptr, int compare = 0);
  uint8_t Status();
  bool Busy(uint8_t status) const;
  bool Latched(uint8_t status) const;
  // Reads the status until the part is idle (and, with latch, the write
  // enable latch is clear) or more than ticks clock ticks have passed; the
  // last status.
  uint8_t WaitIdle(uint32_t ticks, bool latch);
  // Write enable and a status read: true when the latch is set.
  bool EnableWrite();
  // Erase of the range after its command; the bytes found erased.
  uint32_t FinishErase(uint32_t start, uint32_t length, int verify);
};

}  // namespace flash
